// Storing chat records told apart: stored, stored already, or failed; and
// many records of a history in one transaction; a write batch over many
// single writes.

#include <gtest/gtest.h>

#include "core/db_test_util.h"
#include "core/user_date_db.h"

namespace {

using orv_test::UserDbTest;
using ui::RecordInsert;

class UserDbHistoryTest : public UserDbTest {};

TEST_F(UserDbHistoryTest, DuplicateIsToldApartFromFailure) {
  ui::RecordRow row = MakeRecord(1, "c1", "1001", 1000);
  EXPECT_FALSE(db_->HasRecord("m1"));
  EXPECT_EQ(db_->TryInsertRecord(row), RecordInsert::kInserted);
  EXPECT_TRUE(db_->HasRecord("m1"));
  row.content = "second copy";
  EXPECT_EQ(db_->TryInsertRecord(row), RecordInsert::kDuplicate);
  EXPECT_FALSE(db_->InsertRecord(row));
  std::string content;
  ASSERT_TRUE(db_->GetrecordContentByMsgID("m1", content));
  EXPECT_NE(content, "second copy");

  db_->Close();
  EXPECT_EQ(db_->TryInsertRecord(MakeRecord(2, "c1", "1001", 2000)), RecordInsert::kFailed);
  // A record that is there cannot be told from a closed file's answer.
  EXPECT_EQ(db_->TryInsertRecord(row), RecordInsert::kFailed);
  EXPECT_FALSE(db_->HasRecord("m1"));
}

TEST_F(UserDbHistoryTest, HistoryIsStoredInOrderWithDuplicatesTold) {
  ASSERT_TRUE(db_->InsertRecord(MakeRecord(3, "c1", "1001", 3000)));
  std::vector<ui::RecordRow> rows;
  for (int n : {1, 2, 3, 4, 2, 5}) rows.push_back(MakeRecord(n, "c1", "1001", 1000LL * n));
  const std::vector<RecordInsert> outcomes = db_->InsertRecords(rows);
  const std::vector<RecordInsert> expected = {RecordInsert::kInserted, RecordInsert::kInserted,
                                              RecordInsert::kDuplicate, RecordInsert::kInserted,
                                              RecordInsert::kDuplicate, RecordInsert::kInserted};
  EXPECT_EQ(outcomes, expected);
  EXPECT_EQ(Count("SELECT count(*) FROM record"), 5);
  // The same history again stores nothing more.
  EXPECT_EQ(db_->InsertRecords(rows), std::vector<RecordInsert>(6, RecordInsert::kDuplicate));
  EXPECT_EQ(Count("SELECT count(*) FROM record"), 5);
  // The connection is left outside any transaction: a later single insert
  // is kept once the database is closed and opened again.
  ASSERT_TRUE(db_->InsertRecord(MakeRecord(9, "c1", "1001", 9000)));
  db_->Close();
  EXPECT_EQ(Count("SELECT count(*) FROM record"), 6);
}

TEST_F(UserDbHistoryTest, HistoryOnAClosedFileFailsWhole) {
  db_->Close();
  std::vector<ui::RecordRow> rows = {MakeRecord(1, "c1", "1001", 1), MakeRecord(2, "c1", "1001", 2)};
  EXPECT_EQ(db_->InsertRecords(rows), std::vector<RecordInsert>(2, RecordInsert::kFailed));
  EXPECT_TRUE(db_->InsertRecords({}).empty());
}

TEST_F(UserDbHistoryTest, AWriteBatchIsKeptWholeOnceCommittedOrClosed) {
  ASSERT_TRUE(db_->BeginWriteBatch());
  EXPECT_FALSE(db_->BeginWriteBatch());
  EXPECT_EQ(db_->TryInsertRecord(MakeRecord(1, "c1", "1001", 1000)), RecordInsert::kInserted);
  // The batch's own connection sees its rows, so a duplicate is still told.
  EXPECT_TRUE(db_->HasRecord("m1"));
  EXPECT_EQ(db_->TryInsertRecord(MakeRecord(1, "c1", "1001", 1000)), RecordInsert::kDuplicate);
  // A history stored meanwhile joins the batch whole.
  const std::vector<ui::RecordRow> history = {MakeRecord(2, "c1", "1001", 2000), MakeRecord(1, "c1", "1001", 1000)};
  EXPECT_EQ(db_->InsertRecords(history),
            (std::vector<RecordInsert>{RecordInsert::kInserted, RecordInsert::kDuplicate}));
  EXPECT_EQ(Count("SELECT count(*) FROM record"), 0);
  EXPECT_TRUE(db_->EndWriteBatch());
  EXPECT_FALSE(db_->EndWriteBatch());
  EXPECT_EQ(Count("SELECT count(*) FROM record"), 2);

  // Closing with a batch open keeps what it holds.
  ASSERT_TRUE(db_->BeginWriteBatch());
  ASSERT_TRUE(db_->InsertRecord(MakeRecord(3, "c1", "1001", 3000)));
  db_->Close();
  EXPECT_EQ(Count("SELECT count(*) FROM record"), 3);
  EXPECT_FALSE(db_->BeginWriteBatch());
}

}  // namespace
