// Storing chat records told apart: stored, stored already, or failed; and
// many records of a history in one transaction; a write batch over many
// single writes.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/db_test_util.h"
#include "core/file_size_limit_test_util.h"
#include "core/sqlite_db.h"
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

// The library may end a batch's transaction on its own (a full disk does,
// and so does a trigger's RAISE(ROLLBACK), which stands in for it here):
// the batch is then stored again write by write, and a write that stood
// alone meanwhile is found stored and counts as kept, not as lost.
TEST_F(UserDbHistoryTest, WritesThatStoodAloneAfterTheLibraryEndedTheBatchCountAsKept) {
  ASSERT_FALSE(db_->HasRecord("m0"));  // the file and its tables are made
  ASSERT_NO_FATAL_FAILURE(EndBatchesOnARollbackRecord());
  ASSERT_TRUE(db_->BeginWriteBatch());
  EXPECT_EQ(db_->TryInsertRecord(MakeRecord(1, "c1", "1001", 1000)), RecordInsert::kInserted);
  ui::RecordRow rollback = MakeRecord(0, "c1", "1001", 1500);
  rollback.MsgId = "rollback";
  // A constraint failure whose id is not stored is a failure, not a
  // duplicate.
  EXPECT_EQ(db_->TryInsertRecord(rollback), RecordInsert::kFailed);
  // m1 went with the transaction; these are stored on their own.
  EXPECT_EQ(db_->TryInsertRecord(MakeRecord(2, "c1", "1001", 2000)), RecordInsert::kInserted);
  EXPECT_EQ(db_->InsertRecords({MakeRecord(3, "c1", "1001", 3000), MakeRecord(4, "c1", "1001", 4000)}),
            (std::vector<RecordInsert>{RecordInsert::kInserted, RecordInsert::kInserted}));
  EXPECT_TRUE(db_->InsertContact(MakeContact(L"c1")));
  EXPECT_EQ(Count("SELECT count(*) FROM record"), 3);

  std::vector<std::string> not_kept;
  EXPECT_FALSE(db_->EndWriteBatch(&not_kept));
  EXPECT_TRUE(not_kept.empty()) << "first not kept: " << not_kept.front();
  for (const char* id : {"m1", "m2", "m3", "m4"}) EXPECT_TRUE(db_->HasRecord(id)) << id;
  EXPECT_FALSE(db_->HasRecord("rollback"));
  db_->Close();
  EXPECT_EQ(Count("SELECT count(*) FROM record"), 4);
  EXPECT_EQ(Count("SELECT count(*) FROM ContactInfo WHERE Id='c1'"), 1);
}

// The write-ahead log of the test's file emptied into the file, so that
// what comes next starts it afresh.
void EmptyWriteAheadLog(const std::filesystem::path& file) {
  ndb::SQLiteDB db;
  ASSERT_TRUE(db.Open(file.string(), orv_test::kUserDbKey));
  ASSERT_EQ(db.Exec("PRAGMA wal_checkpoint(TRUNCATE)"), ndb::kSqliteOk);
}

// A batch the disk refuses to commit is made again write by write: what
// fits is kept, a history stored in the batch again as a whole, and only
// the records that still do not fit are told as not kept.
TEST_F(UserDbHistoryTest, ABatchThatCannotBeCommittedIsStoredAgainWriteByWrite) {
  // Records whose pages are mostly their own text, so that each takes
  // about the same room in the log whatever goes with it.
  auto big = [](int n) {
    ui::RecordRow row = MakeRecord(n, "c1", "1001", 1000LL * n);
    row.content = std::string(32 * 1024, static_cast<char>('a' + n % 26));
    return row;
  };
  const std::filesystem::path log_file = file_.string() + "-wal";
  EmptyWriteAheadLog(file_);
  ASSERT_TRUE(db_->InsertRecord(big(100)));
  const std::uintmax_t one = std::filesystem::file_size(log_file);
  EmptyWriteAheadLog(file_);
  ASSERT_EQ(std::filesystem::file_size(log_file), 0u);

  ASSERT_TRUE(db_->BeginWriteBatch());
  EXPECT_EQ(db_->TryInsertRecord(big(1)), RecordInsert::kInserted);
  EXPECT_EQ(db_->InsertRecords({big(2), big(3)}),
            (std::vector<RecordInsert>{RecordInsert::kInserted, RecordInsert::kInserted}));
  EXPECT_EQ(db_->TryInsertRecord(big(4)), RecordInsert::kInserted);
  // A small one, marked read (a big one's mark writes all its text again).
  EXPECT_EQ(db_->TryInsertRecord(MakeRecord(5, "c1", "1001", 5000)), RecordInsert::kInserted);
  EXPECT_TRUE(db_->UpdateIsRead(1, L"m5"));
  EXPECT_TRUE(db_->UpdateIsResend("m5", true));
  EXPECT_TRUE(db_->InsertContact(MakeContact(L"c1")));
  std::vector<std::string> not_kept;
  {
    // Room for two big records and a little: not for the batch, nor for m1
    // with the history, while m2 alone would fit beside m1.
    orv_test::FileSizeLimit limit(one * 5 / 2);
    ASSERT_TRUE(limit.active());
    const bool committed = db_->EndWriteBatch(&not_kept);
    limit.Release();
    EXPECT_FALSE(committed);
  }
  EXPECT_EQ(not_kept, (std::vector<std::string>{"m2", "m3"}));
  for (const char* id : {"m1", "m4", "m5"}) EXPECT_TRUE(db_->HasRecord(id)) << id;
  for (const char* id : {"m2", "m3"}) EXPECT_FALSE(db_->HasRecord(id)) << id;
  EXPECT_EQ(Count("SELECT isRead + 2 * isResend FROM record WHERE MsgId='m5'"), 3) << "marks are made again too";
  EXPECT_EQ(Count("SELECT count(*) FROM ContactInfo WHERE Id='c1'"), 1) << "and contacts";
  // The file takes writes again once the disk does.
  EXPECT_EQ(db_->InsertRecords({big(2), big(3)}),
            (std::vector<RecordInsert>{RecordInsert::kInserted, RecordInsert::kInserted}));
  db_->Close();
  EXPECT_EQ(Count("SELECT count(*) FROM record"), 6);
}

}  // namespace
