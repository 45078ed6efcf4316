#include "core/wal_checkpointer.h"

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "core/sqlite_db.h"
#include "framework/base/logger.h"

namespace ui {

namespace {

// Opens db on file unless it is open. The connection takes up the file's
// log only once it has read from the file (and its key is checked then).
bool Connect(ndb::SQLiteDB& db, const std::filesystem::path& file, const std::string& key) {
  if (db.IsValid()) return true;
  if (db.Open(file.string(), key) && db.Exec("SELECT count(*) FROM sqlite_master;") == ndb::kSqliteOk) return true;
  db.Close();
  return false;
}

}  // namespace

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
  ndb::SQLiteDB db;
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
    const int result = Connect(db, file, key) ? db.CheckpointPassive() : ndb::kSqliteError;
    if (result != ndb::kSqliteOk && result != ndb::kSqliteBusy && !told) {
      // The file's own connection checkpoints what is left when it closes.
      told = true;
      QLOG_WAR(state->log_source, L"checkpoint of {0} failed: {1} {2}") << file.string() << result << db.ErrorMessage();
    }
    state->runs.fetch_add(1);
  }
  db.Close();
}

}  // namespace ui
