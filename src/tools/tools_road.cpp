#include "tools/tools_road.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "framework/base/logger.h"
#include "framework/base/thread_manager.h"

namespace {

constexpr const char* kLogSource = "tools_road";

// Tasks posted and not yet finished, replies on the UI thread included.
std::atomic<int> g_pending{0};

class Road {
 public:
  bool Post(std::function<void()> task) {
    std::lock_guard<std::mutex> guard(lock_);
    if (!started_) {
      // Detached and never destroyed: a transfer still waiting on the
      // service at exit must not meet a destroyed road.
      std::thread(&Road::Run, this).detach();
      started_ = true;
    }
    tasks_.push_back(std::move(task));
    wake_.notify_one();
    return true;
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
      }
      task();
      g_pending.fetch_sub(1);
    }
  }

  std::mutex lock_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  bool started_ = false;
};

Road& RoadOf(ToolsRoad road) {
  static auto* roads = new std::array<Road, 2>;
  return (*roads)[road == ToolsRoad::kService ? 0 : 1];
}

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
