#include "tools/tools_road.h"

#include <array>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

#include "framework/base/logger.h"
#include "framework/base/thread_manager.h"

namespace {

constexpr const char* kLogSource = "tools_road";

// Tasks posted and not yet finished, replies on the UI thread included.
std::atomic<int> g_pending{0};
std::atomic<bool> g_cancel{false};

class Road {
 public:
  bool Post(std::function<void()> task) {
    std::lock_guard<std::mutex> guard(lock_);
    if (!started_) {
      // Detached and never destroyed: a transfer still waiting on the
      // service when the client gives up stopping it must not meet a
      // destroyed road.
      std::thread(&Road::Run, this).detach();
      started_ = true;
    }
    tasks_.push_back(std::move(task));
    wake_.notify_all();
    return true;
  }

  // Drops what has not started; true once nothing runs, within limit.
  bool Stop(std::chrono::steady_clock::time_point until) {
    std::unique_lock<std::mutex> guard(lock_);
    g_pending.fetch_sub(static_cast<int>(tasks_.size()));
    tasks_.clear();
    return idle_.wait_until(guard, until, [this] { return !running_; });
  }

 private:
  void Run() {
    for (;;) {
      std::function<void()> task;
      {
        std::unique_lock<std::mutex> guard(lock_);
        wake_.wait(guard, [this] { return !tasks_.empty(); });
        task = std::move(tasks_.front());
        tasks_.pop_front();
        running_ = true;
      }
      task();
      task = nullptr;
      {
        std::lock_guard<std::mutex> guard(lock_);
        running_ = false;
      }
      idle_.notify_all();
      g_pending.fetch_sub(1);
    }
  }

  std::mutex lock_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<std::function<void()>> tasks_;
  bool started_ = false;
  bool running_ = false;
};

std::array<Road, 2>& Roads() {
  static auto* roads = new std::array<Road, 2>;
  return *roads;
}

Road& RoadOf(ToolsRoad road) { return Roads()[road == ToolsRoad::kService ? 0 : 1]; }

}  // namespace

bool PostToToolsRoad(ToolsRoad road, std::function<void()> task) {
  g_pending.fetch_add(1);
  try {
    return RoadOf(road).Post(std::move(task));
  } catch (const std::system_error& error) {
    g_pending.fetch_sub(1);
    QLOG_ERR(kLogSource, L"no worker thread: {0}") << error.what();
    return false;
  }
}

void PostToolsReply(std::function<void()> reply) {
  g_pending.fetch_add(1);
  struct Done {
    ~Done() { g_pending.fetch_sub(1); }
  };
  auto task = [reply = std::move(reply), done = std::make_shared<Done>()] { reply(); };
  // Without a UI thread (the process is ending) the reply is dropped and
  // its count goes with it.
  nbase::ThreadManager::PostTask(nbase::kThreadUI, std::move(task));
}

bool ToolsRoadsBusy() { return g_pending.load() > 0; }

const std::atomic<bool>* ToolsRoadsCancel() { return &g_cancel; }

bool StopToolsRoads(std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  g_cancel.store(true);
  bool idle = true;
  for (Road& road : Roads()) idle = road.Stop(until) && idle;
  g_cancel.store(false);
  if (!idle) QLOG_WAR(kLogSource, L"a tools task still runs after the stop");
  return idle;
}
