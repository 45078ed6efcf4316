/*
 * Wraps one SQLCipher connection, its statements, and two helpers for an encrypted file's salt.
 * SQLiteDB owns the handle and builds its change mark from changes_ plus the library's row count.
 * It also holds a multimap of idle prepared statements under kept_lock_. A statement built with
 * KeepPrepared takes one from that map, or prepares a new one, and when it ends it is reset and
 * offered back. Close finalizes every idle statement before the handle goes. CancelWatch lends the
 * connection a progress handler for as long as it lives.
 */
#include "core/sqlite_db.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <sqlcipher/sqlite3.h>

#include <cstddef>
#include <utility>
#include <vector>

namespace ndb {

std::string DeriveRawKey(const std::string& passphrase, const std::string& salt) {
  // The raw key embeds the salt, so any other size would give a key of the wrong form.
  if (salt.size() != kCipherSaltBytes) {
    return std::string();
  }
  unsigned char key[kCipherKeyBytes];
  // PBKDF2 returns 1 on success, and on any other result no key is given.
  if (PKCS5_PBKDF2_HMAC(passphrase.data(), static_cast<int>(passphrase.size()),
                        reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()),
                        kCipherKdfRounds, EVP_sha1(), static_cast<int>(sizeof key), key) != 1) {
    return std::string();
  }
  static const char kDigits[] = "0123456789ABCDEF";
  // The result is "x'", then 64 upper-case hex digits of key, then 32 of salt, then "'", 99
  // characters in all.
  std::string raw = "x'";
  for (unsigned char byte : key) {
    raw += kDigits[byte >> 4];
    raw += kDigits[byte & 15];
  }
  for (char c : salt) {
    const auto byte = static_cast<unsigned char>(c);
    raw += kDigits[byte >> 4];
    raw += kDigits[byte & 15];
  }
  raw += "'";
  // Wipes the derived key from the stack so that only the returned text holds it.
  OPENSSL_cleanse(key, sizeof key);
  return raw;
}

bool ReadFileSalt(const std::string& path, std::string& salt) {
  sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
  if (vfs == nullptr) return false;
  // The name outlives the handle and ends as a database file's name with
  // no parameters does.
  const std::string name = path + std::string(2, '\0');
  // Rounds szOsFile up to whole max_align_t elements, so the file object is aligned. For example,
  // 100 bytes with 16-byte elements gives 7 elements, 112 bytes.
  std::vector<std::max_align_t> storage((static_cast<std::size_t>(vfs->szOsFile) + sizeof(std::max_align_t) - 1) /
                                        sizeof(std::max_align_t));
  auto* file = reinterpret_cast<sqlite3_file*>(storage.data());
  // Cleared first, so the close below runs only if xOpen installed methods, whether or not it then
  // failed.
  file->pMethods = nullptr;
  int flags = 0;
  bool read = false;
  if (vfs->xOpen(vfs, name.c_str(), file, SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_READONLY, &flags) == SQLITE_OK) {
    std::string head(kCipherSaltBytes, '\0');
    // A file shorter than 16 bytes gives a short-read code, not SQLITE_OK, so it reads as false.
    read = file->pMethods->xRead(file, &head[0], static_cast<int>(head.size()), 0) == SQLITE_OK;
    if (read) salt = std::move(head);
  }
  // Closed by the library, which keeps the descriptor while locks of the
  // process on the file stand.
  if (file->pMethods != nullptr) file->pMethods->xClose(file);
  return read;
}

namespace {

// Rollback hook, so a rolled-back transaction still moves the mark even though the library's row
// count stays.
void CountChange(void* changes) { static_cast<std::atomic<std::uint64_t>*>(changes)->fetch_add(1); }

// The hook's return value is passed back to the library, and SQLITE_OK reports no error.
int CallWalCommitHook(void* hook, sqlite3*, const char*, int frames) {
  (*static_cast<std::function<void(int)>*>(hook))(frames);
  return SQLITE_OK;
}

}  // namespace

SQLiteDB::~SQLiteDB() { Close(); }

bool SQLiteDB::Open(const std::string& path, const std::string& key, int busy_timeout_ms) {
  // Any earlier connection is closed first, and its rows are folded into changes_ before the new
  // handle comes.
  Close();
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
  sqlite3* db = nullptr;
  // The library can hand back a handle even when opening fails, so it is closed here too.
  if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return false;
  }
  if (!key.empty()) {
    const int length = static_cast<int>(key.size());
    // If sqlite3_key fails, the key is passed to rekey instead; the connection is closed when both
    // fail.
    if (sqlite3_key(db, key.data(), length) != SQLITE_OK &&
        sqlite3_rekey_v2(db, "main", key.data(), length) != SQLITE_OK) {
      sqlite3_close(db);
      return false;
    }
  }
  sqlite3_busy_timeout(db, busy_timeout_ms);
  // Set on each new handle, since hooks belong to the connection.
  sqlite3_rollback_hook(db, &CountChange, &changes_);
  // db_ changes under the lock because Keep compares a statement's connection with db_ under that
  // same lock.
  std::lock_guard<std::mutex> guard(kept_lock_);
  db_ = db;
  // Opening moves the mark, so no mark taken before matches one taken after.
  ++changes_;
  return true;
}

void SQLiteDB::Close() {
  if (db_ == nullptr) {
    return;
  }
  // Done before the guard below: FinalizeKept takes kept_lock_ itself, and std::mutex cannot be
  // locked twice.
  FinalizeKept();
  // Every other statement is finalized by its owner before the lock around
  // it is left, so nothing is pending here; close_v2 copes if one were.
  std::lock_guard<std::mutex> guard(kept_lock_);
  // The marks of the next connection begin above every mark of this one.
  changes_ += static_cast<std::uint64_t>(sqlite3_total_changes(db_)) + 1;
  sqlite3_close_v2(db_);
  db_ = nullptr;
}

std::uint64_t SQLiteDB::ChangeMark() const {
  // The library's count of changed rows (triggers' and a table emptied at
  // once included) does not go back when they are rolled back: the
  // rollback hook counts that.
  const std::uint64_t rows = db_ != nullptr ? static_cast<std::uint64_t>(sqlite3_total_changes(db_)) : 0;
  return changes_.load() + rows;
}

void SQLiteDB::FinalizeKept() {
  std::lock_guard<std::mutex> guard(kept_lock_);
  for (auto& entry : kept_) sqlite3_finalize(entry.second);
  kept_.clear();
}

// Removing the entry means two live statements never share one prepared statement.
sqlite3_stmt* SQLiteDB::TakeKept(const std::string& sql) const {
  std::lock_guard<std::mutex> guard(kept_lock_);
  auto found = kept_.find(sql);
  if (found == kept_.end()) return nullptr;
  sqlite3_stmt* stmt = found->second;
  kept_.erase(found);
  return stmt;
}

// For example, a fifth idle statement of the same SQL is refused and finalized by its owner.
bool SQLiteDB::Keep(std::string sql, sqlite3* conn, sqlite3_stmt* stmt) const {
  // A few of one SQL at most: one per statement running at once.
  constexpr std::size_t kKeptPerSql = 4;
  std::lock_guard<std::mutex> guard(kept_lock_);
  // A conn that differs from db_ was prepared on a connection since closed or replaced.
  if (conn == nullptr || conn != db_ || kept_.count(sql) >= kKeptPerSql) return false;
  kept_.emplace(std::move(sql), stmt);
  return true;
}

// sqlite3_exec runs every statement in the text in turn and stops at the first error.
int SQLiteDB::Exec(const std::string& sql) {
  if (db_ == nullptr) {
    return kSqliteMisuse;
  }
  return sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr);
}

std::string SQLiteDB::ErrorMessage() const {
  if (db_ == nullptr) {
    return std::string();
  }
  const char* message = sqlite3_errmsg(db_);
  return message != nullptr ? std::string(message) : std::string();
}

int SQLiteDB::Changes() const { return db_ != nullptr ? sqlite3_changes(db_) : 0; }

void SQLiteDB::SetWalCommitHook(std::function<void(int frames)> hook) {
  if (db_ == nullptr) return;
  // The library is handed the member's address, so the function must stay in wal_commit_hook_. A
  // new hook replaces the old one at the same address.
  wal_commit_hook_ = std::move(hook);
  sqlite3_wal_hook(db_, &CallWalCommitHook, &wal_commit_hook_);
}

int SQLiteDB::CheckpointPassive(int* log_frames, int* copied_frames) {
  if (db_ == nullptr) return kSqliteMisuse;
  // A null database name checkpoints every database attached to the connection.
  return sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_PASSIVE, log_frames, copied_frames);
}

SQLiteStatement::SQLiteStatement(const SQLiteDB& db, const std::string& sql) { Prepare(db, sql); }

SQLiteStatement::SQLiteStatement(const SQLiteDB& db, std::string sql, KeepPrepared) {
  // The connection is recorded now, so Keep in the destructor can tell whether it was replaced
  // meanwhile.
  conn_ = db.handle();
  if (conn_ == nullptr) {
    return;
  }
  keeper_ = &db;
  sql_ = std::move(sql);
  stmt_ = db.TakeKept(sql_);
  if (stmt_ != nullptr) {
    // A kept statement was prepared once already, so its result counts as success.
    prepare_result_ = SQLITE_OK;
    return;
  }
  Prepare(db, sql_);
}

void SQLiteStatement::Prepare(const SQLiteDB& db, const std::string& sql) {
  // A closed connection leaves prepare_result_ at kSqliteMisuse and stmt_ null.
  if (!db.IsValid()) {
    return;
  }
  // The length includes the terminating NUL, which lets the library skip
  // copying the text.
  prepare_result_ = sqlite3_prepare_v2(db.handle(), sql.c_str(), static_cast<int>(sql.size() + 1),
                                       &stmt_, nullptr);
  if (prepare_result_ != SQLITE_OK) {
    // Any partial statement is released, and prepare_result() keeps the library's error code.
    sqlite3_finalize(stmt_);
    stmt_ = nullptr;
  }
}

// A statement made without KeepPrepared has no keeper_ and is always finalized; finalizing null
// does nothing.
SQLiteStatement::~SQLiteStatement() {
  if (stmt_ != nullptr && keeper_ != nullptr) {
    // Reset also ends a read left open, so a kept statement holds no lock.
    sqlite3_reset(stmt_);
    // Clearing bindings means the next taker starts with every parameter NULL, not with this row's
    // values.
    sqlite3_clear_bindings(stmt_);
    if (keeper_->Keep(std::move(sql_), conn_, stmt_)) return;
  }
  sqlite3_finalize(stmt_);
}

int SQLiteStatement::BindText(int index, const std::string& utf8) {
  if (stmt_ == nullptr) {
    return kSqliteMisuse;
  }
  // Passing the size keeps embedded NUL bytes. SQLITE_TRANSIENT makes the library copy the text
  // before the call returns.
  return sqlite3_bind_text(stmt_, index, utf8.data(), static_cast<int>(utf8.size()),
                           SQLITE_TRANSIENT);
}

int SQLiteStatement::BindInt(int index, int value) {
  return stmt_ != nullptr ? sqlite3_bind_int(stmt_, index, value) : kSqliteMisuse;
}

int SQLiteStatement::BindInt64(int index, std::int64_t value) {
  return stmt_ != nullptr ? sqlite3_bind_int64(stmt_, index, static_cast<sqlite3_int64>(value))
                          : kSqliteMisuse;
}

int SQLiteStatement::Step() { return stmt_ != nullptr ? sqlite3_step(stmt_) : kSqliteMisuse; }

int SQLiteStatement::Reset() { return stmt_ != nullptr ? sqlite3_reset(stmt_) : kSqliteMisuse; }

std::string SQLiteStatement::ColumnText(int column) const {
  if (stmt_ == nullptr) {
    return std::string();
  }
  // Text is read before the byte count, so the count measures the UTF-8 form just returned.
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  if (text == nullptr) {
    return std::string();
  }
  // Built from the byte count, not the terminator, so embedded NUL bytes are kept.
  return std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)));
}

int SQLiteStatement::ColumnInt(int column) const {
  return stmt_ != nullptr ? sqlite3_column_int(stmt_, column) : 0;
}

std::int64_t SQLiteStatement::ColumnInt64(int column) const {
  return stmt_ != nullptr ? static_cast<std::int64_t>(sqlite3_column_int64(stmt_, column)) : 0;
}

namespace {

// Steps of the library's machine between two questions: a few microseconds.
constexpr int kCancelCheckSteps = 500;

}  // namespace

CancelWatch::CancelWatch(const SQLiteDB& db, std::function<bool()> cancelled)
    : conn_(db.handle()), cancelled_(std::move(cancelled)) {
  // An empty cancelled installs nothing, and the destructor then removes nothing.
  if (conn_ != nullptr && cancelled_) sqlite3_progress_handler(conn_, kCancelCheckSteps, &CancelWatch::Ask, this);
}

CancelWatch::~CancelWatch() {
  // Removes the handler, so later statements on the connection run without the check.
  if (conn_ != nullptr && cancelled_) sqlite3_progress_handler(conn_, 0, nullptr, nullptr);
}

// A nonzero answer makes the library stop the running statement with kSqliteInterrupt. self is the
// address given at construction, and copying is deleted so that address stays valid.
int CancelWatch::Ask(void* self) { return static_cast<CancelWatch*>(self)->cancelled_() ? 1 : 0; }

}  // namespace ndb
