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
  int offset = 3;
  EXPECT_EQ(db_->SelectRecordPage(L"c1", rows, offset), ndb::kSqliteMisuse);
  EXPECT_TRUE(rows.empty());
  EXPECT_EQ(offset, 3);
  std::vector<ui::SessionInfo> contacts;
  EXPECT_EQ(db_->SelectContacts(contacts), ndb::kSqliteMisuse);
  EXPECT_EQ(db_->RefreshChatFlags(), ndb::kSqliteMisuse);
  EXPECT_NE(log_.Text().find("UpdateIsResend not prepared for MsgId=m1"), std::string::npos);

  // Nothing was lost: the stored rows are there for the next session.
  EXPECT_EQ(Count("SELECT count(*) FROM record WHERE isResend=0"), 1);
}

TEST_F(UserDbLifecycleTest, CloseWhileAnotherThreadWritesNeverCrashes) {
  constexpr int kCount = 2000;
  for (int n = 0; n < 10; ++n) {
    ASSERT_TRUE(db_->InsertRecord(MakeRecord(n, "1001", "c1", n)));
  }
  std::atomic<int> done{0};
  int succeeded = 0;
  int failed = 0;
  std::thread writer([&] {
    for (int n = 0; n < kCount; ++n) {
      if (db_->UpdateIsResend("m" + std::to_string(n % 10), n % 2 == 0)) {
        ++succeeded;
      } else {
        ++failed;
      }
      done.store(n + 1);
    }
  });
  while (done.load() < kCount / 4) {
    std::this_thread::yield();
  }
  db_->Close();
  writer.join();
  EXPECT_EQ(succeeded + failed, kCount);
  EXPECT_GE(succeeded, kCount / 4);
  EXPECT_GT(failed, 0);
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
