#pragma once
// The connection, lock and key behind the client's encrypted databases.
// Every statement method holds lock() from preparing its statement until it
// is finalized; Close() takes the same lock, so a statement never runs on a
// connection that is being closed, and a statement after Close() fails at
// preparation like one on a file that could not be opened. Commits never
// sync the disk: a thread of the connection's own checkpoints the
// write-ahead log and starts it afresh (cut back to its limit) once the
// commits pause, and Close() waits for the checkpoint under way.

#include <cstddef>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "core/sqlite_db.h"
#include "core/wal_checkpointer.h"

namespace ui {

class DateDbConnection {
 public:
  // log_source names the database in log lines; schema is run in order by
  // every Open.
  DateDbConnection(std::string log_source, std::vector<std::string> schema);
  DateDbConnection(const DateDbConnection&) = delete;
  DateDbConnection& operator=(const DateDbConnection&) = delete;

  // True at once when this file was opened successfully already. Otherwise opens the file
  // with the key and runs the schema list; true only when every schema
  // statement succeeded. The folder must exist. Safe from any thread.
  //
  // The key is a pass phrase. The cipher's key for the file is derived from
  // it once per process and file (PBKDF2, tens of milliseconds); every
  // later open of that file in the process, by any object, hands the cipher
  // the derived key instead.
  bool Open(const std::filesystem::path& file, const std::string& key);
  void Close();
  // True from an Open that succeeded until Close: a wrong key leaves the
  // connection in place but not open.
  bool IsOpen() const;
  std::filesystem::path path() const;
  // How many keys this process has derived so far.
  static std::size_t KeyDerivations();

  std::recursive_mutex& lock() const { return lock_; }
  // Use only while holding lock().
  const ndb::SQLiteDB& db() const { return db_; }
  const std::string& log_source() const { return log_source_; }

 private:
  std::string log_source_;
  std::vector<std::string> schema_;
  mutable std::recursive_mutex lock_;
  ndb::SQLiteDB db_;
  // Checkpoints db_'s write-ahead log, so that no commit syncs the disk.
  // Ends before db_ closes.
  WalCheckpointer checkpointer_;
  std::filesystem::path path_;
  bool ready_ = false;
};

}  // namespace ui
