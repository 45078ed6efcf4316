// The history an assignment brings: 1,000 records of a fetched conversation
// stored keyed in one transaction into the encrypted user database, beside
// the same rows stored by plain SQLite (the same library without a key, the
// same page size, journal and syncing) in one transaction, and beside the
// encrypted store with one transaction per record. Also the reading of the
// service's 1,000-element reply into those records, and the bare keyed
// insert rate of single text records that the receive road is weighed
// against.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench_util.h"
#include "core/record_insert.h"
#include "core/sqlite_db.h"
#include "core/user_date_db.h"
#include "messaging/history_reply.h"
#include "record_insert_bench_util.h"

namespace {

constexpr int kHistory = 1000;
constexpr int kSingles = 2000;
constexpr const wchar_t* kAgent = L"10001";

// The reply of getMsgs for a conversation of kHistory texts and pictures.
std::wstring HistoryReplyText() {
  std::wstring reply = L"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n{\"code\":1,\"data\":[";
  for (int n = 0; n < kHistory; ++n) {
    if (n > 0) reply += L",";
    const bool picture = n % 10 == 9;
    reply += L"{\"direction\":" + std::to_wstring(n % 2 + 1) + L",\"mallUserId\":\"20001\",\"msgId\":\"h-" +
             std::to_wstring(n) + L"\",\"msgType\":" + (picture ? L"3" : L"34") + L",\"createTime\":" +
             std::to_wstring(1765500000000LL + n * 1000LL) +
             L",\"content\":\"{\\\"fromName\\\":\\\"张小明\\\",\\\"imageIconUrl\\\":\\\"/images/avatar/c20001.png\\\","
             L"\\\"msgString\\\":\\\"您好，我想问一下订单什么时候发货？第" +
             std::to_wstring(n) + L"条\\\",\\\"fileUrl\\\":\\\"/upload/p" + std::to_wstring(n) + L".png\\\"}\"}";
  }
  return reply + L"]}";
}

std::vector<ui::RecordRow> HistoryRows() {
  const HistoryReply reply = ReadHistoryReply(HistoryReplyText(), 0);
  std::vector<ui::RecordRow> rows;
  for (const HistoryElement& element : reply.elements) {
    rows.push_back(HistoryRecord(element, "10001", element.msgType == 3 ? "/data/Image/p.png" : ""));
  }
  return rows;
}

void BM_HistoryReadIntoRecords(benchmark::State& state) {
  const std::wstring reply = HistoryReplyText();
  for (auto _ : state) {
    const HistoryReply read = ReadHistoryReply(reply, 0);
    std::vector<ui::RecordRow> rows;
    for (const HistoryElement& element : read.elements) rows.push_back(HistoryRecord(element, "10001"));
    benchmark::DoNotOptimize(rows.data());
  }
  state.SetItemsProcessed(state.iterations() * kHistory);
}
BENCHMARK(BM_HistoryReadIntoRecords)->UseRealTime()->Unit(benchmark::kMillisecond);

// Times store(db) on a fresh encrypted user database of the agent in each
// iteration (the opening is not timed); a false from store ends the run.
template <typename Store>
void TimeOnFreshStores(benchmark::State& state, Store store) {
  bench_util::StoreFolder folder("history_store_bench");
  int file = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ui::UserDateDB db(folder.File(++file), bench_util::kUserDbKey);
    db.SetAgentId(kAgent);
    state.ResumeTiming();
    if (!store(db)) break;
  }
}

void BM_HistoryStoreOneTransaction(benchmark::State& state) {
  const std::vector<ui::RecordRow> rows = HistoryRows();
  TimeOnFreshStores(state, [&](ui::UserDateDB& db) {
    const std::vector<ui::RecordInsert> outcomes = db.InsertRecords(rows);
    if (outcomes.empty() || outcomes.back() != ui::RecordInsert::kInserted) state.SkipWithError("history not stored");
    return true;
  });
  state.SetItemsProcessed(state.iterations() * kHistory);
}
BENCHMARK(BM_HistoryStoreOneTransaction)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_HistoryStoreEachOwnTransaction(benchmark::State& state) {
  const std::vector<ui::RecordRow> rows = HistoryRows();
  TimeOnFreshStores(state, [&](ui::UserDateDB& db) {
    for (const ui::RecordRow& row : rows) {
      if (db.TryInsertRecord(row) != ui::RecordInsert::kInserted) state.SkipWithError("record not stored");
    }
    return true;
  });
  state.SetItemsProcessed(state.iterations() * kHistory);
}
BENCHMARK(BM_HistoryStoreEachOwnTransaction)->UseRealTime()->Unit(benchmark::kMillisecond);

// Plain SQLite: the record table and its indexes as the user database makes
// them, no key, the same page size and journal, one transaction, one
// prepared insert.
void BM_HistoryStorePlainSqlite(benchmark::State& state) {
  const std::vector<ui::RecordRow> rows = HistoryRows();
  bench_util::StoreFolder folder("history_store_bench");
  const int page_size = bench_util::EncryptedPageSize(folder.File(0));
  if (page_size <= 0) {
    state.SkipWithError("page size of the encrypted store unknown");
    return;
  }
  state.counters["page_size"] = page_size;
  int file = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ndb::SQLiteDB db;
    db.Open(folder.File(++file).string(), "");
    // In the order the client's connection sets them up.
    db.Exec("PRAGMA page_size=" + std::to_string(page_size) + ";");
    db.Exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;");
    for (const std::string& statement : ui::UserDateDB::Schema()) db.Exec(statement);
    state.ResumeTiming();
    db.Exec("BEGIN IMMEDIATE;");
    {
      ndb::SQLiteStatement stmt(db, ui::kInsertRecordSql);
      for (const ui::RecordRow& row : rows) {
        ui::BindRecordInsert(stmt, row);
        if (stmt.Step() != ndb::kSqliteDone) state.SkipWithError("plain insert failed");
        stmt.Reset();
      }
    }
    if (db.Exec("COMMIT;") != ndb::kSqliteOk) state.SkipWithError("plain commit failed");
  }
  state.SetItemsProcessed(state.iterations() * kHistory);
}
BENCHMARK(BM_HistoryStorePlainSqlite)->UseRealTime()->Unit(benchmark::kMillisecond);

// The floor of the receive road: single text records, one keyed insert each.
void BM_BareKeyedInsert(benchmark::State& state) {
  TimeOnFreshStores(state, [&](ui::UserDateDB& db) { return bench_util::InsertTextRecords(state, db, 0, kSingles); });
  state.SetItemsProcessed(state.iterations() * kSingles);
}
BENCHMARK(BM_BareKeyedInsert)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  bench_util::RunDefaults defaults;
  defaults.repetitions = 5;
  return bench_util::RunBenchmarks(
      argc, argv,
      [](const bench_util::RatioReporter& runs) {
        const double ours = runs.Rate("BM_HistoryStoreOneTransaction");
        const double plain = runs.Rate("BM_HistoryStorePlainSqlite");
        if (ours > 0 && plain > 0) {
          std::printf("ratio history store time, encrypted one transaction vs plain SQLite: %.2f  (goal <= 1.30)\n",
                      plain / ours);
        }
        bench_util::PrintRateRatio(runs, "history store, one transaction vs one per record (rate)",
                                   "BM_HistoryStoreOneTransaction", "BM_HistoryStoreEachOwnTransaction");
        bench_util::PrintRateRatio(runs, "history read vs history store (rate)", "BM_HistoryReadIntoRecords",
                                   "BM_HistoryStoreOneTransaction");
        const double bare = runs.Rate("BM_BareKeyedInsert");
        if (bare > 0) std::printf("bare keyed insert: %.0f text records per second\n", bare);
      },
      defaults);
}
