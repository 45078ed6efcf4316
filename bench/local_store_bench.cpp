// The user database as the message handlers use it: each chat record is
// stored by its own statement, and the chat window pages back through them
// ten at a time. Each is run on an encrypted file (with the key) and on a
// plain one (the same library without a key); the last lines print the
// cost of the encryption as a ratio. One more run stores records with a
// rollback journal and full syncing, the library's defaults, for the
// journal settings the store uses (a write-ahead log, "NORMAL" syncing).
// Opening the login database with and without the key derived before. Last,
// pages of chats in a store of 100,000 records (one chat of 50,000
// and 200 of 250), beside the same pages taken from the same records held
// in a vector in the order they were stored.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "bench_util.h"
#include "core/records.h"
#include "core/login_date_db.h"
#include "core/record_insert.h"
#include "core/sqlite_db.h"
#include "core/user_date_db.h"
#include "record_insert_bench_util.h"

namespace {

constexpr int kRecords = 10000;
constexpr int kRollbackRecords = 1000;
constexpr const char* kKey = bench_util::kUserDbKey;
constexpr const wchar_t* kAgent = L"1001";
constexpr const wchar_t* kPeer = L"2001";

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
  bench_util::StoreFolder folder{"local_store_bench"};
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
  bench_util::StoreFolder folder{"local_store_bench"};
  ui::UserDateDB db(folder.File(0), key);
  db.SetAgentId(kAgent);
  for (int n = 0; n < kRecords; ++n) {
    db.InsertRecord(MakeRecord(n));
  }
  for (auto _ : state) {
    std::vector<ui::RecordRow> rows;
    ui::RecordPageKey key;
    do {
      rows.clear();
      if (db.SelectRecordPage(kPeer, rows, key) != 0) {
        state.SkipWithError("page failed");
        return;
      }
    } while (!rows.empty());
    benchmark::DoNotOptimize(key);
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
  state.SetLabel(key.empty() ? "plain" : "keyed");
}
BENCHMARK(BM_PageRecords)->Arg(1)->Arg(0)->UseRealTime()->Unit(benchmark::kMillisecond);

// The same inserts on an encrypted file with the library's default journal
// (a rollback journal) and full syncing: two syncs per record.
void BM_InsertRecordsRollbackJournal(benchmark::State& state) {
  bench_util::StoreFolder folder{"local_store_bench"};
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
      ndb::SQLiteStatement stmt(db, ui::kInsertRecordSql);
      ui::BindRecordInsert(stmt, row);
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

// The store of 100,000 records, made once per program run. Even records are
// the long chat (agent 1001 and customer 2001), odd ones go round 200
// customers 3000..3199, alternating direction; every stamp is distinct.
constexpr int kStoreRecords = 100000;
constexpr int kSmallChats = 200;

ui::RecordRow MakeStoreRecord(int n) {
  const std::string peer = n % 2 == 0 ? "2001" : std::to_string(3000 + (n / 2) % kSmallChats);
  const bool incoming = (n / 2) % 2 == 0;
  ui::RecordRow row;
  row.fromId = incoming ? peer : "1001";
  row.fromName = incoming ? "客户" : "客服";
  row.destId = incoming ? "1001" : peer;
  row.MsgId = "5f0c2a1e-7b3d-4c9a-9e1f-" + std::to_string(100000000000LL + n);
  row.content = "您好，请问这件商品什么时候发货？订单号 " + std::to_string(n);
  row.Date = "26-12-12";
  row.Time = "10:30";
  row.timeStamp = 1765500000000LL + n;
  row.msgType = 0;
  return row;
}

// The records as an in-memory store would hold them without an index: one
// vector in the order they came. A page is the chat's offset + 10 newest
// (of one stamp, the later stored is the newer), the 10 oldest of them
// copied out oldest first.
class VectorStore {
 public:
  void Add(ui::RecordRow row) { rows_.push_back(std::move(row)); }
  std::vector<ui::RecordRow> Page(const std::string& peer, const std::string& agent, int offset) const {
    std::vector<std::size_t> chat;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
      const ui::RecordRow& row = rows_[i];
      if ((row.fromId == peer && row.destId == agent) || (row.fromId == agent && row.destId == peer)) {
        chat.push_back(i);
      }
    }
    const std::size_t end = std::min(chat.size(), static_cast<std::size_t>(offset) + 10);
    const std::size_t begin = std::min(chat.size(), static_cast<std::size_t>(offset));
    auto newer = [this](std::size_t a, std::size_t b) {
      return rows_[a].timeStamp != rows_[b].timeStamp ? rows_[a].timeStamp > rows_[b].timeStamp : a > b;
    };
    std::partial_sort(chat.begin(), chat.begin() + static_cast<std::ptrdiff_t>(end), chat.end(), newer);
    std::vector<ui::RecordRow> page;
    for (std::size_t i = end; i > begin; --i) page.push_back(rows_[chat[i - 1]]);
    return page;
  }

 private:
  std::vector<ui::RecordRow> rows_;
};

struct ChatStore {
  bench_util::StoreFolder folder{"local_store_bench"};
  std::unique_ptr<ui::UserDateDB> db;
  VectorStore vector;
  bool ready = false;
};

// Filled through one transaction of its own (storing 100,000 records one
// statement each would take minutes), then opened as the client opens it.
ChatStore& SharedChatStore() {
  static ChatStore store;
  if (store.ready) return store;
  const std::filesystem::path file = store.folder.File(1000);
  { ui::UserDateDB made(file, kKey); }
  ndb::SQLiteDB db;
  db.Open(file.string(), kKey);
  db.Exec("BEGIN");
  for (int n = 0; n < kStoreRecords; ++n) {
    ui::RecordRow row = MakeStoreRecord(n);
    ndb::SQLiteStatement stmt(
        db,
        "INSERT INTO record(fromId, fromName, remake, destId, msgType, MsgId, content, Date, Time, isRead, isSend, "
        "isResend, timeStamp) VALUES (?, ?, '', ?, ?, ?, ?, ?, ?, 0, 0, 0, ?);");
    stmt.BindText(1, row.fromId);
    stmt.BindText(2, row.fromName);
    stmt.BindText(3, row.destId);
    stmt.BindInt(4, row.msgType);
    stmt.BindText(5, row.MsgId);
    stmt.BindText(6, row.content);
    stmt.BindText(7, row.Date);
    stmt.BindText(8, row.Time);
    stmt.BindInt64(9, row.timeStamp);
    if (stmt.Step() != ndb::kSqliteDone) return store;
    store.vector.Add(std::move(row));
  }
  if (db.Exec("COMMIT") != ndb::kSqliteOk) return store;
  db.Close();
  store.db = std::make_unique<ui::UserDateDB>(file, kKey);
  store.db->SetAgentId(kAgent);
  store.ready = true;
  return store;
}

// Arguments: 0 the long chat, 1 a small one; the offset of the page.
std::wstring ChatPeer(int64_t which) { return which == 0 ? L"2001" : L"3117"; }

void BM_ChatPageStore(benchmark::State& state) {
  ChatStore& store = SharedChatStore();
  if (!store.ready) {
    state.SkipWithError("store not made");
    return;
  }
  const std::wstring peer = ChatPeer(state.range(0));
  const int start = static_cast<int>(state.range(1));
  // The key of the page that many records back.
  ui::RecordPageKey from;
  for (int skipped = 0; skipped < start; skipped += 10) {
    std::vector<ui::RecordRow> rows;
    store.db->SelectRecordPage(peer, rows, from);
  }
  // The store must give the vector's pages, or the comparison means nothing.
  {
    std::vector<ui::RecordRow> rows;
    ui::RecordPageKey key = from;
    store.db->SelectRecordPage(peer, rows, key);
    const auto expected = store.vector.Page(std::string(peer.begin(), peer.end()), "1001", start);
    if (rows.size() != 10 || expected.size() != 10 || rows.front().MsgId != expected.front().MsgId ||
        rows.back().MsgId != expected.back().MsgId) {
      state.SkipWithError("the store's page differs from the vector's");
      return;
    }
  }
  for (auto _ : state) {
    std::vector<ui::RecordRow> rows;
    ui::RecordPageKey key = from;
    if (store.db->SelectRecordPage(peer, rows, key) != 0) {
      state.SkipWithError("page failed");
      return;
    }
    benchmark::DoNotOptimize(rows.data());
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_ChatPageVector(benchmark::State& state) {
  ChatStore& store = SharedChatStore();
  const std::wstring peer_wide = ChatPeer(state.range(0));
  const std::string peer(peer_wide.begin(), peer_wide.end());
  const int start = static_cast<int>(state.range(1));
  for (auto _ : state) {
    auto rows = store.vector.Page(peer, "1001", start);
    benchmark::DoNotOptimize(rows.data());
  }
  state.SetItemsProcessed(state.iterations());
}

// The long chat's first page and one 40,000 records back; a small chat's
// first and last full page.
void ChatPageArgs(benchmark::internal::Benchmark* b) {
  b->Args({0, 0})->Args({0, 40000})->Args({1, 0})->Args({1, 240})->Unit(benchmark::kMicrosecond);
}
BENCHMARK(BM_ChatPageStore)->Apply(ChatPageArgs);
BENCHMARK(BM_ChatPageVector)->Apply(ChatPageArgs);

// Opening the login database on a file that exists: a connection given the
// pass phrase (the cipher derives the key on every open) beside a database
// object after the first in the process (the key derived then is reused).
constexpr const char* kLoginKey = "7316402958";

void BM_OpenLoginDbPassPhrase(benchmark::State& state) {
  bench_util::StoreFolder folder{"local_store_bench"};
  { ui::LoginDateDB made(folder.File(0), kLoginKey); }
  for (auto _ : state) {
    ndb::SQLiteDB db;
    db.Open(folder.File(0).string(), kLoginKey);
    if (db.Exec("SELECT count(*) FROM sqlite_master") != ndb::kSqliteOk) {
      state.SkipWithError("open failed");
      return;
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OpenLoginDbPassPhrase)->Unit(benchmark::kMillisecond);

void BM_OpenLoginDbDerivedKey(benchmark::State& state) {
  bench_util::StoreFolder folder{"local_store_bench"};
  { ui::LoginDateDB made(folder.File(0), kLoginKey); }
  for (auto _ : state) {
    ui::LoginDateDB db(folder.File(0), kLoginKey);
    if (!db.IsOpen()) {
      state.SkipWithError("open failed");
      return;
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OpenLoginDbDerivedKey)->Unit(benchmark::kMillisecond);

void PrintRatio(const bench_util::RatioReporter& runs, const char* what, const std::string& subject,
                const std::string& baseline, const char* items = "records") {
  const double ours = runs.Rate(subject);
  const double base = runs.Rate(baseline);
  if (ours > 0 && base > 0) {
    std::printf("ratio %s, time %s / %s: %.2f  (%.0f vs %.0f %s per second)\n", what, subject.c_str(),
                baseline.c_str(), base / ours, ours, base, items);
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
    PrintRatio(runs, "opening the login database, derived key reused vs pass phrase", "BM_OpenLoginDbDerivedKey",
               "BM_OpenLoginDbPassPhrase", "opens");
    for (const char* args : {"0/0", "0/40000", "1/0", "1/240"}) {
      const std::string what = std::string("chat page (chat/offset ") + args + "), store vs vector";
      PrintRatio(runs, what.c_str(), std::string("BM_ChatPageStore/") + args,
                 std::string("BM_ChatPageVector/") + args, "pages");
    }
  });
}
