// The user database as the message handlers use it: each chat record is
// stored by its own statement, and the chat window pages back through them
// ten at a time. Each is run on an encrypted file (with the key) and on a
// plain one (the same library without a key); the last lines print the
// cost of the encryption as a ratio (the plain file gets the encrypted
// one's page size, the cipher's, so the ratio weighs the encryption alone).
// One more run stores records with a rollback journal and full syncing, the
// library's defaults, for the journal settings the store uses (a write-ahead
// log, "NORMAL" syncing). The write-ahead log after a run of back-to-back
// inserts, checkpointed by the store's thread or by the library in the
// commit: its size at the end of the run and once the commits pause.
// Opening the login database with and without the key derived before. Last,
// pages of chats in a store of 100,000 records (one chat of 50,000
// and 200 of 250), read by key, beside the same pages taken from the same
// records held in one vector per chat in its order, and beside the offset
// pages were read by before: pages the statement reads (none of the last
// few the store keeps), the same page read again (the one kept), and pages
// walked back one after another, each read once. In the same store, the received messages not
// read yet (the newest few), as sign-in reads them for the badges, beside
// the same query made to read the whole table. Repetitions in random
// interleaving, medians.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "bench_util.h"
#include "core/records.h"
#include "core/date_db_connection.h"
#include "core/login_date_db.h"
#include "core/record_insert.h"
#include "core/record_page_memo.h"
#include "core/sqlite_db.h"
#include "core/user_date_db.h"
#include "core/wal_checkpointer.h"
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

// A store file for one side of the keyed/plain comparison: the keyed one
// as the client makes it, the plain one first made with the keyed one's
// page size. False (with the benchmark skipped) when that fails.
bool PrepareStoreFile(benchmark::State& state, const bench_util::StoreFolder& folder, int n, bool keyed) {
  static const int page_size = [] {
    bench_util::StoreFolder probe{"local_store_bench_probe"};
    return bench_util::EncryptedPageSize(probe.File(0));
  }();
  state.counters["page_size"] = page_size;
  if (keyed) return true;
  if (page_size <= 0 || !bench_util::MakePlainStoreFile(folder.File(n), page_size)) {
    state.SkipWithError("the plain file could not be given the keyed one's page size");
    return false;
  }
  return true;
}

void BM_InsertRecords(benchmark::State& state) {
  const std::string key = state.range(0) != 0 ? kKey : "";
  bench_util::StoreFolder folder{"local_store_bench"};
  int file = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (!PrepareStoreFile(state, folder, ++file, !key.empty())) return;
    ui::UserDateDB db(folder.File(file), key);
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
  if (!PrepareStoreFile(state, folder, 0, !key.empty())) return;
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

// The same records inserted back to back, one commit each, through the
// store's connection (arg 1: its checkpoint thread checkpoints the log and
// starts it afresh once the commits pause) and through a connection that
// leaves the log to the library's own checkpoint, made in the commit that
// crosses 1,000 frames (arg 0). Beside the time: the log file's size at
// the end of the run and once the commits have paused (until the thread
// has cut it back, half a minute at most), in megabytes.
std::uintmax_t LogBytes(const std::filesystem::path& file) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(file.string() + "-wal", error);
  return error ? 0 : size;
}

void BM_InsertRunLog(benchmark::State& state) {
  const bool thread = state.range(0) != 0;
  bench_util::StoreFolder folder{"local_store_bench"};
  int file = 0;
  double at_end = 0;
  double paused = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::filesystem::path path = folder.File(++file);
    ui::DateDbConnection store("bench", ui::UserDateDB::Schema());
    ndb::SQLiteDB own;
    if (thread ? !store.Open(path, kKey) : !own.Open(path.string(), kKey)) {
      state.SkipWithError("open failed");
      return;
    }
    if (!thread) {
      own.Exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;");
      for (const std::string& statement : ui::UserDateDB::Schema()) own.Exec(statement);
    }
    state.ResumeTiming();
    for (int n = 0; n < kRecords; ++n) {
      std::unique_lock<std::recursive_mutex> guard(store.lock(), std::defer_lock);
      if (thread) guard.lock();
      ndb::SQLiteStatement stmt(thread ? store.db() : own, ui::kInsertRecordSql);
      ui::BindRecordInsert(stmt, MakeRecord(n));
      if (stmt.Step() != ndb::kSqliteDone) {
        state.SkipWithError("insert failed");
        return;
      }
    }
    state.PauseTiming();
    at_end = static_cast<double>(LogBytes(path));
    int page_size = 0;
    {
      ndb::SQLiteStatement stmt(thread ? store.db() : own, "PRAGMA page_size");
      if (stmt.Step() == ndb::kSqliteRow) page_size = stmt.ColumnInt(0);
    }
    const std::uintmax_t limit =
        32 + static_cast<std::uintmax_t>(ui::WalCheckpointer::kFrames) * (24 + static_cast<std::uintmax_t>(page_size));
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (thread && LogBytes(path) > limit && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    paused = static_cast<double>(LogBytes(path));
    store.Close();
    own.Close();
    state.ResumeTiming();
  }
  state.counters["log_mb_at_end"] = at_end / 1e6;
  state.counters["log_mb_paused"] = paused / 1e6;
  state.SetItemsProcessed(state.iterations() * kRecords);
  state.SetLabel(thread ? "checkpoint thread" : "library's checkpoint");
}
BENCHMARK(BM_InsertRunLog)->Arg(1)->Arg(0)->UseRealTime()->Unit(benchmark::kMillisecond);

// The store of 100,000 records, made once per program run. Even records are
// the long chat (agent 1001 and customer 2001), odd ones go round 200
// customers 3000..3199, alternating direction; every stamp is distinct.
// All but the newest kUnreadRecords are read (half of those are the
// agent's own, which sign-in does not count).
constexpr int kStoreRecords = 100000;
constexpr int kSmallChats = 200;
constexpr int kUnreadRecords = 400;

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
  row.isRead = n < kStoreRecords - kUnreadRecords;
  return row;
}

// The records as an in-memory store that pages cheaply would hold them:
// one vector per chat, in the chat's order (by stamp, then as stored). A
// page below a key is found by a binary search and its 10 records copied
// out oldest first: the floor under a page of the store, which finds its
// place through the chat index the same way.
class ChatVectors {
 public:
  // Where a page begins: below the record at this place of its chat.
  using Key = std::size_t;

  void Add(const std::string& agent, ui::RecordRow row) {
    const std::string& peer = row.fromId == agent ? row.destId : row.fromId;
    std::vector<Entry>& chat = chats_[peer];
    Entry entry{row.timeStamp, next_++, std::move(row)};
    // Records come in stamp order here, so this is an append.
    auto at = std::upper_bound(chat.begin(), chat.end(), entry, Older);
    chat.insert(at, std::move(entry));
  }
  // The key below which the newest page begins.
  Key Newest(const std::string& peer) const {
    auto it = chats_.find(peer);
    return it == chats_.end() ? 0 : it->second.size();
  }
  // The page below key, oldest first; key moves below its oldest record.
  // The key is a stamp and an order, as the store's is, and found again.
  std::vector<ui::RecordRow> Page(const std::string& peer, std::int64_t stamp, std::uint64_t order, Key* key) const {
    std::vector<ui::RecordRow> page;
    auto it = chats_.find(peer);
    if (it == chats_.end()) return page;
    const std::vector<Entry>& chat = it->second;
    const Entry probe{stamp, order, {}};
    const std::size_t end = static_cast<std::size_t>(std::lower_bound(chat.begin(), chat.end(), probe, Older) -
                                                     chat.begin());
    const std::size_t begin = end >= 10 ? end - 10 : 0;
    for (std::size_t i = begin; i < end; ++i) page.push_back(chat[i].row);
    *key = begin;
    return page;
  }
  // The stamp and order of the record at a place, to build the next key.
  std::pair<std::int64_t, std::uint64_t> At(const std::string& peer, Key key) const {
    const std::vector<Entry>& chat = chats_.at(peer);
    if (key >= chat.size()) return {INT64_MAX, UINT64_MAX};
    return {chat[key].stamp, chat[key].order};
  }

 private:
  struct Entry {
    std::int64_t stamp;
    std::uint64_t order;
    ui::RecordRow row;
  };
  static bool Older(const Entry& a, const Entry& b) {
    return a.stamp != b.stamp ? a.stamp < b.stamp : a.order < b.order;
  }
  std::map<std::string, std::vector<Entry>> chats_;
  std::uint64_t next_ = 0;
};

struct ChatStore {
  bench_util::StoreFolder folder{"local_store_bench"};
  std::filesystem::path file;
  std::unique_ptr<ui::UserDateDB> db;
  ChatVectors vectors;
  bool ready = false;
};

// Filled through one transaction of its own (storing 100,000 records one
// statement each would take minutes), then opened as the client opens it.
ChatStore& SharedChatStore() {
  static ChatStore store;
  if (store.ready) return store;
  store.file = store.folder.File(1000);
  { ui::UserDateDB made(store.file, kKey); }
  ndb::SQLiteDB db;
  db.Open(store.file.string(), kKey);
  db.Exec("BEGIN");
  for (int n = 0; n < kStoreRecords; ++n) {
    ui::RecordRow row = MakeStoreRecord(n);
    ndb::SQLiteStatement stmt(db, ui::kInsertRecordSql);
    ui::BindRecordInsert(stmt, row);
    if (stmt.Step() != ndb::kSqliteDone) return store;
    store.vectors.Add("1001", std::move(row));
  }
  if (db.Exec("COMMIT") != ndb::kSqliteOk) return store;
  db.Close();
  store.db = std::make_unique<ui::UserDateDB>(store.file, kKey);
  store.db->SetAgentId(kAgent);
  store.ready = true;
  return store;
}

// Arguments: 0 the long chat, 1 a small one; how many records back the
// page begins.
std::string ChatPeer(int64_t which) { return which == 0 ? "2001" : "3117"; }

std::vector<std::string> Ids(const std::vector<ui::RecordRow>& rows) {
  std::vector<std::string> ids;
  for (const ui::RecordRow& row : rows) ids.push_back(row.MsgId);
  return ids;
}

// The keys of count pages of the chat next to each other, as the chat
// window reaches them (page by page): the page that many records back and
// those below it, or above it where the chat ends. The page that many
// records back must be the vectors' page there, or the comparison means
// nothing: false (with the benchmark skipped) when it is not.
bool ChatPageKeys(benchmark::State& state, ChatStore& store, std::size_t count,
                  std::vector<ui::RecordPageKey>* keys) {
  if (!store.ready) {
    state.SkipWithError("store not made");
    return false;
  }
  const std::string peer_text = ChatPeer(state.range(0));
  const std::wstring peer(peer_text.begin(), peer_text.end());
  const std::size_t back = static_cast<std::size_t>(state.range(1));
  const std::size_t wanted = back / 10;
  std::vector<ui::RecordPageKey> all;
  std::vector<ui::RecordRow> page_back;
  ui::RecordPageKey key;
  while (all.size() < wanted + count) {
    const ui::RecordPageKey before = key;
    std::vector<ui::RecordRow> rows;
    store.db->SelectRecordPage(peer, rows, key);
    if (rows.empty()) break;
    if (all.size() == wanted) page_back = rows;
    all.push_back(before);
  }
  const std::size_t end = std::min(all.size(), wanted + count);
  const std::size_t begin = end >= count ? end - count : 0;
  keys->assign(all.begin() + static_cast<std::ptrdiff_t>(begin), all.begin() + static_cast<std::ptrdiff_t>(end));
  ChatVectors::Key place = 0;
  const std::size_t newest = store.vectors.Newest(peer_text);
  const auto from = store.vectors.At(peer_text, newest - back);
  const auto expected = store.vectors.Page(peer_text, from.first, from.second, &place);
  if (keys->size() != count || page_back.size() != 10 || Ids(page_back) != Ids(expected)) {
    state.SkipWithError("the store's page differs from the vectors'");
    return false;
  }
  return true;
}

// A page as the statement reads it: the store keeps the last few pages it
// read, so the pages read in turn are one more than it keeps, and none is
// found kept: the page that many records back and those next to it (80
// records further back at most, or nearer where the chat ends).
void BM_ChatPageStore(benchmark::State& state) {
  ChatStore& store = SharedChatStore();
  std::vector<ui::RecordPageKey> keys;
  if (!ChatPageKeys(state, store, ui::RecordPageMemo::kPages + 1, &keys)) return;
  const std::string peer_text = ChatPeer(state.range(0));
  const std::wstring peer(peer_text.begin(), peer_text.end());
  std::size_t next = 0;
  for (auto _ : state) {
    std::vector<ui::RecordRow> rows;
    ui::RecordPageKey key = keys[next];
    next = (next + 1) % keys.size();
    if (store.db->SelectRecordPage(peer, rows, key) != 0) {
      state.SkipWithError("page failed");
      return;
    }
    benchmark::DoNotOptimize(rows.data());
  }
  state.SetItemsProcessed(state.iterations());
}

// The same page read again and again, nothing written in between: the
// store gives the page it keeps.
void BM_ChatPageStoreAgain(benchmark::State& state) {
  ChatStore& store = SharedChatStore();
  std::vector<ui::RecordPageKey> keys;
  if (!ChatPageKeys(state, store, 1, &keys)) return;
  const std::string peer_text = ChatPeer(state.range(0));
  const std::wstring peer(peer_text.begin(), peer_text.end());
  for (auto _ : state) {
    std::vector<ui::RecordRow> rows;
    ui::RecordPageKey key = keys.front();
    if (store.db->SelectRecordPage(peer, rows, key) != 0) {
      state.SkipWithError("page failed");
      return;
    }
    benchmark::DoNotOptimize(rows.data());
  }
  state.SetItemsProcessed(state.iterations());
}

// Pages read one after another back through the chat, each read once
// (from the newest again at its beginning): what paging back costs when no
// page was read before.
void BM_ChatPageStoreWalk(benchmark::State& state) {
  ChatStore& store = SharedChatStore();
  if (!store.ready) {
    state.SkipWithError("store not made");
    return;
  }
  const std::string peer_text = ChatPeer(state.range(0));
  const std::wstring peer(peer_text.begin(), peer_text.end());
  ui::RecordPageKey key;
  for (auto _ : state) {
    std::vector<ui::RecordRow> rows;
    if (store.db->SelectRecordPage(peer, rows, key) != 0) {
      state.SkipWithError("page failed");
      return;
    }
    if (rows.empty()) key = ui::RecordPageKey();
    benchmark::DoNotOptimize(rows.data());
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_ChatPageVectors(benchmark::State& state) {
  ChatStore& store = SharedChatStore();
  if (!store.ready) {
    state.SkipWithError("store not made");
    return;
  }
  const std::string peer = ChatPeer(state.range(0));
  const std::size_t back = static_cast<std::size_t>(state.range(1));
  const auto from = store.vectors.At(peer, store.vectors.Newest(peer) - back);
  for (auto _ : state) {
    ChatVectors::Key key = 0;
    auto rows = store.vectors.Page(peer, from.first, from.second, &key);
    benchmark::DoNotOptimize(rows.data());
    benchmark::DoNotOptimize(key);
  }
  state.SetItemsProcessed(state.iterations());
}

// The statement chat pages were read by before they were read by key: an
// offset, which walks every record before the page. On a connection of its
// own to the same file.
void BM_ChatPageByOffset(benchmark::State& state) {
  ChatStore& store = SharedChatStore();
  ndb::SQLiteDB db;
  if (!store.ready || !db.Open(store.file.string(), kKey)) {
    state.SkipWithError("store not made");
    return;
  }
  const std::string peer = ChatPeer(state.range(0));
  const int back = static_cast<int>(state.range(1));
  for (auto _ : state) {
    ndb::SQLiteStatement stmt(
        db,
        "SELECT * FROM record WHERE rowid IN (SELECT r FROM (SELECT timeStamp AS t, rowid AS r FROM record WHERE "
        "fromId = ?1 AND destId = ?2 UNION ALL SELECT timeStamp, rowid FROM record WHERE fromId = ?2 AND destId = ?1 "
        "AND ?1 <> ?2 ORDER BY 1 DESC, 2 DESC LIMIT ?3 OFFSET ?4)) ORDER BY timeStamp DESC, rowid DESC");
    stmt.BindText(1, peer);
    stmt.BindText(2, "1001");
    stmt.BindInt(3, 10);
    stmt.BindInt(4, back);
    int rows = 0;
    while (stmt.Step() == ndb::kSqliteRow) ++rows;
    if (rows != 10) {
      state.SkipWithError("page by offset failed");
      return;
    }
  }
  state.SetItemsProcessed(state.iterations());
}

// The long chat's first page and one 40,000 records back; a small chat's
// first and last full page.
void ChatPageArgs(benchmark::internal::Benchmark* b) {
  b->Args({0, 0})->Args({0, 40000})->Args({1, 0})->Args({1, 240})->Unit(benchmark::kMicrosecond);
}
BENCHMARK(BM_ChatPageStore)->Apply(ChatPageArgs);
BENCHMARK(BM_ChatPageStoreAgain)->Apply(ChatPageArgs);
BENCHMARK(BM_ChatPageVectors)->Apply(ChatPageArgs);
BENCHMARK(BM_ChatPageStoreWalk)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ChatPageByOffset)->Args({0, 0})->Args({0, 40000})->Unit(benchmark::kMicrosecond);

// The received messages not read yet, as sign-in reads them: through the
// unread index (arg 1), or with the same statement made to walk the whole
// table (arg 0), on a connection of its own.
void BM_UnreadAtSignIn(benchmark::State& state) {
  ChatStore& store = SharedChatStore();
  ndb::SQLiteDB db;
  if (!store.ready || !db.Open(store.file.string(), kKey)) {
    state.SkipWithError("store not made");
    return;
  }
  std::string scan = ui::UserDateDB::UnreadReceivedSql();
  scan.replace(scan.find("FROM record"), std::string("FROM record").size(), "FROM record NOT INDEXED");
  const std::size_t expected = kUnreadRecords / 2;
  for (auto _ : state) {
    std::size_t rows = 0;
    if (state.range(0) != 0) {
      std::vector<ui::UnreadRecord> records;
      store.db->SelectUnreadReceived(records);
      rows = records.size();
    } else {
      ndb::SQLiteStatement stmt(db, scan);
      stmt.BindText(1, "1001");
      while (stmt.Step() == ndb::kSqliteRow) ++rows;
    }
    if (rows != expected) {
      state.SkipWithError("unread records missing");
      return;
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_UnreadAtSignIn)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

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
  bench_util::RunDefaults defaults;
  defaults.repetitions = 3;
  return bench_util::RunBenchmarks(argc, argv, [](const bench_util::RatioReporter& runs) {
    PrintRatio(runs, "insert, one statement per record", "BM_InsertRecords/1", "BM_InsertRecords/0");
    PrintRatio(runs, "paging 10 at a time", "BM_PageRecords/1", "BM_PageRecords/0");
    PrintRatio(runs, "insert, rollback journal + full sync vs write-ahead log + normal sync (both keyed)",
               "BM_InsertRecordsRollbackJournal", "BM_InsertRecords/1");
    PrintRatio(runs, "insert run, checkpoint thread vs the library's checkpoint in the commit", "BM_InsertRunLog/1",
               "BM_InsertRunLog/0");
    for (const char* args : {"1", "0"}) {
      const std::string name = std::string("BM_InsertRunLog/") + args;
      std::printf("log after %d back-to-back inserts (%s): %.1f MB at the end, %.1f MB once they pause\n", kRecords,
                  args[0] == '1' ? "checkpoint thread" : "library's checkpoint", runs.Counter(name, "log_mb_at_end"),
                  runs.Counter(name, "log_mb_paused"));
    }
    PrintRatio(runs, "opening the login database, derived key reused vs pass phrase", "BM_OpenLoginDbDerivedKey",
               "BM_OpenLoginDbPassPhrase", "opens");
    // A page far back costs what the first page costs (goal <= 1.5), and
    // a page of the store at most twice what the per-chat vectors' costs
    // (goal <= 2).
    PrintRatio(runs, "chat page 40,000 records back vs the first page (goal <= 1.5)", "BM_ChatPageStore/0/40000",
               "BM_ChatPageStore/0/0", "pages");
    for (const char* args : {"0/0", "0/40000", "1/0", "1/240"}) {
      const std::string what = std::string("chat page (chat/records back ") + args + "), store vs vectors (goal <= 2)";
      PrintRatio(runs, what.c_str(), std::string("BM_ChatPageStore/") + args,
                 std::string("BM_ChatPageVectors/") + args, "pages");
      const std::string again =
          std::string("chat page read again (chat/records back ") + args + "), store vs vectors (goal <= 2)";
      PrintRatio(runs, again.c_str(), std::string("BM_ChatPageStoreAgain/") + args,
                 std::string("BM_ChatPageVectors/") + args, "pages");
    }
    for (const char* chat : {"0", "1"}) {
      const std::string what = std::string("chat pages walked back, each read once (chat ") + chat + "), store vs vectors";
      PrintRatio(runs, what.c_str(), std::string("BM_ChatPageStoreWalk/") + chat,
                 std::string("BM_ChatPageVectors/") + chat + "/0", "pages");
    }
    PrintRatio(runs, "unread records at sign-in, whole table vs the unread index (100,000 records, 200 unread)",
               "BM_UnreadAtSignIn/0", "BM_UnreadAtSignIn/1", "reads");
    for (const char* args : {"0/0", "0/40000"}) {
      const std::string what = std::string("chat page (chat/records back ") + args + "), by offset vs by key";
      PrintRatio(runs, what.c_str(), std::string("BM_ChatPageByOffset/") + args,
                 std::string("BM_ChatPageStore/") + args, "pages");
    }
  }, defaults);
}
