#include "core/wal_checkpointer.h"

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "core/sqlite_db.h"
#include "framework/base/logger.h"

namespace ui {

namespace {

// The log file: a header, then for each frame a header and a page.
constexpr std::int64_t kLogHeaderBytes = 32;
constexpr std::int64_t kFrameHeaderBytes = 24;

int QueryInt(const ndb::SQLiteDB& db, const char* sql, int& value) {
  ndb::SQLiteStatement statement(db, sql);
  const int result = statement.Step();
  if (result != ndb::kSqliteRow) return result == ndb::kSqliteDone ? ndb::kSqliteError : result;
  value = statement.ColumnInt(0);
  return ndb::kSqliteOk;
}

// Opens db on file unless it is open. The connection takes up the file's
// log only once it has read from the file (and its key is checked then).
bool Connect(ndb::SQLiteDB& db, const std::filesystem::path& file, const std::string& key) {
  if (db.IsValid()) return true;
  if (db.Open(file.string(), key) && db.Exec("SELECT count(*) FROM sqlite_master;") == ndb::kSqliteOk) return true;
  db.Close();
  return false;
}

// A read transaction on a connection of its own. While it lasts, no other
// connection can start the log afresh: a write that finds the log copied
// whole appends to it instead. (Unless the log was copied whole already
// when the read began: a read of the file alone holds nothing back.)
class ReadHold {
 public:
  explicit ReadHold(ndb::SQLiteDB& db) : db_(db) {
    held_ = db_.Exec("BEGIN; SELECT count(*) FROM sqlite_master;") == ndb::kSqliteOk;
    if (!held_) db_.Exec("ROLLBACK;");
  }
  ~ReadHold() { Release(); }
  ReadHold(const ReadHold&) = delete;
  ReadHold& operator=(const ReadHold&) = delete;

  bool held() const { return held_; }
  void Release() {
    if (held_) db_.Exec("COMMIT;");
    held_ = false;
  }

 private:
  ndb::SQLiteDB& db_;
  bool held_ = false;
};

// Writes the first page again as it stands, under the write lock taken
// before the hold goes. The library starts the log afresh for a write that
// finds it copied whole with nobody reading from it, and the write's first
// frame syncs the fresh log's header here; should a commit have come
// between, the page is merely appended.
int StartLogAfresh(ndb::SQLiteDB& db, ReadHold& hold) {
  int result = db.Exec("BEGIN IMMEDIATE;");
  hold.Release();
  if (result != ndb::kSqliteOk) return result;
  int version = 0;
  result = QueryInt(db, "PRAGMA user_version", version);
  if (result == ndb::kSqliteOk) result = db.Exec("PRAGMA user_version=" + std::to_string(version) + ";");
  if (result == ndb::kSqliteOk) result = db.Exec("COMMIT;");
  if (result != ndb::kSqliteOk) db.Exec("ROLLBACK;");
  return result;
}

// A passive checkpoint and, when it copied the whole log, the log started
// afresh. The hold keeps the commits of the file's own connection from
// starting it between the two. kSqliteOk, or the library's code
// (kSqliteBusy: another checkpoint ran).
int CheckpointOnce(ndb::SQLiteDB& db, ndb::SQLiteDB& hold_db) {
  ReadHold hold(hold_db);
  int log = 0;
  int copied = 0;
  int result = db.CheckpointPassive(&log, &copied);
  if (result != ndb::kSqliteOk || !hold.held() || log == 0 || copied != log) return result;
  // Commits made while it copied lie beyond what it saw. A second pass
  // sees them; it copies nothing (the hold keeps the copy where it is),
  // so it costs no sync.
  result = db.CheckpointPassive(&log, &copied);
  if (result != ndb::kSqliteOk || copied != log) return result;
  return StartLogAfresh(db, hold);
}

}  // namespace

int WalCheckpointer::LimitLog(ndb::SQLiteDB& db) {
  int page_size = 0;
  const int result = QueryInt(db, "PRAGMA page_size", page_size);
  if (result != ndb::kSqliteOk) return result;
  const std::int64_t limit = kLogHeaderBytes + kFrames * (kFrameHeaderBytes + page_size);
  return db.Exec("PRAGMA journal_size_limit=" + std::to_string(limit) + ";");
}

struct WalCheckpointer::State {
  std::string log_source;
  std::mutex lock;
  std::condition_variable wake;
  std::thread thread;
  bool requested = false;
  bool stopping = false;
  std::filesystem::path file;
  std::string key;
  std::atomic<std::size_t> runs{0};
};

WalCheckpointer::WalCheckpointer(std::string log_source) : state_(std::make_shared<State>()) {
  state_->log_source = std::move(log_source);
}

WalCheckpointer::~WalCheckpointer() { Stop(); }

void WalCheckpointer::Target(const std::filesystem::path& file, const std::string& key) {
  std::lock_guard<std::mutex> guard(state_->lock);
  state_->file = file;
  state_->key = key;
}

bool WalCheckpointer::Request() {
  std::lock_guard<std::mutex> guard(state_->lock);
  if (state_->stopping || state_->file.empty()) return false;
  if (!state_->thread.joinable()) {
    try {
      state_->thread = std::thread(&WalCheckpointer::Run, state_);
    } catch (const std::system_error& error) {
      QLOG_ERR(state_->log_source, L"no thread for checkpoints: {0}") << error.what();
      return false;
    }
  }
  state_->requested = true;
  state_->wake.notify_one();
  return true;
}

void WalCheckpointer::Stop() {
  std::thread thread;
  {
    std::lock_guard<std::mutex> guard(state_->lock);
    state_->stopping = true;
    state_->wake.notify_one();
    thread = std::move(state_->thread);
  }
  if (thread.joinable()) thread.join();
  std::lock_guard<std::mutex> guard(state_->lock);
  state_->stopping = false;
  state_->requested = false;
}

std::size_t WalCheckpointer::Runs() const { return state_->runs.load(); }

void WalCheckpointer::Run(const std::shared_ptr<State>& state) {
  pthread_setname_np(pthread_self(), "wal_checkpoint");
  // db checkpoints and starts the log afresh; hold only reads.
  ndb::SQLiteDB db;
  ndb::SQLiteDB hold;
  bool told = false;
  for (;;) {
    std::filesystem::path file;
    std::string key;
    {
      std::unique_lock<std::mutex> guard(state->lock);
      state->wake.wait(guard, [&state] { return state->stopping || state->requested; });
      if (state->stopping) break;
      state->requested = false;
      file = state->file;
      key = state->key;
    }
    int result = ndb::kSqliteError;
    const bool opening = !db.IsValid();
    if (Connect(db, file, key)) {
      if (opening) {
        // A fresh log's first write is then this thread's: it syncs the
        // header and no more. Failing these, the log is merely not cut back.
        db.Exec("PRAGMA synchronous=NORMAL;");
        LimitLog(db);
      }
      if (Connect(hold, file, key)) result = CheckpointOnce(db, hold);
    }
    if (result != ndb::kSqliteOk && result != ndb::kSqliteBusy && !told) {
      // The file's own connection checkpoints what is left when it closes.
      told = true;
      QLOG_WAR(state->log_source, L"checkpoint of {0} failed: {1} {2}") << file.string() << result << db.ErrorMessage();
    }
    state->runs.fetch_add(1);
  }
  hold.Close();
  db.Close();
}

}  // namespace ui
