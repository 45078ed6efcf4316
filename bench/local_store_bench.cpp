// The user database as the message handlers use it: each chat record is
// stored by its own statement, and the chat window pages back through them
// ten at a time. Each is run on an encrypted file (with the key) and on a
// plain one (the same library without a key); the last lines print the
// cost of the encryption as a ratio. One more run stores records with a
// rollback journal and full syncing, the library's defaults, for the
// journal settings the store uses (a write-ahead log, "NORMAL" syncing).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include "bench_util.h"
#include "core/records.h"
#include "core/sqlite_db.h"
#include "core/user_date_db.h"

namespace {

constexpr int kRecords = 10000;
constexpr int kRollbackRecords = 1000;
constexpr const char* kKey = "9e4c1a7f03b86d25f1c0e9a4b7d3268c";
constexpr const wchar_t* kAgent = L"1001";
constexpr const wchar_t* kPeer = L"2001";

// Kept on the build's disk rather than a memory file system, so that
// syncing costs what it costs for the client.
class BenchFolder {
 public:
  BenchFolder() {
    std::random_device random;
    path_ = std::filesystem::current_path() / ("local_store_bench_" + std::to_string(random()));
    std::filesystem::create_directories(path_);
  }
  ~BenchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  std::filesystem::path File(int n) const { return path_ / ("bench" + std::to_string(n) + ".db"); }

 private:
  std::filesystem::path path_;
};

ui::RecordRow MakeRecord(int n) {
  ui::RecordRow row;
  const bool incoming = n % 2 == 0;
  row.fromId = incoming ? "2001" : "1001";
  row.fromName = incoming ? "客户" : "客服";
  row.destId = incoming ? "1001" : "2001";
  row.MsgId = "5f0c2a1e-7b3d-4c9a-9e1f-" + std::to_string(100000000000LL + n);
  row.content = "您好，请问这件商品什么时候发货？订单号 " + std::to_string(n);
  row.Date = "26-12-12";
  row.Time = "10:30";
  row.timeStamp = 1765500000000LL + n;
  row.msgType = 0;
  return row;
}

void BM_InsertRecords(benchmark::State& state) {
  const std::string key = state.range(0) != 0 ? kKey : "";
  BenchFolder folder;
  int file = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ui::UserDateDB db(folder.File(++file), key);
    db.SetAgentId(kAgent);
    state.ResumeTiming();
    for (int n = 0; n < kRecords; ++n) {
      if (!db.InsertRecord(MakeRecord(n))) {
        state.SkipWithError("insert failed");
        return;
      }
    }
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
  state.SetLabel(key.empty() ? "plain" : "keyed");
}
BENCHMARK(BM_InsertRecords)->Arg(1)->Arg(0)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_PageRecords(benchmark::State& state) {
  const std::string key = state.range(0) != 0 ? kKey : "";
  BenchFolder folder;
  ui::UserDateDB db(folder.File(0), key);
  db.SetAgentId(kAgent);
  for (int n = 0; n < kRecords; ++n) {
    db.InsertRecord(MakeRecord(n));
  }
  for (auto _ : state) {
    std::vector<ui::RecordRow> rows;
    int offset = 0;
    do {
      rows.clear();
      if (db.SelectRecordPage(kPeer, rows, offset) != 0) {
        state.SkipWithError("page failed");
        return;
      }
    } while (!rows.empty());
    benchmark::DoNotOptimize(offset);
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
  state.SetLabel(key.empty() ? "plain" : "keyed");
}
BENCHMARK(BM_PageRecords)->Arg(1)->Arg(0)->UseRealTime()->Unit(benchmark::kMillisecond);

// The same inserts on an encrypted file with the library's default journal
// (a rollback journal) and full syncing: two syncs per record.
void BM_InsertRecordsRollbackJournal(benchmark::State& state) {
  BenchFolder folder;
  int file = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ndb::SQLiteDB db;
    db.Open(folder.File(++file).string(), kKey);
    db.Exec("PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL;");
    for (const std::string& statement : ui::UserDateDB::Schema()) {
      db.Exec(statement);
    }
    state.ResumeTiming();
    for (int n = 0; n < kRollbackRecords; ++n) {
      const ui::RecordRow row = MakeRecord(n);
      ndb::SQLiteStatement stmt(
          db,
          "INSERT INTO record(fromId, fromName, remake, destId, msgType, MsgId, content, Date, Time, isRead, isSend, "
          "isResend, timeStamp) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?);");
      stmt.BindText(1, row.fromId);
      stmt.BindText(2, row.fromName);
      stmt.BindText(3, row.remake);
      stmt.BindText(4, row.destId);
      stmt.BindInt(5, row.msgType);
      stmt.BindText(6, row.MsgId);
      stmt.BindText(7, row.content);
      stmt.BindText(8, row.Date);
      stmt.BindText(9, row.Time);
      stmt.BindInt(10, 0);
      stmt.BindInt(11, 0);
      stmt.BindInt(12, 0);
      stmt.BindInt64(13, row.timeStamp);
      if (stmt.Step() != ndb::kSqliteDone) {
        state.SkipWithError("insert failed");
        return;
      }
    }
  }
  state.SetItemsProcessed(state.iterations() * kRollbackRecords);
  state.SetLabel("keyed");
}
BENCHMARK(BM_InsertRecordsRollbackJournal)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void PrintRatio(const bench_util::RatioReporter& runs, const char* what, const std::string& subject,
                const std::string& baseline) {
  const double ours = runs.Rate(subject);
  const double base = runs.Rate(baseline);
  if (ours > 0 && base > 0) {
    std::printf("ratio %s, time %s / %s: %.2f  (%.0f vs %.0f records per second)\n", what, subject.c_str(),
                baseline.c_str(), base / ours, ours, base);
  }
}

}  // namespace

// The usual table, then the keyed runs' time as a multiple of the plain
// runs'.
int main(int argc, char** argv) {
  return bench_util::RunBenchmarks(argc, argv, [](const bench_util::RatioReporter& runs) {
    PrintRatio(runs, "insert, one statement per record", "BM_InsertRecords/1", "BM_InsertRecords/0");
    PrintRatio(runs, "paging 10 at a time", "BM_PageRecords/1", "BM_PageRecords/0");
    PrintRatio(runs, "insert, rollback journal + full sync vs write-ahead log + normal sync (both keyed)",
               "BM_InsertRecordsRollbackJournal", "BM_InsertRecords/1");
  });
}
