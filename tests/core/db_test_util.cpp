/*
 * Implements the helpers the database tests share: a private temporary folder, a log redirected
 * into it, whole-file reads, one-shot integer queries on their own connection, and the
 * user-database fixture with its sample rows. In UserDbTest the members are built in declaration
 * order, so folder_ exists before log_ writes into it and file_ names a path inside it. db_ is
 * destroyed first and folder_ last, so the folder is removed only after the database and the log
 * capture have let go of their files.
 */
#include "core/db_test_util.h"

#include <fstream>
#include <random>
#include <sstream>

#include "core/sqlite_db.h"
#include "framework/base/logger.h"

namespace orv_test {

TempFolder::TempFolder() {
  std::random_device random;
  // The folder name ends in one draw from std::random_device, so tests running side by side get
  // separate folders unless two draws repeat.
  path_ = std::filesystem::temp_directory_path() / ("orv_db_test_" + std::to_string(random()));
  std::filesystem::create_directories(path_);
}

TempFolder::~TempFolder() {
  // The error_code overload keeps a failed removal from throwing out of a destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

LogCapture::LogCapture(const std::filesystem::path& folder) : file_(folder / "test.log") {
  nbase::Logger::Instance().SetLogFile(file_);
}

LogCapture::~LogCapture() { nbase::Logger::Instance().SetLogFile({}); }

std::string LogCapture::Text() const { return ReadWholeFile(file_); }

// Reads in binary mode, so the bytes come back unchanged; a file that cannot be opened yields an
// empty string.
std::string ReadWholeFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Failing to open and getting no row both give -1, so a wrong key reads as -1, and so would a
// query whose real answer is -1.
std::int64_t QueryInt(const std::filesystem::path& file, const std::string& key, const std::string& sql) {
  ndb::SQLiteDB db;
  if (!db.Open(file.string(), key)) {
    return -1;
  }
  ndb::SQLiteStatement stmt(db, sql);
  if (stmt.Step() != ndb::kSqliteRow) {
    return -1;
  }
  return stmt.ColumnInt64(0);
}

UserDbTest::UserDbTest() : db_(std::make_unique<ui::UserDateDB>(file_, kUserDbKey)) {
  // The agent id is set before any test body runs.
  db_->SetAgentId(kAgentId);
}

ui::RecordRow UserDbTest::MakeRecord(int number, const std::string& from, const std::string& dest,
                                     std::int64_t time_stamp) {
  ui::RecordRow row;
  row.fromId = from;
  row.fromName = "name" + from;
  row.remake = "";
  row.destId = dest;
  row.MsgId = "m" + std::to_string(number);
  row.content = "content " + std::to_string(number);
  row.Date = "26-12-12";
  row.Time = "10:00";
  row.timeStamp = time_stamp;
  row.msgType = 0;
  return row;
}

void UserDbTest::EndBatchesOnARollbackRecord() const {
  ndb::SQLiteDB other;
  ASSERT_TRUE(other.Open(file_.string(), kUserDbKey));
  ASSERT_EQ(other.Exec("CREATE TRIGGER end_the_batch BEFORE INSERT ON record WHEN NEW.MsgId = 'rollback' "
                       "BEGIN SELECT RAISE(ROLLBACK, 'the transaction ends'); END"),
            ndb::kSqliteOk);
}

ui::SessionInfo UserDbTest::MakeContact(const std::wstring& id) {
  ui::SessionInfo session;
  session.Id = id;
  session.remark = L"remark " + id;
  session.headPath = L"/heads/" + id + L".jpg";
  session.isTwoWay = 1;
  session.Role = 2;
  return session;
}

}  // namespace orv_test
