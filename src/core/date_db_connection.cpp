#include "core/date_db_connection.h"

#include <system_error>

#include "framework/base/logger.h"

namespace ui {

namespace {

// Every chat message is its own transaction, as the message handlers store
// them one by one. A write-ahead log with "NORMAL" syncing writes each one
// with a single append and syncs only at checkpoints: a crash of the client
// loses nothing, a power cut at most the last few messages.
constexpr const char* kJournalPragmas = "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;";
// Reads the first page, which is where the cipher finds out whether the key
// fits the file.
constexpr const char* kKeyCheck = "SELECT count(*) FROM sqlite_master;";

}  // namespace

DateDbConnection::DateDbConnection(std::string log_source, std::vector<std::string> schema)
    : log_source_(std::move(log_source)), schema_(std::move(schema)) {}

bool DateDbConnection::Open(const std::filesystem::path& file, const std::string& key) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  // A connection whose key or schema failed is opened afresh rather than
  // reported as open.
  if (ready_ && db_.IsValid() && path_ == file) {
    return true;
  }
  ready_ = false;
  path_ = file;
  if (!db_.Open(file.string(), key)) {
    QLOG_APP(log_source_, L"cannot open database {0}") << file.string();
    return false;
  }
  // The contents are encrypted, but the file need not be readable by
  // anybody else either; the write-ahead log inherits this mode.
  std::error_code ignored;
  std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::replace, ignored);

  const int check = db_.Exec(kKeyCheck);
  if (check != ndb::kSqliteOk) {
    // The connection stays open: statements then fail at preparation and
    // report it, as for any file that cannot be read.
    QLOG_APP(log_source_, L"cannot read database {0}: wrong key or not a database (code {1}: {2})")
        << file.string() << check << db_.ErrorMessage();
    return false;
  }
  if (db_.Exec(kJournalPragmas) != ndb::kSqliteOk) {
    QLOG_APP(log_source_, L"database {0} keeps its journal mode: {1}") << file.string() << db_.ErrorMessage();
  }

  int combined = 0;
  for (const std::string& statement : schema_) {
    const int result = db_.Exec(statement);
    if (result != ndb::kSqliteOk) {
      QLOG_APP(log_source_, L"schema statement failed on {0}: {1}") << file.string() << db_.ErrorMessage();
    }
    combined |= result;
  }
  ready_ = combined == 0;
  return ready_;
}

void DateDbConnection::Close() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  ready_ = false;
  db_.Close();
}

bool DateDbConnection::IsOpen() const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return ready_ && db_.IsValid();
}

std::filesystem::path DateDbConnection::path() const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return path_;
}

}  // namespace ui
