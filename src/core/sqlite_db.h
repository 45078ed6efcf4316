#pragma once
// A thin wrapper over SQLCipher's C interface: one connection, and prepared
// statements on it. The library's header stays in sqlite_db.cpp; callers see
// result codes as plain ints with the library's values below.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>

struct sqlite3;
struct sqlite3_stmt;

namespace ndb {

constexpr int kSqliteOk = 0;
constexpr int kSqliteError = 1;
constexpr int kSqliteBusy = 5;
constexpr int kSqliteInterrupt = 9;
constexpr int kSqliteConstraint = 19;
constexpr int kSqliteMisuse = 21;
constexpr int kSqliteNotADb = 26;
constexpr int kSqliteRow = 100;
constexpr int kSqliteDone = 101;

// SQLCipher 3's file format: the first 16 bytes of a file are the salt of
// its key derivation, PBKDF2-HMAC-SHA1 over the pass phrase, 64,000 rounds,
// 32 bytes of key.
constexpr std::size_t kCipherSaltBytes = 16;
constexpr int kCipherKdfRounds = 64000;
constexpr std::size_t kCipherKeyBytes = 32;

// The key that pass phrase gives a file with this salt, in the cipher's raw
// form x'<key><salt>' (hexadecimal): a connection opened with it skips the
// derivation, and a new file made with it gets this salt. Empty when the
// salt has the wrong size or the derivation fails. A secret like the pass
// phrase: keep it in memory only, never log it.
std::string DeriveRawKey(const std::string& passphrase, const std::string& salt);

// The first kCipherSaltBytes of a database file, read through the
// library's own file layer: closing a descriptor of its own would drop
// every lock this process's connections hold on the file, and another
// process could then delete the write-ahead log under them. False when the
// file cannot be opened or is shorter.
bool ReadFileSalt(const std::string& path, std::string& salt);

// How long a statement waits for another connection's write lock on the
// same file before it gives up with kSqliteBusy.
constexpr int kDefaultBusyTimeoutMs = 10000;

// Asks a statement to stay prepared on its connection once it goes out of
// scope, for the next statement of the same SQL: preparing costs more than
// running the small statements that a busy chat runs for every message.
struct KeepPrepared {};

class SQLiteDB {
 public:
  SQLiteDB() = default;
  ~SQLiteDB();
  SQLiteDB(const SQLiteDB&) = delete;
  SQLiteDB& operator=(const SQLiteDB&) = delete;

  // Closes any connection this object holds, opens the file read-write
  // (created when missing) and, for a non-empty key, hands the key to the
  // cipher. A wrong key is not noticed here: the cipher checks it when the
  // first page is read.
  bool Open(const std::string& path, const std::string& key,
            int busy_timeout_ms = kDefaultBusyTimeoutMs);
  void Close();
  bool IsValid() const { return db_ != nullptr; }

  // Runs one or more statements without reading rows. kSqliteMisuse when
  // the connection is closed.
  int Exec(const std::string& sql);
  // The connection's last error text; empty when it is closed.
  std::string ErrorMessage() const;
  // Rows changed by the last insert, update or delete.
  int Changes() const;
  // A mark of how far the connections this object opened changed files:
  // it grows with every row a statement of the connection inserts, updates
  // or deletes (a trigger's and a whole table emptied at once included),
  // with every transaction rolled back (by a statement or by the library),
  // and with every open and close, and it stands still otherwise. Two equal
  // marks taken under the lock the statements run under mean that every
  // read between them reads the same, as long as no other connection
  // commits to the file (such commits do not move it). Holds even while
  // closed.
  std::uint64_t ChangeMark() const;

  // Called after every commit of this connection with the frames the
  // file's write-ahead log then holds, on the committing thread and in
  // place of the library's own checkpoint at 1000 frames; it must not wait.
  // For the connection open now: set it again after every Open.
  void SetWalCommitHook(std::function<void(int frames)> hook);
  // Copies what it can of the write-ahead log into the file, waiting for no
  // reader or writer (syncing both to the disk when it copies anything);
  // kSqliteOk, or the library's code (kSqliteBusy: another checkpoint
  // runs). On kSqliteOk, log_frames gets the frames the log held when it
  // began and copied_frames those of the log now in the file.
  int CheckpointPassive(int* log_frames = nullptr, int* copied_frames = nullptr);

  sqlite3* handle() const { return db_; }

 private:
  friend class SQLiteStatement;
  // An idle kept statement of that SQL (the caller's now), or null.
  sqlite3_stmt* TakeKept(const std::string& sql) const;
  // Keeps a statement prepared on conn; false (the caller finalizes it)
  // when the connection has been closed or replaced since.
  bool Keep(std::string sql, sqlite3* conn, sqlite3_stmt* stmt) const;
  void FinalizeKept();

  sqlite3* db_ = nullptr;
  std::function<void(int frames)> wal_commit_hook_;
  // Moved by the connection's rollback hook and by Open and Close, which
  // also takes in the rows the closed connection changed.
  std::atomic<std::uint64_t> changes_{0};
  // Idle kept statements; finalized when the connection closes.
  mutable std::mutex kept_lock_;
  mutable std::unordered_multimap<std::string, sqlite3_stmt*> kept_;
};

// One prepared statement; finalized when it goes out of scope. Indexes of
// bound parameters start at 1, columns at 0, as in the library.
class SQLiteStatement {
 public:
  // Prepares sql on db. A closed connection gives kSqliteMisuse.
  SQLiteStatement(const SQLiteDB& db, const std::string& sql);
  // The same, taking an idle statement of that SQL kept on the connection
  // and keeping this one (reset, its values unbound) when it ends.
  SQLiteStatement(const SQLiteDB& db, std::string sql, KeepPrepared);
  ~SQLiteStatement();
  SQLiteStatement(const SQLiteStatement&) = delete;
  SQLiteStatement& operator=(const SQLiteStatement&) = delete;

  bool IsValid() const { return stmt_ != nullptr; }
  int prepare_result() const { return prepare_result_; }

  // Texts are copied by the library, so temporaries may be bound.
  int BindText(int index, const std::string& utf8);
  int BindInt(int index, int value);
  int BindInt64(int index, std::int64_t value);

  // kSqliteMisuse when the statement failed to prepare.
  int Step();
  int Reset();

  // A NULL column reads as empty text or 0.
  std::string ColumnText(int column) const;
  int ColumnInt(int column) const;
  std::int64_t ColumnInt64(int column) const;

 private:
  void Prepare(const SQLiteDB& db, const std::string& sql);

  sqlite3_stmt* stmt_ = nullptr;
  int prepare_result_ = kSqliteMisuse;
  // Set for a kept statement: where it goes back to when it ends.
  const SQLiteDB* keeper_ = nullptr;
  sqlite3* conn_ = nullptr;
  std::string sql_;
};

// While it lives, the statements of the connection ask cancelled every few
// hundred steps of the library's machine and stop with kSqliteInterrupt
// once it answers true, so a long read can be given up. One per connection
// at a time; keep it under the lock the connection's statements run under.
class CancelWatch {
 public:
  CancelWatch(const SQLiteDB& db, std::function<bool()> cancelled);
  ~CancelWatch();
  CancelWatch(const CancelWatch&) = delete;
  CancelWatch& operator=(const CancelWatch&) = delete;

 private:
  static int Ask(void* self);

  sqlite3* conn_;
  std::function<bool()> cancelled_;
};

}  // namespace ndb
