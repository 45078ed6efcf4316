#pragma once
// Private to the user database's sources: what the objects on one file share.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/date_db_connection.h"
#include "core/record_page_memo.h"
#include "core/user_date_db.h"

namespace ui {

// The first value of a store's count of rule writes: each store of the
// process starts far from every other, so a reader that moved to another
// file never takes the new file's count for the old one's.
inline std::uint64_t FirstRuleWriteCount() {
  static std::atomic<std::uint64_t> stores{0};
  return (stores.fetch_add(1) + 1) << 40;
}

// A write made inside an open write batch, kept so that it can be made
// again on its own should the batch not commit: the chat records it stores
// (their MsgIds) and the write, which answers whether what it wrote is in
// the file afterwards, written again or found there already.
struct BatchedWrite {
  std::vector<std::string> records;
  std::function<bool(const ndb::SQLiteDB&)> redo;
};

struct UserDateDB::Store {
  Store(std::filesystem::path file, std::string key);
  DateDbConnection db;
  // Searches and the read road's look-ups read through a connection of
  // their own, so a worker reading never holds db's lock against the
  // writes (the write-ahead log lets one reader and one writer go on side
  // by side). Opened by the first read while db is open, closed with db.
  DateDbConnection reader;
  // db is open, so searches may read: cleared first thing by Close, which a
  // search under way then sees and gives up at once rather than holding the
  // close up until it has read the whole chat. Only reader's lock is taken
  // with it, never db's, so neither lock waits inside the other.
  std::atomic<bool> readable{false};
  const std::filesystem::path file;
  const std::string key;
  // The signed-in agent, UTF-8; guarded by db.lock().
  std::string agent_id;
  // A write batch is open on the connection, and the writes made in it in
  // order; guarded by db.lock().
  bool write_batch = false;
  std::vector<BatchedWrite> batch_writes;
  // write_batch, for a reader that takes no lock of db's.
  std::atomic<bool> batch_open{false};
  // Told when a write batch ends.
  std::condition_variable_any batch_ended;
  // The chat pages read last; guarded by db.lock().
  RecordPageMemo pages;
  // Bumped by every write statement on the autoreply table through any
  // object on this file.
  std::atomic<std::uint64_t> rule_writes{FirstRuleWriteCount()};
};

// The store of one file, shared by every object opened on it.
// The first object on a file sets its key.
std::shared_ptr<UserDateDB::Store> AcquireUserStore(const std::filesystem::path& file, const std::string& key);

// Inside an open write batch, keeps a write that went in, to be made again
// should the batch not commit. Call holding db.lock().
inline void KeepForRedo(UserDateDB::Store& store, std::vector<std::string> records,
                        std::function<bool(const ndb::SQLiteDB&)> redo) {
  if (store.write_batch) store.batch_writes.push_back({std::move(records), std::move(redo)});
}

// The SQL trace (off unless traces are turned on).
void TraceSql(const std::string& text);

// A statement that yields no rows; kSqliteOk when it ran.
inline int RunStatement(const ndb::SQLiteDB& db, const char* sql) {
  ndb::SQLiteStatement stmt(db, sql);
  const int result = stmt.Step();
  return result == ndb::kSqliteDone ? ndb::kSqliteOk : result;
}

inline bool IsInsertDone(int result) {
  return result == ndb::kSqliteDone || result == ndb::kSqliteRow || result == ndb::kSqliteOk;
}
inline bool IsWriteDone(int result) { return result == ndb::kSqliteDone || result == ndb::kSqliteOk; }

}  // namespace ui
