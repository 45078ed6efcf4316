// Searching one customer's stored chat: texts, file names and order cards,
// newest first, the typed text taken literally.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/db_test_util.h"
#include "core/sqlite_db.h"
#include "core/user_date_db.h"
#include "framework/base/sanitizer_slowdown.h"

namespace {

using orv_test::UserDbTest;

class UserDbSearchTest : public UserDbTest {
 protected:
  void Store(int n, const std::string& from, const std::string& dest, int kind, const std::string& content) {
    ui::RecordRow row = MakeRecord(n, from, dest, 1000LL * n);
    row.msgType = kind;
    row.content = content;
    ASSERT_TRUE(db_->InsertRecord(row));
  }
  std::vector<std::string> Found(const std::wstring& text, int limit = 200) {
    std::vector<ui::RecordRow> rows;
    EXPECT_EQ(db_->SearchRecords(L"c1", text, rows, limit), 0);
    std::vector<std::string> ids;
    for (const ui::RecordRow& r : rows) ids.push_back(r.MsgId);
    return ids;
  }
};

TEST_F(UserDbSearchTest, FindsTextsFileNamesAndOrderCardsOfThatChatNewestFirst) {
  Store(1, "c1", "1001", 0, "你好，有50%的折扣吗");
  Store(2, "1001", "c1", 0, "有的 a_b 规格");
  Store(3, "c1", "1001", 5, R"({"fileName":"发票_2024.pdf","fileSize":"1.00KB","filePath":"/x/发票.pdf"})");
  Store(4, "1001", "c1", 8, R"({"orderNo":"2024121200042","goodTitle":"Cotton Shirt 衬衫","orderStatus":1})");
  Store(5, "c2", "1001", 0, "你好，另一位顾客");  // another customer's chat
  Store(6, "c1", "1001", 1, R"({"fileUrl":"x/你好.png"})");  // pictures are not searched
  Store(7, "c1", "1001", 0, "path\\to 100");
  Store(8, "c1", "1001", 5, "not json 你好");
  struct Case {
    const wchar_t* text;
    std::vector<std::string> ids;
  } cases[] = {
      {L"你好", {"m1"}},
      {L"%", {"m1"}},           // literal, not "anything"
      {L"_", {"m3", "m2"}},      // literal underscore: the file name and a text
      {L"a_b", {"m2"}},
      {L"\\", {"m7"}},
      {L"发票", {"m3"}},          // the file's name, not its path
      {L"00042", {"m4"}},
      {L"cotton", {"m4"}},        // Latin letters in either case
      {L"衬衫", {"m4"}},
      {L"orderStatus", {}},       // a card's other keys are not its text
      {L"没有", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text, c.text + std::wcslen(c.text)).size());
    EXPECT_EQ(Found(c.text), c.ids);
  }
  EXPECT_EQ(Found(L"有", 1), std::vector<std::string>{"m2"});
  EXPECT_TRUE(Found(L"").empty());
}

// A search runs on a worker while the UI thread goes on storing what
// arrives: the store's writes never wait for a search to end.
TEST_F(UserDbSearchTest, AWriteGoesInWhileASearchIsInsideItsStatement) {
  for (int n = 1; n <= 50; ++n) Store(n, "c1", "1001", 0, "第 " + std::to_string(n) + " 条");
  std::mutex lock;
  std::condition_variable changed;
  bool inside = false;
  bool stored = false;
  std::vector<ui::RecordRow> rows;
  std::thread search([&] {
    db_->SearchRecords(L"c1", L"条", rows, 200, [&] {
      std::unique_lock<std::mutex> guard(lock);
      if (!inside) {
        inside = true;
        changed.notify_all();
        // Long against an insert; a search holding the store's lock makes
        // the insert wait for this to run out.
        changed.wait_for(guard, std::chrono::seconds(20), [&] { return stored; });
      }
      return false;
    });
    std::lock_guard<std::mutex> guard(lock);
    inside = false;
  });
  {
    std::unique_lock<std::mutex> guard(lock);
    ASSERT_TRUE(changed.wait_for(guard, std::chrono::seconds(60 * nbase::kSanitizerSlowdown), [&] { return inside; }));
  }
  ui::RecordRow row = MakeRecord(99, "1001", "c1", 99000);
  row.content = "新的一条";
  const bool inserted = db_->InsertRecord(row);
  bool search_still_inside = false;
  {
    std::lock_guard<std::mutex> guard(lock);
    search_still_inside = inside;
    stored = true;
  }
  changed.notify_all();
  search.join();
  EXPECT_TRUE(inserted);
  EXPECT_TRUE(search_still_inside);
  EXPECT_EQ(rows.size(), 50u);
  EXPECT_EQ(Found(L"新的"), std::vector<std::string>{"m99"});
}

TEST_F(UserDbSearchTest, ACancelledOrClosedSearchFindsNothingAndLeavesTheStoreAsItWas) {
  for (int n = 1; n <= 50; ++n) Store(n, "c1", "1001", 0, "第 " + std::to_string(n) + " 条");
  std::vector<ui::RecordRow> rows;
  EXPECT_NE(db_->SearchRecords(L"c1", L"条", rows, 200, [] { return true; }), 0);
  EXPECT_TRUE(rows.empty());
  EXPECT_EQ(Found(L"第 7 "), std::vector<std::string>{"m7"});
  // A closed store stays closed: a search neither reads it nor opens it.
  db_->Close();
  EXPECT_NE(db_->SearchRecords(L"c1", L"条", rows), 0);
  EXPECT_TRUE(rows.empty());
  EXPECT_FALSE(db_->InsertRecord(MakeRecord(60, "c1", "1001", 60000)));
}

// The client closes its store on the way out with the history window still
// searching: the search gives up rather than holding the close up until it
// has read the whole chat.
TEST_F(UserDbSearchTest, ClosingTheStoreStopsASearchUnderWay) {
  std::vector<ui::RecordRow> chat;
  for (int n = 1; n <= 500; ++n) {
    ui::RecordRow row = MakeRecord(n, "c1", "1001", 1000LL * n);
    row.content = "第 " + std::to_string(n) + " 条";
    chat.push_back(row);
  }
  db_->InsertRecords(chat);
  // Another object on the file, which sees the close as every object does.
  ui::UserDateDB other(file_, orv_test::kUserDbKey);
  std::atomic<bool> inside{false};
  std::vector<ui::RecordRow> rows;
  int result = 0;
  std::thread search([&] {
    result = db_->SearchRecords(L"c1", L"条", rows, 1000, [&] {
      if (!inside.exchange(true)) {
        // Holds the search inside its statement until the close has begun.
        std::vector<ui::SessionInfo> contacts;
        while (other.SelectContacts(contacts) == 0) std::this_thread::yield();
      }
      return false;
    });
  });
  while (!inside) std::this_thread::yield();
  std::thread closer([&] { db_->Close(); });
  closer.join();
  search.join();
  EXPECT_EQ(result, ndb::kSqliteInterrupt);
  EXPECT_TRUE(rows.empty());
}

TEST(LikeContainsPattern, EscapesWhatLikeWouldReadAsWildcards) {
  EXPECT_EQ(ui::LikeContainsPattern("50%_a\\b"), "%50\\%\\_a\\\\b%");
  EXPECT_EQ(ui::LikeContainsPattern(""), "%%");
}

}  // namespace
