// Chat records in the user database.

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <chrono>
#include <future>
#include <map>

#include "core/db_test_util.h"
#include "core/sqlite_db.h"
#include "core/user_date_db.h"
#include "framework/base/string_util.h"
#include "framework/base/trace.h"

namespace {

using orv_test::UserDbTest;

class UserDbRecordsTest : public UserDbTest {
 protected:
  // Records 1..count between the agent and peer, alternating direction,
  // stamped 1000 * number.
  void InsertChat(const std::string& peer, int first, int count) {
    for (int n = first; n < first + count; ++n) {
      const bool incoming = n % 2 == 0;
      ASSERT_TRUE(db_->InsertRecord(MakeRecord(n, incoming ? peer : "1001", incoming ? "1001" : peer, 1000LL * n)));
    }
  }
};

TEST_F(UserDbRecordsTest, RecordRoundTripsEveryField) {
  ui::RecordRow row = MakeRecord(1, "c1", "1001", 1734000000123LL);
  row.fromName = "客户";
  row.remake = "VIP";
  row.Date = "26-12-12";
  row.Time = "23:59";
  row.isRead = true;
  row.isSend = true;
  row.isResend = true;
  row.msgType = 999;
  ASSERT_TRUE(db_->InsertRecord(row));
  ui::RecordRow out;
  ASSERT_TRUE(db_->SelectRecordByMsgId(L"m1", out));
  EXPECT_EQ(out.fromId, row.fromId);
  EXPECT_EQ(out.fromName, row.fromName);
  EXPECT_EQ(out.remake, row.remake);
  EXPECT_EQ(out.destId, row.destId);
  EXPECT_EQ(out.MsgId, row.MsgId);
  EXPECT_EQ(out.content, row.content);
  EXPECT_EQ(out.Date, row.Date);
  EXPECT_EQ(out.Time, row.Time);
  EXPECT_TRUE(out.isRead);
  EXPECT_TRUE(out.isSend);
  EXPECT_TRUE(out.isResend);
  EXPECT_EQ(out.timeStamp, row.timeStamp);
  EXPECT_EQ(out.msgType, 999);
}

TEST_F(UserDbRecordsTest, ContentsRoundTripUnchanged) {
  std::string binary_looking;
  for (int c = 1; c < 256; ++c) {
    binary_looking.push_back(static_cast<char>(c));
  }
  std::string large(100 * 1024, 'x');
  for (std::size_t i = 0; i < large.size(); i += 97) {
    large[i] = static_cast<char>('a' + i % 26);
  }
  const struct {
    const char* name;
    std::string content;
  } cases[] = {
      {"quotes and SQL", "it's \"quoted\"; DROP TABLE record; -- ' OR '1'='1"},
      {"binary-looking bytes without NUL", binary_looking},
      {"emoji and Chinese", "你好 😀👍🏽 👨‍👩‍👧 f[001]"},
      {"JSON", R"({"type":1,"fileUrl":"https://h/x.png","w":10})"},
      {"100 KB", large},
      {"empty", ""},
  };
  int number = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ++number;
    ui::RecordRow row = MakeRecord(number, "c1", "1001", number);
    row.content = c.content;
    row.fromName = c.content.substr(0, 64);
    ASSERT_TRUE(db_->InsertRecord(row));
    std::string content;
    ASSERT_TRUE(db_->GetrecordContentByMsgID(row.MsgId, content));
    EXPECT_EQ(content, c.content);
    ui::RecordRow out;
    ASSERT_TRUE(db_->SelectRecordByMsgId(nbase::UTF8ToUTF16(row.MsgId), out));
    EXPECT_EQ(out.content, c.content);
    EXPECT_EQ(out.fromName, row.fromName);
  }
}

// A record kept already is a normal duplicate (a history the service sends
// again at every sign-in): refused without an error line, which stays for
// records that could not be stored.
TEST_F(UserDbRecordsTest, DuplicateMsgIdIsRefusedQuietlyAndTheStoredRecordKept) {
  ASSERT_TRUE(db_->InsertRecord(MakeRecord(1, "c1", "1001", 10)));
  ui::RecordRow again = MakeRecord(1, "c1", "1001", 20);
  again.content = "replaced?";
  EXPECT_FALSE(db_->InsertRecord(again));
  EXPECT_EQ(db_->TryInsertRecord(again), ui::RecordInsert::kDuplicate);
  EXPECT_EQ(db_->InsertRecords({again, MakeRecord(2, "c1", "1001", 30), again}),
            (std::vector<ui::RecordInsert>{ui::RecordInsert::kDuplicate, ui::RecordInsert::kInserted,
                                           ui::RecordInsert::kDuplicate}));
  std::string content;
  ASSERT_TRUE(db_->GetrecordContentByMsgID("m1", content));
  EXPECT_EQ(content, "content 1");
  EXPECT_EQ(log_.Text().find("insert record"), std::string::npos) << log_.Text();

  db_->Close();
  EXPECT_FALSE(db_->InsertRecord(MakeRecord(3, "c1", "1001", 40)));
  EXPECT_NE(log_.Text().find("error: insert record MsgId: m3"), std::string::npos);
}

TEST_F(UserDbRecordsTest, PagesWalkBackTenRecordsAtATime) {
  InsertChat("c1", 1, 25);
  // Noise: the peer with another agent, and the agent with another peer.
  ASSERT_TRUE(db_->InsertRecord(MakeRecord(100, "c1", "2002", 999000)));
  ASSERT_TRUE(db_->InsertRecord(MakeRecord(101, "2002", "c1", 999001)));
  ASSERT_TRUE(db_->InsertRecord(MakeRecord(102, "1001", "c2", 999002)));
  ASSERT_TRUE(db_->InsertRecord(MakeRecord(103, "c2", "1001", 999003)));

  const struct {
    int first_number;  // oldest of the page
    int size;
  } pages[] = {{16, 10}, {6, 10}, {1, 5}, {0, 0}, {0, 0}};
  ui::RecordPageKey key;
  for (const auto& page : pages) {
    SCOPED_TRACE("page from m" + std::to_string(page.first_number));
    std::vector<ui::RecordRow> rows;
    ASSERT_EQ(db_->SelectRecordPage(L"c1", rows, key), 0);
    ASSERT_EQ(static_cast<int>(rows.size()), page.size);
    for (int i = 0; i < page.size; ++i) {
      EXPECT_EQ(rows[i].MsgId, "m" + std::to_string(page.first_number + i));
    }
  }
}

// A user database as files made before the chat index exist: every schema
// statement but the ones on the record table's index.
void MakeFileWithoutChatIndex(const std::filesystem::path& file) {
  ndb::SQLiteDB db;
  ASSERT_TRUE(db.Open(file.string(), orv_test::kUserDbKey));
  for (const std::string& statement : ui::UserDateDB::Schema()) {
    if (statement.rfind("CREATE INDEX", 0) == 0 && statement.find(" ON record(") != std::string::npos) continue;
    ASSERT_EQ(db.Exec(statement), ndb::kSqliteOk) << statement;
  }
}

// The chat of agent with peer as the statement used before the chat index
// pages it, on a connection of its own, page after page, oldest first in
// each page like SelectRecordPage, records of one millisecond in the order
// they were stored; each record as the text columns give (its MsgId unless
// told otherwise).
std::vector<std::vector<std::string>> FormerPages(const std::filesystem::path& file, const std::string& peer,
                                                  const std::string& agent = "1001",
                                                  const std::string& columns = "MsgId") {
  ndb::SQLiteDB db;
  EXPECT_TRUE(db.Open(file.string(), orv_test::kUserDbKey));
  std::vector<std::vector<std::string>> pages;
  for (int offset = 0;; offset += 10) {
    ndb::SQLiteStatement stmt(db, "SELECT " + columns +
                                      " FROM record WHERE (fromId = ? AND destId = ?) OR (fromId = ? AND destId "
                                      "= ?) ORDER BY timeStamp DESC, rowid DESC LIMIT ? OFFSET ?");
    stmt.BindText(1, peer);
    stmt.BindText(2, agent);
    stmt.BindText(3, agent);
    stmt.BindText(4, peer);
    stmt.BindInt(5, 10);
    stmt.BindInt(6, offset);
    std::vector<std::string> page;
    while (stmt.Step() == ndb::kSqliteRow) page.insert(page.begin(), stmt.ColumnText(0));
    pages.push_back(page);
    if (page.empty()) return pages;
  }
}

// A chat page read again is what the store holds at that moment: whatever
// was written through the store in between (a record stored, in the chat
// or beside it, deleted, marked, recalled, a history, a write batch kept
// or rolled back by the library, the file closed and opened again, another
// agent signed in) shows in it at once. Every chat's pages are read twice
// before each change, and all of them after it, each against the same
// statement by offset on a connection of its own.
TEST_F(UserDbRecordsTest, PagesReadAgainShowEveryChangeAtOnce) {
  InsertChat("c1", 1, 25);
  InsertChat("c2", 201, 4);
  ASSERT_TRUE(db_->InsertRecord(MakeRecord(300, "c1", "2002", 999000)));
  // Each record with the fields the chat window shows.
  const std::string columns = "MsgId || ' ' || isRead || isSend || isResend || ' ' || timeStamp || ' ' || content";
  std::string agent = "1001";
  auto pages_of = [&](const std::string& peer) {
    std::vector<std::vector<std::string>> pages;
    ui::RecordPageKey key;
    for (;;) {
      std::vector<ui::RecordRow> rows;
      EXPECT_EQ(db_->SelectRecordPage(nbase::UTF8ToUTF16(peer), rows, key), 0);
      std::vector<std::string> page;
      for (const ui::RecordRow& row : rows) {
        page.push_back(row.MsgId + " " + std::to_string(row.isRead) + std::to_string(row.isSend) +
                       std::to_string(row.isResend) + " " + std::to_string(row.timeStamp) + " " + row.content);
      }
      pages.push_back(page);
      if (page.empty() || pages.size() > 10) return pages;
    }
  };
  auto expect_pages_as_stored = [&](const char* when) {
    SCOPED_TRACE(when);
    for (const char* peer : {"c1", "c2"}) {
      SCOPED_TRACE(peer);
      EXPECT_EQ(pages_of(peer), FormerPages(file_, peer, agent, columns));
    }
  };
  auto record = [](int number, const char* from, const char* dest, std::int64_t stamp) {
    return MakeRecord(number, from, dest, stamp);
  };
  const struct {
    const char* name;
    std::function<void()> change;
  } cases[] = {
      {"a newer record in the chat", [&] { ASSERT_TRUE(db_->InsertRecord(record(26, "c1", "1001", 26000))); }},
      {"a record older than the chat", [&] { ASSERT_TRUE(db_->InsertRecord(record(27, "1001", "c1", 500))); }},
      {"a record of a page end's millisecond",
       [&] { ASSERT_TRUE(db_->InsertRecord(record(28, "c1", "1001", 17000))); }},
      {"a record in the other chat", [&] { ASSERT_TRUE(db_->InsertRecord(record(205, "c2", "1001", 205000))); }},
      {"a record of the peer with another agent",
       [&] { ASSERT_TRUE(db_->InsertRecord(record(301, "2002", "c1", 20500))); }},
      {"a delete on the first page", [&] { ASSERT_TRUE(db_->DeleterecordByMsgId("m24")); }},
      {"a delete on a page far back", [&] { ASSERT_TRUE(db_->DeleterecordByMsgId("m3")); }},
      {"a read mark", [&] { ASSERT_TRUE(db_->UpdateIsRead(1, L"m22")); }},
      {"read marks together",
       [&] { EXPECT_EQ(db_->MarkRecordsRead({"m12", "m21"}), (std::vector<std::string>{"m12", "m21"})); }},
      {"a resend mark", [&] { ASSERT_TRUE(db_->UpdateIsResend("m23", true)); }},
      {"a resend mark taken back", [&] { ASSERT_TRUE(db_->ClearIsResend("m23")); }},
      {"a recall",
       [&] {
         ui::RecordRow notice = record(29, "1001", "c1", 23000);
         notice.content = "recalled";
         ASSERT_TRUE(db_->InsertRecord(notice));
         ASSERT_TRUE(db_->DeleterecordByMsgId("m23"));
       }},
      {"a history stored at once",
       [&] {
         EXPECT_EQ(db_->InsertRecords({record(30, "c1", "1001", 30000), record(31, "1001", "c1", 100)}),
                   (std::vector<ui::RecordInsert>{ui::RecordInsert::kInserted, ui::RecordInsert::kInserted}));
       }},
      {"a write batch kept",
       [&] {
         ASSERT_TRUE(db_->BeginWriteBatch());
         ASSERT_TRUE(db_->InsertRecord(record(32, "c1", "1001", 32000)));
         ASSERT_TRUE(db_->UpdateIsRead(1, L"m26"));
         pages_of("c1");
         ASSERT_TRUE(db_->EndWriteBatch());
       }},
      {"a write batch the library rolled back, read inside it",
       [&] {
         ASSERT_NO_FATAL_FAILURE(EndBatchesOnARollbackRecord());
         ASSERT_TRUE(db_->BeginWriteBatch());
         ASSERT_TRUE(db_->InsertRecord(record(33, "c1", "1001", 33000)));
         ASSERT_TRUE(db_->DeleterecordByMsgId("m32"));
         ASSERT_FALSE(pages_of("c1").front().empty());
         ASSERT_EQ(pages_of("c1").front().back().substr(0, 4), "m33 ");
         ui::RecordRow rollback = record(0, "c1", "1001", 34000);
         rollback.MsgId = "rollback";
         EXPECT_EQ(db_->TryInsertRecord(rollback), ui::RecordInsert::kFailed);
         expect_pages_as_stored("after the rollback, m33 gone and m32 back");
         // Ending the batch makes its writes again.
         EXPECT_FALSE(db_->EndWriteBatch());
       }},
      {"the file closed, written by another connection, and opened again",
       [&] {
         db_->Close();
         {
           ndb::SQLiteDB other;
           ASSERT_TRUE(other.Open(file_.string(), orv_test::kUserDbKey));
           ASSERT_EQ(other.Exec("DELETE FROM record WHERE MsgId = 'm20'"), ndb::kSqliteOk);
         }
         ASSERT_TRUE(db_->Open());
       }},
      {"another agent signed in",
       [&] {
         agent = "2002";
         db_->SetAgentId(L"2002");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    pages_of("c1");
    pages_of("c2");
    expect_pages_as_stored("before the change");
    c.change();
    expect_pages_as_stored("after the change");
  }
}

// Chats with runs of records stamped in the same millisecond (in both
// directions, across page ends), the agent's chat with itself, the peer's
// records with other agents mixed in, and stamps at the ends of their
// range; on a file made without the chat index, or with the index given
// before (extra_index).
class UserDbChatPagesTest : public UserDbRecordsTest {
 protected:
  void FillOldFile(const char* extra_index = nullptr) {
    db_.reset();
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(file_.string() + suffix);
    MakeFileWithoutChatIndex(file_);
    ndb::SQLiteDB db;
    ASSERT_TRUE(db.Open(file_.string(), orv_test::kUserDbKey));
    if (extra_index) {
      ASSERT_EQ(db.Exec(extra_index), ndb::kSqliteOk);
    }
    int number = 0;
    auto insert = [&](const std::string& from, const std::string& dest, std::int64_t stamp) {
      ndb::SQLiteStatement stmt(db,
                                "INSERT INTO record(fromId, fromName, destId, msgType, MsgId, content, Date, Time, "
                                "isRead, isSend, isResend, timeStamp) VALUES (?, 'n', ?, 0, ?, 'c', 'd', 't', 0, 0, "
                                "0, ?)");
      stmt.BindText(1, from);
      stmt.BindText(2, dest);
      stmt.BindText(3, "m" + std::to_string(++number));
      stmt.BindInt64(4, stamp);
      return stmt.Step() == ndb::kSqliteDone;
    };
    for (int n = 0; n < 37; ++n) {
      // Three records to a millisecond, newest first.
      const std::int64_t stamp = 5000 - n / 3;
      const bool incoming = n % 2 == 0;
      ASSERT_TRUE(insert(incoming ? "c1" : "1001", incoming ? "1001" : "c1", stamp));
      ASSERT_TRUE(insert("1001", "1001", stamp));
      ASSERT_TRUE(insert("c1", "2002", stamp));
      ASSERT_TRUE(insert("2002", "1001", stamp));
    }
    const std::int64_t edges[] = {INT64_MAX, 0, INT64_MIN, INT64_MAX, -1, INT64_MIN, 7, INT64_MAX,
                                  0,         7, INT64_MIN, 1,         INT64_MAX};
    for (std::int64_t stamp : edges) ASSERT_TRUE(insert("edge", "1001", stamp));
    ASSERT_EQ(Count("SELECT count(*) FROM sqlite_master WHERE type='index' AND tbl_name='record' AND sql IS NOT NULL"),
              extra_index ? 1 : 0);
  }
};

TEST_F(UserDbChatPagesTest, PagesAreThoseOfTheFormerStatement) {
  FillOldFile();
  const char* peers[] = {"c1", "1001", "2002", "edge", "nobody"};
  std::map<std::string, std::vector<std::vector<std::string>>> expected;
  for (const char* peer : peers) expected[peer] = FormerPages(file_, peer);

  ui::UserDateDB db(file_, orv_test::kUserDbKey);
  db.SetAgentId(orv_test::kAgentId);
  for (const char* peer : peers) {
    SCOPED_TRACE(peer);
    ui::RecordPageKey key;
    std::size_t total = 0;
    for (const auto& page : expected[peer]) {
      std::vector<ui::RecordRow> rows;
      ASSERT_EQ(db.SelectRecordPage(nbase::UTF8ToUTF16(peer), rows, key), 0);
      std::vector<std::string> ids;
      for (const auto& row : rows) ids.push_back(row.MsgId);
      EXPECT_EQ(ids, page) << "page from offset " << total;
      total += page.size();
    }
  }
  EXPECT_EQ(expected["c1"].size(), 5u) << "37 records: four pages and the empty one";
  EXPECT_EQ(expected["1001"].size(), 5u) << "the agent's own chat, each record once";
}

// A file from before the chat index, or with the newest-first index made
// before the present one, opens as it is, ends with the present indexes
// alone (the chat's and the unread records'), keeps every row, and pages
// as a new file does.
TEST_F(UserDbChatPagesTest, FilesOfFormerVersionsOpenWithThePresentChatIndex) {
  const struct {
    const char* name;
    const char* index;
  } files[] = {
      {"without a chat index", nullptr},
      {"with the newest-first chat index",
       "CREATE INDEX IF NOT EXISTS recordchatindex ON record(fromId, destId, timeStamp DESC)"},
  };
  for (const auto& file : files) {
    SCOPED_TRACE(file.name);
    FillOldFile(file.index);
    const auto expected = FormerPages(file_, "c1");
    ui::UserDateDB db(file_, orv_test::kUserDbKey);
    db.SetAgentId(orv_test::kAgentId);
    EXPECT_EQ(Count("SELECT count(*) FROM sqlite_master WHERE type='index' AND tbl_name='record' AND sql IS NOT "
                    "NULL"),
              2);
    EXPECT_EQ(Count("SELECT count(*) FROM sqlite_master WHERE type='index' AND name='recordchatorder'"), 1);
    EXPECT_EQ(Count("SELECT count(*) FROM sqlite_master WHERE type='index' AND name='recordunread'"), 1);
    EXPECT_EQ(Count("SELECT count(*) FROM record"), 4 * 37 + 13);
    ui::RecordPageKey key;
    for (const auto& page : expected) {
      std::vector<ui::RecordRow> rows;
      ASSERT_EQ(db.SelectRecordPage(L"c1", rows, key), 0);
      std::vector<std::string> ids;
      for (const auto& row : rows) ids.push_back(row.MsgId);
      EXPECT_EQ(ids, page);
    }
  }
}

TEST_F(UserDbRecordsTest, PageGoesInFrontOfWhatTheCallerHolds) {
  InsertChat("c1", 1, 12);
  std::vector<ui::RecordRow> rows;
  ui::RecordPageKey key;
  ASSERT_EQ(db_->SelectRecordPage(L"c1", rows, key), 0);
  ASSERT_EQ(db_->SelectRecordPage(L"c1", rows, key), 0);
  ASSERT_EQ(rows.size(), 12u);
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(rows[i].MsgId, "m" + std::to_string(i + 1));
  }
}

// Records of one millisecond keep the order they arrived in wherever a
// chat is read: pages show them oldest first in that order, the newest
// (the session's preview) is the last to arrive, and a search, newest
// first, gives them latest first.
TEST_F(UserDbRecordsTest, RecordsOfTheSameMillisecondKeepArrivalOrderEverywhere) {
  // Arrival order differs from the ids' order, so no sort by id can pass.
  const int arrival[] = {7, 3, 9, 1, 5};
  for (int n : arrival) {
    const bool incoming = n % 2 == 1;
    ui::RecordRow row = MakeRecord(n, incoming ? "c1" : "1001", incoming ? "1001" : "c1", 5000);
    row.content = "same " + std::to_string(n);
    ASSERT_TRUE(db_->InsertRecord(row));
  }
  std::vector<std::string> in_arrival;
  for (int n : arrival) in_arrival.push_back("m" + std::to_string(n));

  std::vector<ui::RecordRow> rows;
  ui::RecordPageKey key;
  ASSERT_EQ(db_->SelectRecordPage(L"c1", rows, key), 0);
  std::vector<std::string> paged;
  for (const auto& row : rows) paged.push_back(row.MsgId);
  EXPECT_EQ(paged, in_arrival) << "a page, oldest first";

  ui::RecordRow last;
  ASSERT_EQ(db_->SelectLastData(MakeContact(L"c1"), last), 0);
  EXPECT_EQ(last.MsgId, in_arrival.back()) << "the newest record";

  std::vector<ui::RecordRow> found;
  ASSERT_EQ(db_->SearchRecords(L"c1", L"same", found), 0);
  std::vector<std::string> searched;
  for (const auto& row : found) searched.push_back(row.MsgId);
  EXPECT_EQ(searched, std::vector<std::string>(in_arrival.rbegin(), in_arrival.rend())) << "newest first";
}

TEST_F(UserDbRecordsTest, LatestRecordOfASession) {
  ui::SessionInfo session = MakeContact(L"c1");
  ui::RecordRow row;
  EXPECT_EQ(db_->SelectLastData(session, row), 0);
  EXPECT_EQ(row.MsgId, "");
  EXPECT_EQ(row.msgType, -1);

  InsertChat("c1", 1, 5);
  ASSERT_TRUE(db_->InsertRecord(MakeRecord(50, "c2", "1001", 999999)));
  EXPECT_EQ(db_->SelectLastData(session, row), 0);
  EXPECT_EQ(row.MsgId, "m5");
}

// What others sent the agent and it has not read, as sign-in shows it on
// the badges: never the agent's own messages (their read mark is the
// customer's), nor those of another agent, in the order they arrived.
TEST_F(UserDbRecordsTest, UnreadReceivedRecordsInTheOrderTheyArrived) {
  auto add = [this](int number, const char* from, const char* dest, std::int64_t stamp, bool read) {
    ui::RecordRow row = MakeRecord(number, from, dest, stamp);
    row.isRead = read;
    ASSERT_TRUE(db_->InsertRecord(row));
  };
  add(1, "c1", "1001", 3000, false);
  add(2, "c2", "1001", 1000, false);
  add(3, "c1", "1001", 2000, true);
  add(4, "1001", "c1", 500, false);   // the agent's, not read by the customer yet
  add(5, "c1", "1002", 100, false);   // to another agent
  add(6, "1001", "1001", 200, false);  // the agent's note to itself
  add(7, "c1", "1001", 3000, false);  // the same millisecond as m1, stored after it
  using Unread = std::vector<std::pair<std::string, std::string>>;
  auto unread = [this] {
    std::vector<ui::UnreadRecord> records;
    EXPECT_EQ(db_->SelectUnreadReceived(records), 0);
    Unread pairs;
    for (const ui::UnreadRecord& r : records) pairs.emplace_back(r.fromId, r.MsgId);
    return pairs;
  };
  EXPECT_EQ(unread(), (Unread{{"c2", "m2"}, {"c1", "m1"}, {"c1", "m7"}}));
  EXPECT_TRUE(db_->UpdateIsRead(1, L"m2"));
  EXPECT_EQ(db_->MarkRecordsRead({"m7"}), std::vector<std::string>{"m7"});
  EXPECT_EQ(unread(), (Unread{{"c1", "m1"}}));

  // One search of the unread index, in its order: no scan of the chats and
  // no sort, however many records they hold.
  db_->Close();
  ndb::SQLiteDB file;
  ASSERT_TRUE(file.Open(file_.string(), orv_test::kUserDbKey));
  ndb::SQLiteStatement plan(file, std::string("EXPLAIN QUERY PLAN ") + ui::UserDateDB::UnreadReceivedSql());
  ASSERT_TRUE(plan.IsValid());
  std::string steps;
  while (plan.Step() == ndb::kSqliteRow) steps += plan.ColumnText(3) + "\n";
  EXPECT_NE(steps.find("USING INDEX recordunread"), std::string::npos) << steps;
  EXPECT_EQ(steps.find("TEMP B-TREE"), std::string::npos) << steps;
  EXPECT_EQ(steps.find("SCAN"), std::string::npos) << steps;

  std::vector<ui::UnreadRecord> records = {{"x", "y"}};
  EXPECT_NE(db_->SelectUnreadReceived(records), 0) << "a closed file is no empty one";
  EXPECT_TRUE(records.empty());
}

TEST_F(UserDbRecordsTest, ReadAndResendMarks) {
  InsertChat("c1", 1, 3);
  const struct {
    const char* name;
    bool resend;
    int read_value;
    bool expect_resend;
    bool expect_read;
  } steps[] = {
      {"mark both", true, 1, true, true},
      {"any non-zero reads as read", true, 7, true, true},
      {"clear both", false, 0, false, false},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    EXPECT_TRUE(db_->UpdateIsResend("m2", step.resend));
    EXPECT_TRUE(db_->UpdateIsRead(step.read_value, L"m2"));
    ui::RecordRow out;
    ASSERT_TRUE(db_->SelectRecordByMsgId(L"m2", out));
    EXPECT_EQ(out.isResend, step.expect_resend);
    EXPECT_EQ(out.isRead, step.expect_read);
  }
  EXPECT_EQ(Count("SELECT count(*) FROM record WHERE isRead=1 OR isResend=1"), 0);
  EXPECT_EQ(Count("SELECT isRead FROM record WHERE MsgId='m2'"), 0);
}

// The service had the message after all: its mark is taken back. Any other
// record is left unwritten, as the acknowledgement of nearly every message
// asks for it.
TEST_F(UserDbRecordsTest, AResendMarkIsTakenBackOnlyWhereThereIsOne) {
  InsertChat("c1", 1, 3);
  ASSERT_TRUE(db_->UpdateIsResend("m1", true));
  ASSERT_TRUE(db_->UpdateIsResend("m3", true));
  {
    ndb::SQLiteDB other;
    ASSERT_TRUE(other.Open(file_.string(), orv_test::kUserDbKey));
    ASSERT_EQ(other.Exec("CREATE TRIGGER no_write_without_mark BEFORE UPDATE ON record WHEN OLD.isResend = 0 "
                         "BEGIN SELECT RAISE(ABORT, 'a record without a mark was written'); END"),
              ndb::kSqliteOk);
  }
  const struct {
    const char* name;
    const char* msg_id;
  } cases[] = {
      {"marked", "m1"},
      {"taken back already", "m1"},
      {"never marked", "m2"},
      {"never stored", "m9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(db_->ClearIsResend(c.msg_id));
  }
  ui::RecordRow row;
  ASSERT_TRUE(db_->SelectRecordByMsgId(L"m1", row));
  EXPECT_FALSE(row.isResend);
  EXPECT_EQ(Count("SELECT count(*) FROM record WHERE isResend <> 0"), 1);
  EXPECT_EQ(Count("SELECT isResend FROM record WHERE MsgId='m3'"), 1) << "the other marked message keeps its mark";
  db_->Close();
  EXPECT_FALSE(db_->ClearIsResend("m3"));
}

// Taken back inside a write batch that could not be kept, a mark stays taken
// back: the batch's writes are made again.
TEST_F(UserDbRecordsTest, AResendMarkTakenBackInABatchThatEndedIsTakenBackAgain) {
  InsertChat("c1", 1, 3);
  ASSERT_TRUE(db_->UpdateIsResend("m2", true));
  ASSERT_NO_FATAL_FAILURE(EndBatchesOnARollbackRecord());
  ASSERT_TRUE(db_->BeginWriteBatch());
  ASSERT_TRUE(db_->ClearIsResend("m2"));
  ui::RecordRow rollback = MakeRecord(0, "c1", "1001", 500);
  rollback.MsgId = "rollback";
  EXPECT_EQ(db_->TryInsertRecord(rollback), ui::RecordInsert::kFailed);
  EXPECT_EQ(Count("SELECT isResend FROM record WHERE MsgId='m2'"), 1) << "the library took the batch back";
  EXPECT_FALSE(db_->EndWriteBatch());
  EXPECT_EQ(Count("SELECT isResend FROM record WHERE MsgId='m2'"), 0);
}

// A customer's message an assignment's history stored while its live copy
// may still come: read wherever records are read, made unread once (its
// live copy came, or the agent sees it), never when it was stored live or
// is read; and made unread again when the batch it was made unread in
// could not be kept.
TEST_F(UserDbRecordsTest, ARecordAwaitingItsLiveCopyIsMadeUnreadOnce) {
  auto make = [](int number, bool read, bool awaits) {
    ui::RecordRow row = MakeRecord(number, "c1", "1001", 1000LL * number);
    row.isRead = read;
    row.awaitsLiveCopy = awaits;
    return row;
  };
  ASSERT_EQ(db_->InsertRecords({make(1, true, true), make(2, true, false), make(3, false, false)}),
            std::vector<ui::RecordInsert>(3, ui::RecordInsert::kInserted));
  EXPECT_EQ(Count("SELECT isRead FROM record WHERE MsgId='m1'"), ui::kReadAwaitingLiveCopy);
  ui::RecordRow row;
  ASSERT_TRUE(db_->SelectRecordByMsgId(L"m1", row));
  EXPECT_TRUE(row.isRead);
  EXPECT_TRUE(row.awaitsLiveCopy);
  std::vector<ui::UnreadRecord> unread;
  ASSERT_EQ(db_->SelectUnreadReceived(unread), 0);
  ASSERT_EQ(unread.size(), 1u);
  EXPECT_EQ(unread[0].MsgId, "m3");

  const struct {
    const char* name;
    const char* msg_id;
    bool made_unread;
  } cases[] = {
      {"read", "m2", false},
      {"stored live", "m3", false},
      {"never stored", "m9", false},
      {"awaiting its live copy", "m1", true},
      {"made unread already", "m1", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(db_->MarkAwaitingUnread(c.msg_id), c.made_unread);
  }
  ASSERT_TRUE(db_->SelectRecordByMsgId(L"m1", row));
  EXPECT_FALSE(row.isRead);
  EXPECT_FALSE(row.awaitsLiveCopy);
  EXPECT_EQ(Count("SELECT isRead FROM record WHERE MsgId='m2'"), 1);
  ASSERT_EQ(db_->SelectUnreadReceived(unread), 0);
  EXPECT_EQ(unread.size(), 2u);

  ASSERT_TRUE(db_->InsertRecord(make(4, true, true)));
  ASSERT_NO_FATAL_FAILURE(EndBatchesOnARollbackRecord());
  ASSERT_TRUE(db_->BeginWriteBatch());
  ASSERT_TRUE(db_->MarkAwaitingUnread("m4"));
  ui::RecordRow rollback = MakeRecord(0, "c1", "1001", 500);
  rollback.MsgId = "rollback";
  EXPECT_EQ(db_->TryInsertRecord(rollback), ui::RecordInsert::kFailed);
  EXPECT_EQ(Count("SELECT isRead FROM record WHERE MsgId='m4'"), 2) << "the library took the batch back";
  EXPECT_FALSE(db_->EndWriteBatch());
  EXPECT_EQ(Count("SELECT isRead FROM record WHERE MsgId='m4'"), 0);
  db_->Close();
  EXPECT_FALSE(db_->MarkAwaitingUnread("m4"));
}

// An opened chat's messages are marked read in one transaction that
// answers, once committed, the records it marked, in order, none for a
// message never stored or read already; a write batch open meanwhile is
// waited for, never joined, so that what it answers is committed.
TEST_F(UserDbRecordsTest, MessagesAreMarkedReadTogetherOutsideAnOpenBatch) {
  InsertChat("c1", 1, 3);
  ASSERT_TRUE(db_->BeginWriteBatch());
  ASSERT_TRUE(db_->InsertRecord(MakeRecord(4, "c1", "1001", 4000)));
  auto marking = std::async(std::launch::async, [this] { return db_->MarkRecordsRead({"m3", "m9", "m1", "m4"}); });
  // Long against the work: marking inside the batch would have ended by
  // then (and could not have begun its own transaction).
  EXPECT_EQ(marking.wait_for(std::chrono::milliseconds(500)), std::future_status::timeout);
  EXPECT_TRUE(db_->EndWriteBatch());
  EXPECT_EQ(marking.get(), (std::vector<std::string>{"m3", "m1", "m4"}));
  EXPECT_EQ(Count("SELECT count(*) FROM record WHERE isRead=1"), 3);
  EXPECT_EQ(Count("SELECT isRead FROM record WHERE MsgId='m2'"), 0);
  EXPECT_EQ(db_->MarkRecordsRead({"m4", "m2", "m1"}), std::vector<std::string>{"m2"}) << "each is told once";
  EXPECT_TRUE(db_->MarkRecordsRead({}).empty());
  db_->Close();
  EXPECT_TRUE(db_->MarkRecordsRead({"m2"}).empty()) << "nothing is told marked on a closed file";
}

// The records stored and not read yet among the messages asked for, in the
// order asked, each once; none for a message never stored, or already read.
TEST_F(UserDbRecordsTest, TheUnreadRecordsAmongMessagesAreFoundInTheOrderAsked) {
  InsertChat("c1", 1, 4);
  ASSERT_TRUE(db_->UpdateIsRead(1, L"m2"));
  EXPECT_EQ(db_->UnreadAmong({"m4", "m9", "m2", "m1", "m4", "m3"}), (std::vector<std::string>{"m4", "m1", "m3"}));
  EXPECT_EQ(Count("SELECT count(*) FROM record WHERE isRead=1"), 1) << "finding them marks nothing";
  EXPECT_TRUE(db_->UnreadAmong({}).empty());
  db_->Close();
  EXPECT_TRUE(db_->UnreadAmong({"m1"}).empty()) << "nothing is found on a closed file";
}

// A gate decides whether the marked records are committed: let through,
// they are committed inside it (nobody sees them read before) and told;
// refused, none is read and none is told.
TEST_F(UserDbRecordsTest, AGateDecidesWhetherMarkedRecordsAreCommitted) {
  InsertChat("c1", 1, 3);
  const struct {
    const char* name;
    bool let_through;
    std::int64_t read_after;
  } cases[] = {{"refused", false, 0}, {"let through", true, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> seen;
    std::int64_t read_before_commit = -1;
    std::int64_t read_after_commit = -1;
    const std::vector<std::string> told =
        db_->MarkRecordsRead({"m3", "m9", "m1"}, [&](const std::vector<std::string>& marked,
                                                     const std::function<bool()>& commit) {
          seen = marked;
          read_before_commit = Count("SELECT count(*) FROM record WHERE isRead=1");
          if (!c.let_through) return;
          EXPECT_TRUE(commit());
          read_after_commit = Count("SELECT count(*) FROM record WHERE isRead=1");
        });
    EXPECT_EQ(seen, (std::vector<std::string>{"m3", "m1"}));
    EXPECT_EQ(read_before_commit, 0);
    EXPECT_EQ(told, c.let_through ? seen : std::vector<std::string>{});
    EXPECT_EQ(Count("SELECT count(*) FROM record WHERE isRead=1"), c.read_after);
    EXPECT_EQ(read_after_commit, c.let_through ? 2 : -1);
  }
}

TEST_F(UserDbRecordsTest, DeleteRemovesOneRecord) {
  InsertChat("c1", 1, 3);
  EXPECT_TRUE(db_->DeleterecordByMsgId("m2"));
  EXPECT_FALSE(db_->GetRecordByMsgId(L"m2"));
  EXPECT_TRUE(db_->GetRecordByMsgId(L"m1"));
  EXPECT_TRUE(db_->GetRecordByMsgId(L"m3"));
  std::string content;
  EXPECT_FALSE(db_->GetrecordContentByMsgID("m2", content));
  // Deleting what is not there is not an error.
  EXPECT_TRUE(db_->DeleterecordByMsgId("m2"));
}

TEST_F(UserDbRecordsTest, SqlTraceGoesToTheTraceFileOnlyWhenTurnedOn) {
  InsertChat("c1", 1, 1);
  ui::RecordRow row;
  ASSERT_TRUE(db_->SelectRecordByMsgId(L"m1", row));  // off: nothing to write to
  const std::filesystem::path trace_file = folder_.path() / "trace.txt";
  nbase::TraceSink::Instance().SetFile(trace_file);
  EXPECT_TRUE(db_->SelectRecordByMsgId(L"m1", row));
  EXPECT_TRUE(db_->UpdateIsRead(1, L"m1"));
  nbase::TraceSink::Instance().SetFile({});
  const std::string trace = orv_test::ReadWholeFile(trace_file);
  EXPECT_NE(trace.find("[SQL] SELECT * FROM record WHERE MsgId = ?\n[Params] ('m1', )\n[Result] 0"), std::string::npos)
      << trace;
  EXPECT_NE(trace.find("[UpdateIsRead] [UPDATE record SET isRead = ? WHERE MsgId = ?] params: 1,'m1' return:101"),
            std::string::npos)
      << trace;
  EXPECT_EQ(log_.Text().find("[SQL]"), std::string::npos) << "a successful statement is not logged";
}

// Overwrites every page of the record table and its indexes, as a disk
// fault would: the file still opens, reading a chat fails.
void DamageRecordPages(const std::filesystem::path& file) {
  const std::int64_t page_size = orv_test::QueryInt(file, orv_test::kUserDbKey, "PRAGMA page_size");
  ASSERT_GT(page_size, 0);
  std::vector<std::int64_t> pages;
  for (int i = 0;; ++i) {
    const std::int64_t page = orv_test::QueryInt(
        file, orv_test::kUserDbKey,
        "SELECT rootpage FROM sqlite_master WHERE tbl_name='record' ORDER BY rootpage LIMIT 1 OFFSET " +
            std::to_string(i));
    if (page <= 0) break;
    pages.push_back(page);
  }
  ASSERT_FALSE(pages.empty());
  std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
  const std::string junk(static_cast<std::size_t>(page_size), '\x5a');
  for (std::int64_t page : pages) {
    out.seekp((page - 1) * page_size);
    out.write(junk.data(), static_cast<std::streamsize>(junk.size()));
  }
  ASSERT_TRUE(out.good());
}

// The day log gets the statement and the error of a failed query, never the
// values bound to it (ids of customers, their texts).
TEST_F(UserDbRecordsTest, FailedStatementIsLoggedWithoutItsValues) {
  const std::string peer = "customer-7f3a9c";
  InsertChat(peer, 1, 5);
  db_.reset();
  DamageRecordPages(file_);
  ui::UserDateDB damaged(file_, orv_test::kUserDbKey);
  damaged.SetAgentId(orv_test::kAgentId);

  ui::RecordRow row;
  EXPECT_NE(damaged.SelectLastData(MakeContact(nbase::UTF8ToUTF16(peer)), row), 0);
  const std::string log = log_.Text();
  EXPECT_NE(log.find("[SQL] SelectLastData"), std::string::npos) << log;
  EXPECT_NE(log.find("| Error: "), std::string::npos) << log;
  EXPECT_EQ(log.find(peer), std::string::npos) << log;
  EXPECT_EQ(log.find("[Params]"), std::string::npos) << log;
}

}  // namespace
