// Two objects on one user database, writes from two threads, and closing
// while writes still come in.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/db_test_util.h"
#include "core/sqlite_db.h"
#include "core/user_date_db.h"

namespace {

using orv_test::UserDbTest;

class UserDbLifecycleTest : public UserDbTest {};

// The acknowledgement thread marks resend flags through the session's
// object while the user-interface thread stores new records through the
// process-wide one.
TEST_F(UserDbLifecycleTest, ResendMarksAndInsertsFromTwoThreadsAllLand) {
  constexpr int kCount = 3000;
  for (int n = 0; n < kCount; ++n) {
    ASSERT_TRUE(db_->InsertRecord(MakeRecord(n, "1001", "c1", n)));
  }
  ui::UserDateDB other(file_, orv_test::kUserDbKey);
  int mark_failures = 0;
  std::thread ack_thread([&] {
    for (int n = 0; n < kCount; ++n) {
      if (!db_->UpdateIsResend("m" + std::to_string(n), true)) {
        ++mark_failures;
      }
    }
  });
  int insert_failures = 0;
  for (int n = kCount; n < 2 * kCount; ++n) {
    if (!other.InsertRecord(MakeRecord(n, "c1", "1001", n))) {
      ++insert_failures;
    }
  }
  ack_thread.join();
  EXPECT_EQ(mark_failures, 0);
  EXPECT_EQ(insert_failures, 0);
  EXPECT_EQ(Count("SELECT count(*) FROM record"), 2 * kCount);
  EXPECT_EQ(Count("SELECT count(*) FROM record WHERE isResend=1"), kCount);
  EXPECT_EQ(log_.Text().find("UpdateIsResend"), std::string::npos) << log_.Text();
}

TEST_F(UserDbLifecycleTest, StatementsAfterCloseFailCleanly) {
  ASSERT_TRUE(db_->InsertRecord(MakeRecord(1, "c1", "1001", 1)));
  ASSERT_TRUE(db_->InsertContact(MakeContact(L"c1")));
  ui::UserDateDB sharing(file_, orv_test::kUserDbKey);
  db_->Close();

  EXPECT_FALSE(db_->UpdateIsResend("m1", true));
  EXPECT_FALSE(sharing.UpdateIsResend("m1", true)) << "the file is closed for every object on it";
  EXPECT_FALSE(db_->InsertRecord(MakeRecord(2, "c1", "1001", 2)));
  EXPECT_FALSE(db_->UpdateIsRead(1, L"m1"));
  EXPECT_FALSE(db_->GetRecordByMsgId(L"m1"));
  EXPECT_FALSE(db_->InsertToDo({1, L"c1", L"x"}));
  std::vector<ui::RecordRow> rows;
  ui::RecordPageKey key;
  key.timeStamp = 3;
  key.rowid = 4;
  EXPECT_EQ(db_->SelectRecordPage(L"c1", rows, key), ndb::kSqliteMisuse);
  EXPECT_TRUE(rows.empty());
  EXPECT_EQ(key.timeStamp, 3);
  EXPECT_EQ(key.rowid, 4);
  std::vector<ui::SessionInfo> contacts;
  EXPECT_EQ(db_->SelectContacts(contacts), ndb::kSqliteMisuse);
  EXPECT_EQ(db_->RefreshChatFlags(), ndb::kSqliteMisuse);
  EXPECT_NE(log_.Text().find("UpdateIsResend not prepared for MsgId=m1"), std::string::npos);

  // Nothing was lost: the stored rows are there for the next session.
  EXPECT_EQ(Count("SELECT count(*) FROM record WHERE isResend=0"), 1);
}

// The writer runs before, across and after the close: it tells the main
// thread when its first write has landed, and stops only after a write it
// began once the close had ended.
TEST_F(UserDbLifecycleTest, CloseWhileAnotherThreadWritesNeverCrashes) {
  for (int n = 0; n < 10; ++n) {
    ASSERT_TRUE(db_->InsertRecord(MakeRecord(n, "1001", "c1", n)));
  }
  std::atomic<bool> first_written{false};
  std::atomic<bool> closed{false};
  int succeeded = 0;
  int failed = 0;
  bool write_after_close_failed = false;
  std::thread writer([&] {
    for (int n = 0;; ++n) {
      const bool after_close = closed.load();
      const bool ok = db_->UpdateIsResend("m" + std::to_string(n % 10), n % 2 == 0);
      if (ok) {
        ++succeeded;
      } else {
        ++failed;
      }
      first_written.store(true);
      if (after_close) {
        write_after_close_failed = !ok;
        return;
      }
    }
  });
  while (!first_written.load()) {
    std::this_thread::yield();
  }
  db_->Close();
  closed.store(true);
  writer.join();
  EXPECT_GE(succeeded, 1);
  EXPECT_TRUE(write_after_close_failed);
  EXPECT_GE(failed, 1);
}

// The session's object goes at exit while the process-wide one stays: the
// latter keeps serving the file.
TEST_F(UserDbLifecycleTest, DestroyingOneObjectLeavesTheOtherWorking) {
  ui::UserDateDB other(file_, orv_test::kUserDbKey);
  ASSERT_TRUE(db_->InsertRecord(MakeRecord(1, "1001", "c1", 1)));
  db_.reset();
  EXPECT_TRUE(other.UpdateIsResend("m1", true));
  EXPECT_EQ(Count("SELECT isResend FROM record WHERE MsgId='m1'"), 1);
}

}  // namespace
