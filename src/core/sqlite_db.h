#pragma once
// A thin wrapper over SQLCipher's C interface: one connection, and prepared
// statements on it. The library's header stays in sqlite_db.cpp; callers see
// result codes as plain ints with the library's values below.

#include <cstddef>
#include <cstdint>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace ndb {

constexpr int kSqliteOk = 0;
constexpr int kSqliteError = 1;
constexpr int kSqliteBusy = 5;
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

// How long a statement waits for another connection's write lock on the
// same file before it gives up with kSqliteBusy.
constexpr int kDefaultBusyTimeoutMs = 10000;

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

  sqlite3* handle() const { return db_; }

 private:
  sqlite3* db_ = nullptr;
};

// One prepared statement; finalized when it goes out of scope. Indexes of
// bound parameters start at 1, columns at 0, as in the library.
class SQLiteStatement {
 public:
  // Prepares sql on db. A closed connection gives kSqliteMisuse.
  SQLiteStatement(const SQLiteDB& db, const std::string& sql);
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
  sqlite3_stmt* stmt_ = nullptr;
  int prepare_result_ = kSqliteMisuse;
};

}  // namespace ndb
