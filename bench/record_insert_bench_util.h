#pragma once
// The bare keyed insert of chat records into the user database, shared by
// the benchmarks that weigh a message road against the store it must feed:
// each text record is stored by its own statement, keyed by its message id,
// as the receive road stores them, alone or in write batches.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "core/records.h"
#include "core/sqlite_db.h"
#include "core/user_date_db.h"

namespace bench_util {

constexpr const char* kUserDbKey = "9e4c1a7f03b86d25f1c0e9a4b7d3268c";

// A folder of the build's disk (not a memory file system, so that syncing
// costs what it costs the client), removed at the end.
class StoreFolder {
 public:
  explicit StoreFolder(const std::string& name) {
    std::random_device random;
    path_ = std::filesystem::current_path() / (name + "_" + std::to_string(random()));
    std::filesystem::create_directories(path_);
  }
  ~StoreFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  StoreFolder(const StoreFolder&) = delete;
  StoreFolder& operator=(const StoreFolder&) = delete;
  std::filesystem::path File(int n) const { return path_ / ("store" + std::to_string(n) + ".db"); }

 private:
  std::filesystem::path path_;
};

// The page size of the client's encrypted user database (the cipher's),
// read from a fresh one made at `probe`; 0 when it cannot be read.
inline int EncryptedPageSize(const std::filesystem::path& probe) {
  { ui::UserDateDB made(probe, kUserDbKey); }
  ndb::SQLiteDB db;
  if (!db.Open(probe.string(), kUserDbKey)) return 0;
  ndb::SQLiteStatement stmt(db, "PRAGMA page_size");
  return stmt.Step() == ndb::kSqliteRow ? stmt.ColumnInt(0) : 0;
}

// Makes the plain (unkeyed) file at `file` with `page_size` pages, before a
// user database opens it, so that a plain baseline differs from the keyed
// store by the encryption alone. The size holds once the file has its
// header, which the write-ahead log (the store's journal) gives it.
inline bool MakePlainStoreFile(const std::filesystem::path& file, int page_size) {
  ndb::SQLiteDB db;
  if (!db.Open(file.string(), "")) return false;
  if (db.Exec("PRAGMA page_size=" + std::to_string(page_size) + "; PRAGMA journal_mode=WAL;") != ndb::kSqliteOk) {
    return false;
  }
  ndb::SQLiteStatement stmt(db, "PRAGMA page_size");
  return stmt.Step() == ndb::kSqliteRow && stmt.ColumnInt(0) == page_size;
}

// A customer's text as the receive road stores it; `n` keys it.
inline ui::RecordRow TextRecord(std::int64_t n, const std::string& customer = "20001",
                                const std::string& agent = "10001") {
  ui::RecordRow row;
  row.fromId = customer;
  row.fromName = "张小明";
  row.destId = agent;
  row.MsgId = "8d3f2c1a-5b7e-4f90-a1c2-" + std::to_string(100000000000LL + n);
  row.content = "请问这款还有货吗？我想买两件，什么时候能发货 " + std::to_string(n);
  row.Date = "26-12-12";
  row.Time = "10:30";
  row.timeStamp = 1765500000000LL + n;
  row.msgType = 0;
  return row;
}

// Stores records first .. first + count - 1, one keyed insert each; false
// (with the benchmark skipped) when one is not stored.
inline bool InsertTextRecords(benchmark::State& state, ui::UserDateDB& db, std::int64_t first, int count) {
  for (int i = 0; i < count; ++i) {
    if (db.TryInsertRecord(TextRecord(first + i)) != ui::RecordInsert::kInserted) {
      state.SkipWithError("a record was not stored");
      return false;
    }
  }
  return true;
}

// The same, in write batches of `batch` records, as the receive road stores
// a burst: one commit per batch.
inline bool InsertTextRecordsInBatches(benchmark::State& state, ui::UserDateDB& db, std::int64_t first, int count,
                                       int batch) {
  for (int done = 0; done < count; done += batch) {
    const int size = std::min(batch, count - done);
    if (!db.BeginWriteBatch()) {
      state.SkipWithError("no write batch");
      return false;
    }
    const bool stored = InsertTextRecords(state, db, first + done, size);
    std::vector<std::string> not_kept;
    if (!db.EndWriteBatch(&not_kept) || !not_kept.empty() || !stored) {
      if (stored) state.SkipWithError("a write batch was not committed");
      return false;
    }
  }
  return true;
}

}  // namespace bench_util
