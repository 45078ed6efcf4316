// Contact rows and the agent's own login row in the user database.

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#define SQLITE_HAS_CODEC
#include <sqlcipher/sqlite3.h>

#include "core/db_test_util.h"
#include "core/file_size_limit_test_util.h"
#include "core/sqlite_db.h"
#include "core/user_date_db.h"
#include "framework/base/string_util.h"

namespace {

using orv_test::UserDbTest;

class UserDbContactsTest : public UserDbTest {};

TEST_F(UserDbContactsTest, OpeningCreatesTheSevenSchemaObjectsAndReopeningKeepsRows) {
  EXPECT_EQ(Count("SELECT count(*) FROM sqlite_master WHERE name IN ('logindata','logindatauidindex','ContactInfo',"
                  "'record','keywords','autoreply','todo')"),
            7);
  ASSERT_TRUE(db_->InsertContact(MakeContact(L"c1")));
  db_.reset();
  ui::UserDateDB reopened(file_, orv_test::kUserDbKey);
  reopened.SetAgentId(orv_test::kAgentId);
  std::vector<ui::SessionInfo> contacts;
  ASSERT_EQ(reopened.SelectContacts(contacts), 0);
  EXPECT_EQ(contacts.size(), 1u);
}

TEST_F(UserDbContactsTest, ContactRoundTripsAndBelongsToItsAgent) {
  ui::SessionInfo session = MakeContact(L"c1");
  session.remark = L"张三 \"VIP\" 😀";
  session.IsAllChat = true;
  session.IsTop = true;
  session.IsChat = true;
  session.IsSilence = true;
  session.IsReceive = false;
  session.IsBlack = true;
  session.Role = -1;
  session.isTwoWay = 3;
  ASSERT_TRUE(db_->InsertContact(session));

  // A contact row of another agent stays invisible.
  db_->SetAgentId(L"2002");
  ASSERT_TRUE(db_->InsertContact(MakeContact(L"c2")));
  db_->SetAgentId(orv_test::kAgentId);

  std::vector<ui::SessionInfo> contacts = {MakeContact(L"stale")};
  ASSERT_EQ(db_->SelectContacts(contacts), 0);
  ASSERT_EQ(contacts.size(), 1u);
  const ui::SessionInfo& read = contacts[0];
  EXPECT_EQ(read.Id, L"c1");
  EXPECT_EQ(read.remark, session.remark);
  EXPECT_EQ(read.headPath, session.headPath);
  EXPECT_TRUE(read.IsAllChat);
  EXPECT_TRUE(read.IsTop);
  EXPECT_TRUE(read.IsChat);
  EXPECT_TRUE(read.IsSilence);
  EXPECT_FALSE(read.IsReceive);
  EXPECT_TRUE(read.IsBlack);
  EXPECT_EQ(read.Role, -1);
  EXPECT_EQ(read.isTwoWay, 3);

  db_->SetAgentId(L"3003");
  ASSERT_EQ(db_->SelectContacts(contacts), 0);
  EXPECT_TRUE(contacts.empty());
}

TEST_F(UserDbContactsTest, SecondInsertOfAContactIsRefusedAndKeepsTheRow) {
  ASSERT_TRUE(db_->InsertContact(MakeContact(L"c1")));
  ui::SessionInfo again = MakeContact(L"c1");
  again.remark = L"changed";
  EXPECT_FALSE(db_->InsertContact(again));
  EXPECT_EQ(db_->InsertContactFromHistory(again), ndb::kSqliteConstraint);
  EXPECT_EQ(db_->InsertContactFromHistory(MakeContact(L"c2")), 0);
  std::vector<ui::SessionInfo> contacts;
  ASSERT_EQ(db_->SelectContacts(contacts), 0);
  ASSERT_EQ(contacts.size(), 2u);
  for (const auto& contact : contacts) {
    EXPECT_NE(contact.remark, L"changed");
  }
}

// The same insert, told apart: a contact stored already is no fault, one
// the store refused (a full disk) has to wait for it.
TEST_F(UserDbContactsTest, TryInsertContactTellsAStoredContactFromARefusedOne) {
  EXPECT_EQ(db_->TryInsertContact(MakeContact(L"c1")), ui::RecordInsert::kInserted);
  EXPECT_EQ(db_->TryInsertContact(MakeContact(L"c1")), ui::RecordInsert::kDuplicate);
  orv_test::FileSizeLimit full(1);
  ASSERT_TRUE(full.active());
  const ui::RecordInsert refused = db_->TryInsertContact(MakeContact(L"c2"));
  full.Release();
  EXPECT_EQ(refused, ui::RecordInsert::kFailed);
  EXPECT_EQ(db_->TryInsertContact(MakeContact(L"c2")), ui::RecordInsert::kInserted);
  EXPECT_EQ(Count("SELECT count(*) FROM ContactInfo"), 2);
}

TEST_F(UserDbContactsTest, UpdateContactSetsOnlyFlagColumnsOfOneRow) {
  ASSERT_TRUE(db_->InsertContact(MakeContact(L"c1")));
  ASSERT_TRUE(db_->InsertContact(MakeContact(L"c2")));
  const struct {
    const wchar_t* column;
    int value;
    int result;
    const char* check;  // count query that must give 1 afterwards, or null
  } cases[] = {
      {L"IsChat", 1, 0, "SELECT count(*) FROM ContactInfo WHERE Id='c1' AND IsChat=1"},
      {L"isTwoWay", 0, 0, "SELECT count(*) FROM ContactInfo WHERE Id='c1' AND isTwoWay=0"},
      {L"istop", 1, 0, "SELECT count(*) FROM ContactInfo WHERE Id='c1' AND IsTop=1"},
      {L"Role", 7, 0, "SELECT count(*) FROM ContactInfo WHERE Id='c1' AND Role=7"},
      {L"Remarks", 1, ndb::kSqliteError, nullptr},
      {L"OwnerId", 1, ndb::kSqliteError, nullptr},
      {L"IsChat = 1, Remarks", 1, ndb::kSqliteError, nullptr},
      {L"IsChat=1 WHERE 1=1; DROP TABLE record; --", 1, ndb::kSqliteError, nullptr},
      {L"", 1, ndb::kSqliteError, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.check ? c.check : "refused"));
    EXPECT_EQ(db_->UpdateContact(L"c1", c.column, c.value), c.result);
    if (c.check != nullptr) {
      EXPECT_EQ(Count(c.check), 1);
    }
  }
  // The other contact and the rest of the row are untouched.
  EXPECT_EQ(Count("SELECT count(*) FROM ContactInfo WHERE Id='c2' AND IsChat=0 AND isTwoWay=1 AND IsTop=0 AND "
                  "Role=2"),
            1);
  EXPECT_EQ(Count("SELECT count(*) FROM ContactInfo WHERE Id='c1' AND Remarks='remark c1' AND OwnerId='1001'"), 1);
  EXPECT_EQ(Count("SELECT count(*) FROM sqlite_master WHERE name='record'"), 1);
}

TEST_F(UserDbContactsTest, UpdateContactOfAnotherAgentsRowChangesNothing) {
  ASSERT_TRUE(db_->InsertContact(MakeContact(L"c1")));
  db_->SetAgentId(L"2002");
  EXPECT_EQ(db_->UpdateContact(L"c1", L"IsChat", 1), 0);
  EXPECT_EQ(Count("SELECT IsChat FROM ContactInfo WHERE Id='c1'"), 0);
}

TEST_F(UserDbContactsTest, GetIsTwoWayTellsAMissingRowFromAStoredZero) {
  ui::SessionInfo zero = MakeContact(L"c0");
  zero.isTwoWay = 0;
  ASSERT_TRUE(db_->InsertContact(zero));
  int value = -5;
  EXPECT_EQ(db_->GetIsTwoWay(L"c0", value), 0);
  EXPECT_EQ(value, 0);
  value = -5;
  EXPECT_EQ(db_->GetIsTwoWay(L"missing", value), ndb::kSqliteDone);
  EXPECT_EQ(value, -5);
}

TEST_F(UserDbContactsTest, RefreshChatFlagsMarksTodaysAssignedChats) {
  const std::int64_t now_ms = static_cast<std::int64_t>(std::time(nullptr)) * 1000;
  const std::int64_t day_ms = 24LL * 3600 * 1000;
  const struct {
    const wchar_t* id;
    int two_way;
    bool starts_chat;
    std::int64_t last_record_ms;  // 0: no record
    int expected;
  } cases[] = {
      {L"today", 1, false, now_ms, 1},
      {L"yesterday", 1, true, now_ms - day_ms, 0},
      {L"a year ago", 1, true, now_ms - 365 * day_ms, 0},
      {L"transferred", 0, true, now_ms, 0},
      {L"no records", 1, true, 0, 0},
  };
  int number = 0;
  for (const auto& c : cases) {
    ui::SessionInfo session = MakeContact(c.id);
    session.isTwoWay = c.two_way;
    session.IsChat = c.starts_chat;
    ASSERT_TRUE(db_->InsertContact(session));
    if (c.last_record_ms != 0) {
      const std::string id = nbase::UTF16ToUTF8(c.id);
      ASSERT_TRUE(db_->InsertRecord(MakeRecord(++number, id, "1001", c.last_record_ms)));
    }
  }
  // The agent's own entry is left as it is.
  ui::SessionInfo self = MakeContact(orv_test::kAgentId);
  self.isTwoWay = 3;
  self.IsChat = true;
  ASSERT_TRUE(db_->InsertContact(self));

  ASSERT_EQ(db_->RefreshChatFlags(), 0);
  std::vector<ui::SessionInfo> contacts;
  ASSERT_EQ(db_->SelectContacts(contacts), 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(nbase::UTF16ToUTF8(c.id));
    bool found = false;
    for (const auto& contact : contacts) {
      if (contact.Id == c.id) {
        found = true;
        EXPECT_EQ(contact.IsChat ? 1 : 0, c.expected);
      }
    }
    EXPECT_TRUE(found);
  }
  EXPECT_EQ(Count("SELECT IsChat FROM ContactInfo WHERE Id='1001'"), 1);
}

// The flags as the former statement joined them: each contact with every
// record it sent or received, whoever the other side, read on a connection
// of its own. 1 for a contact assigned to the agent whose newest record is
// of today.
std::map<std::string, int> FormerChatFlags(const std::filesystem::path& file) {
  ndb::SQLiteDB db;
  EXPECT_TRUE(db.Open(file.string(), orv_test::kUserDbKey));
  ndb::SQLiteStatement stmt(db,
                            "SELECT c.Id, MAX(r.timeStamp) as lastTime, c.isTwoWay FROM ContactInfo c LEFT JOIN "
                            "record r ON (c.Id = r.fromId OR c.Id = r.destId) WHERE c.Id != ? GROUP BY c.Id, "
                            "c.isTwoWay");
  stmt.BindText(1, "1001");
  std::map<std::string, int> flags;
  const std::time_t now = std::time(nullptr);
  std::tm today{};
  localtime_r(&now, &today);
  while (stmt.Step() == ndb::kSqliteRow) {
    const std::time_t last = static_cast<std::time_t>(stmt.ColumnInt64(1) / 1000);
    std::tm day{};
    localtime_r(&last, &day);
    const bool same_day =
        day.tm_year == today.tm_year && day.tm_mon == today.tm_mon && day.tm_mday == today.tm_mday;
    flags[stmt.ColumnText(0)] = stmt.ColumnInt(2) == 1 && stmt.ColumnInt64(1) != 0 && same_day ? 1 : 0;
  }
  return flags;
}

// The day's flags come from the newest record each contact sent or
// received, found without reading the chats: the same flags as the former
// join gave, for contacts on either side of their records, with ids that
// sort next to the agent's and to each other, beside records of other
// agents and of strangers.
TEST_F(UserDbContactsTest, RefreshChatFlagsGiveTheFlagsOfTheFormerJoin) {
  const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr)) * 1000;
  const std::int64_t day = 24LL * 3600 * 1000;
  // 'C' the contact, 'A' the agent (1001), 'B' another agent, 'S' a stranger.
  struct Record {
    char from;
    char dest;
    std::int64_t stamp;
  };
  const struct {
    const char* id;
    int two_way;
    std::vector<Record> records;
    int expected;
  } cases[] = {
      {"100", 1, {}, 0},                                             // no records
      {"1000", 1, {{'C', 'A', now}}, 1},                             // received today only
      {"10010", 1, {{'A', 'C', now}}, 1},                            // sent today only
      {"1001a", 1, {{'C', 'A', now - day}, {'A', 'C', now}}, 1},     // sent today, received yesterday
      {"1002", 1, {{'A', 'C', now - day}, {'C', 'A', now}}, 1},      // received today, sent yesterday
      {"2", 1, {{'A', 'C', now - day}, {'C', 'A', now - 2 * day}}, 0},  // both before today
      {"2002a", 0, {{'C', 'A', now}}, 0},                            // handed over
      {"20020", 3, {{'A', 'C', now}}, 0},                            // not assigned
      {"3", 1, {{'C', 'B', now}, {'C', 'A', now - day}}, 1},         // today with another agent only
      {"30000", 1, {{'B', 'C', now}, {'A', 'C', now - day}}, 1},     // another agent wrote today
      {"30002", 1, {{'C', 'C', now}}, 1},                            // a note to itself
      {"c", 1, {{'C', 'A', 0}}, 0},                                  // stamped 0
      {"d", 1, {{'C', 'A', now + day}, {'A', 'C', now}}, 0},         // the newest is tomorrow's
  };
  for (const auto& c : cases) {
    ui::SessionInfo session = MakeContact(nbase::UTF8ToUTF16(c.id));
    session.isTwoWay = c.two_way;
    session.IsChat = c.expected == 0;  // each flag must change
    ASSERT_TRUE(db_->InsertContact(session));
  }
  ui::SessionInfo self = MakeContact(orv_test::kAgentId);
  self.isTwoWay = 3;
  self.IsChat = true;
  ASSERT_TRUE(db_->InsertContact(self));

  auto stored = [this] {
    std::vector<ui::SessionInfo> contacts;
    EXPECT_EQ(db_->SelectContacts(contacts), 0);
    std::map<std::string, int> flags;
    for (const auto& contact : contacts) {
      if (contact.Id != orv_test::kAgentId) flags[nbase::UTF16ToUTF8(contact.Id)] = contact.IsChat ? 1 : 0;
    }
    return flags;
  };
  auto told = [](const std::vector<ui::ChatFlag>& flags) {
    std::map<std::string, int> told_flags;
    for (const auto& flag : flags) told_flags[flag.id] = flag.isChat ? 1 : 0;
    return told_flags;
  };

  // A store without records: no chat of today.
  std::vector<ui::ChatFlag> flags;
  ASSERT_EQ(db_->RefreshChatFlags(&flags), 0);
  EXPECT_EQ(stored(), FormerChatFlags(file_));
  for (const auto& [id, flag] : stored()) EXPECT_EQ(flag, 0) << id;
  EXPECT_EQ(told(flags), stored());

  int number = 0;
  auto party = [](char who, const char* contact) -> std::string {
    switch (who) {
      case 'C': return contact;
      case 'A': return "1001";
      case 'B': return "2002";
      default: return "30001";
    }
  };
  for (const auto& c : cases) {
    for (const Record& r : c.records) {
      ASSERT_TRUE(db_->InsertRecord(MakeRecord(++number, party(r.from, c.id), party(r.dest, c.id), r.stamp)));
    }
  }
  ASSERT_TRUE(db_->InsertRecord(MakeRecord(++number, "30001", "1001", now)));
  ASSERT_TRUE(db_->InsertRecord(MakeRecord(++number, "1001", "30001", now)));

  ASSERT_EQ(db_->RefreshChatFlags(&flags), 0);
  const std::map<std::string, int> now_stored = stored();
  EXPECT_EQ(now_stored, FormerChatFlags(file_));
  EXPECT_EQ(told(flags), now_stored);
  for (const auto& c : cases) EXPECT_EQ(now_stored.at(c.id), c.expected) << c.id;
  // The agent's own entry is left as it is.
  EXPECT_EQ(Count("SELECT IsChat FROM ContactInfo WHERE Id='1001'"), 1);
}

// A chat whose records are stored without a contact row (a fault of an
// earlier version left it so) gets its row with the day's flags: named as
// the customer last wrote to the agent, assigned, listed, a chat of today
// by the same rule. Records that never involved the agent, the agent's own
// notes, and chats that have their rows make none.
TEST_F(UserDbContactsTest, RefreshChatFlagsGiveARowToEveryChatStoredWithoutOne) {
  const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr)) * 1000;
  const std::int64_t day = 24LL * 3600 * 1000;
  ui::SessionInfo kept = MakeContact(L"c1");
  kept.remark = L"kept";
  ASSERT_TRUE(db_->InsertContact(kept));
  const struct {
    const char* from;
    const char* dest;
    std::int64_t stamp;
    const char* name;
  } records[] = {
      {"c1", "1001", now, "c1 renamed"},        // has its row
      {"c2", "1001", now - day, "小二"},        // wrote yesterday
      {"c2", "1001", now - 2 * day, "二"},      // under an older name
      {"1001", "c2", now - 3 * day, "agent"},   // answered
      {"1001", "c3", now, "agent"},             // only the agent wrote, today
      {"c4", "2002", now, "小四"},              // with another agent only
      {"1001", "1001", now, "agent"},           // the agent's note to itself
  };
  int number = 0;
  for (const auto& r : records) {
    ui::RecordRow row = MakeRecord(++number, r.from, r.dest, r.stamp);
    row.fromName = r.name;
    ASSERT_TRUE(db_->InsertRecord(row));
  }
  std::vector<ui::ChatFlag> flags;
  std::vector<ui::SessionInfo> restored = {MakeContact(L"stale")};
  ASSERT_EQ(db_->RefreshChatFlags(&flags, &restored), 0);
  ASSERT_EQ(restored.size(), 2u);
  std::vector<ui::SessionInfo> stored;
  ASSERT_EQ(db_->SelectContacts(stored), 0);
  auto find = [](const std::vector<ui::SessionInfo>& sessions, const wchar_t* id) -> const ui::SessionInfo* {
    for (const ui::SessionInfo& session : sessions) {
      if (session.Id == id) return &session;
    }
    return nullptr;
  };
  const struct {
    const wchar_t* id;
    const wchar_t* name;
    bool chat;
  } expected[] = {{L"c2", L"小二", false}, {L"c3", L"c3", true}};
  for (const auto& e : expected) {
    SCOPED_TRACE(nbase::UTF16ToUTF8(e.id));
    const ui::SessionInfo* given = find(restored, e.id);
    ASSERT_NE(given, nullptr);
    EXPECT_EQ(given->nickname, e.name);
    for (const ui::SessionInfo* session : {given, find(stored, e.id)}) {
      ASSERT_NE(session, nullptr);
      EXPECT_EQ(session->remark, e.name);
      EXPECT_TRUE(session->IsAllChat);
      EXPECT_EQ(session->isTwoWay, 1);
      EXPECT_EQ(session->IsChat, e.chat);
    }
  }
  EXPECT_EQ(stored.size(), 3u) << "c1 kept as it was, c4 got none";
  EXPECT_EQ(Count("SELECT count(*) FROM ContactInfo WHERE Id='c1' AND Remarks='kept'"), 1);
  EXPECT_EQ(flags.size(), 3u);

  // Given once: the next start finds them.
  ASSERT_EQ(db_->RefreshChatFlags(&flags, &restored), 0);
  EXPECT_TRUE(restored.empty());
}

// However many records the chats hold, the newest ones are found by
// searches of the chat index, never by reading a chat or sorting it; the
// same holds for a session's newest record at start. Each statement's work
// is counted by the library's own machine, which reads a row in a handful
// of steps: it must not grow with the chats.
TEST_F(UserDbContactsTest, NewestRecordsAreSearchedNotRead) {
  constexpr int kChats = 6;
  constexpr int kRecordsPerChat = 1000;
  // Far below one chat's records, far above a search of the index.
  constexpr int kStepLimit = kRecordsPerChat / 5;
  const std::string agent = nbase::UTF16ToUTF8(orv_test::kAgentId);
  std::vector<ui::RecordRow> rows;
  int number = 0;
  for (int chat = 1; chat <= kChats; ++chat) {
    const std::string customer = "c" + std::to_string(chat);
    for (int i = 0; i < kRecordsPerChat; ++i) {
      const bool received = i % 2 == 0;
      rows.push_back(MakeRecord(++number, received ? customer : agent, received ? agent : customer,
                                1765000000000 + i * 1000));
    }
  }
  for (const ui::RecordInsert& told : db_->InsertRecords(rows)) ASSERT_EQ(told, ui::RecordInsert::kInserted);
  db_->Close();

  ndb::SQLiteDB file;
  ASSERT_TRUE(file.Open(file_.string(), orv_test::kUserDbKey));
  const std::vector<std::string> walk = ui::UserDateDB::NewestRecordWalkSql();
  ASSERT_EQ(walk.size(), 4u);
  // Each bound to find a row in the middle of the chats.
  const struct {
    std::string sql;
    std::vector<std::string> binds;
  } cases[] = {
      {walk[0], {}},                                     // the top pair
      {walk[1], {agent, "c3"}},                          // the pair below, same sender
      {walk[2], {"c3"}},                                 // the pair below, next sender
      {walk[3], {"c3", agent}},                          // the name a chat without its row gets
      {ui::UserDateDB::LastRecordSql(), {"c3", agent}},  // a session's newest record
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(file.handle(), c.sql.c_str(), -1, &stmt, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_bind_parameter_count(stmt), static_cast<int>(c.binds.size()));
    for (std::size_t i = 0; i < c.binds.size(); ++i) {
      sqlite3_bind_text(stmt, static_cast<int>(i + 1), c.binds[i].c_str(), -1, SQLITE_TRANSIENT);
    }
    int found = 0;
    int result = SQLITE_ROW;
    while ((result = sqlite3_step(stmt)) == SQLITE_ROW) ++found;
    EXPECT_EQ(result, SQLITE_DONE);
    EXPECT_EQ(found, 1);
    EXPECT_LT(sqlite3_stmt_status(stmt, SQLITE_STMTSTATUS_VM_STEP, 0), kStepLimit);
    EXPECT_EQ(sqlite3_stmt_status(stmt, SQLITE_STMTSTATUS_SORT, 0), 0);
    sqlite3_finalize(stmt);
  }
}

// The flags go into the store together or not at all: when one of them
// cannot be written, every contact keeps the flag it had and none is told.
TEST_F(UserDbContactsTest, ChatFlagsAreStoredTogetherOrNotAtAll) {
  const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr)) * 1000;
  int number = 0;
  for (const wchar_t* id : {L"c1", L"c2", L"c3"}) {
    ui::SessionInfo session = MakeContact(id);
    session.isTwoWay = 1;
    ASSERT_TRUE(db_->InsertContact(session));
    ASSERT_TRUE(db_->InsertRecord(MakeRecord(++number, nbase::UTF16ToUTF8(id), "1001", now)));
  }
  {
    ndb::SQLiteDB other;
    ASSERT_TRUE(other.Open(file_.string(), orv_test::kUserDbKey));
    ASSERT_EQ(other.Exec("CREATE TRIGGER refuse_c2 BEFORE UPDATE ON ContactInfo WHEN NEW.Id = 'c2' "
                         "BEGIN SELECT RAISE(ROLLBACK, 'refused'); END"),
              ndb::kSqliteOk);
  }
  std::vector<ui::ChatFlag> flags = {{"stale", true}};
  EXPECT_NE(db_->RefreshChatFlags(&flags), 0);
  EXPECT_TRUE(flags.empty());
  EXPECT_EQ(Count("SELECT count(*) FROM ContactInfo WHERE IsChat=0"), 3);
}

TEST_F(UserDbContactsTest, AgentsOwnLoginRowIsKept) {
  ui::LoginData row;
  row.uid = "1001";
  row.name = "agent";
  row.username = "agent01";
  row.password = "0123456789abcdef0123456789abcdef";
  row.timeStamp = 5;
  ASSERT_TRUE(db_->InsertLoginData(row));
  row.timeStamp = 6;
  ASSERT_TRUE(db_->InsertLoginData(row));
  EXPECT_EQ(Count("SELECT timeStamp FROM logindata WHERE uid='1001'"), 6);
  EXPECT_EQ(Count("SELECT count(*) FROM logindata"), 1);
}

}  // namespace
