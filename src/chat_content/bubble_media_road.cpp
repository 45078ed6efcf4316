#include "chat_content/bubble_media_road.h"

#include <array>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "core/ffmpeg_convert.h"
#include "framework/base/thread_manager.h"

namespace ui {

namespace {

class Road {
 public:
  Road() = default;
  // The task under way ends first; what is still queued is dropped.
  ~Road() {
    {
      std::lock_guard<std::mutex> guard(lock_);
      stopping_ = true;
      tasks_.clear();
    }
    wake_.notify_all();
    if (worker_.joinable()) worker_.join();
  }

  void Post(nbase::StdClosure task) {
    {
      std::lock_guard<std::mutex> guard(lock_);
      if (stopping_) return;
      tasks_.push_back(std::move(task));
      if (!worker_.joinable()) worker_ = std::thread([this] { Run(); });
    }
    wake_.notify_all();
  }

  bool WaitIdle(std::chrono::steady_clock::time_point until) {
    std::unique_lock<std::mutex> guard(lock_);
    return idle_.wait_until(guard, until, [this] { return tasks_.empty() && !busy_; });
  }

 private:
  void Run() {
    for (;;) {
      nbase::StdClosure task;
      {
        std::unique_lock<std::mutex> guard(lock_);
        wake_.wait(guard, [this] { return stopping_ || !tasks_.empty(); });
        if (stopping_) return;
        task = std::move(tasks_.front());
        tasks_.pop_front();
        busy_ = true;
      }
      task();
      {
        std::lock_guard<std::mutex> guard(lock_);
        busy_ = false;
      }
      idle_.notify_all();
    }
  }

  std::mutex lock_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<nbase::StdClosure> tasks_;
  bool busy_ = false;
  bool stopping_ = false;
  std::thread worker_;
};

constexpr std::size_t kRoadCount = 5;

std::array<Road, kRoadCount>& Roads() {
  static std::array<Road, kRoadCount> roads;
  return roads;
}

// Targets being converted now, by any thread.
std::mutex g_convert_lock;
std::condition_variable g_convert_done;
std::set<std::string> g_converting;

}  // namespace

void PostToBubbleRoad(BubbleRoad road, nbase::StdClosure task) {
  Roads()[static_cast<std::size_t>(road)].Post(std::move(task));
}

void PostToBubbleUi(nbase::StdClosure task) { nbase::ThreadManager::PostTask(nbase::kThreadUI, std::move(task)); }

bool WaitBubbleRoadsIdle(std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  bool idle = true;
  for (Road& road : Roads()) idle = road.WaitIdle(until) && idle;
  return idle;
}

bool ConvertMediaOnce(const std::string& source, const std::string& target) {
  {
    std::unique_lock<std::mutex> guard(g_convert_lock);
    g_convert_done.wait(guard, [&] { return g_converting.count(target) == 0; });
    g_converting.insert(target);
  }
  // Skipped by FfmpegConvert when an earlier run left the target.
  const bool ok = FfmpegConvert(source.c_str(), target.c_str());
  {
    std::lock_guard<std::mutex> guard(g_convert_lock);
    g_converting.erase(target);
  }
  g_convert_done.notify_all();
  return ok;
}

}  // namespace ui
