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
#include "media/avi_conversion.h"

namespace ui {

namespace {

class Road {
 public:
  void Post(nbase::StdClosure task) {
    {
      std::lock_guard<std::mutex> guard(lock_);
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
        wake_.wait(guard, [this] { return !tasks_.empty(); });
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
  std::thread worker_;
};

constexpr std::size_t kRoadCount = static_cast<std::size_t>(BubbleRoad::kSearch) + 1;

// The roads live as long as the process and are never joined: the program's
// exit does not wait for a stalled download or a long conversion.
std::array<Road, kRoadCount>& Roads() {
  static auto* roads = new std::array<Road, kRoadCount>;
  return *roads;
}

// Player copies asked for and not yet answered, and targets being
// converted now by any thread. Never freed, like the roads that use them.
struct Pending {
  std::mutex lock;
  std::condition_variable changed;
  int videos = 0;
  std::set<std::string> converting;
};

Pending& Shared() {
  static auto* pending = new Pending;
  return *pending;
}

}  // namespace

void PostToBubbleRoad(BubbleRoad road, nbase::StdClosure task) {
  Roads()[static_cast<std::size_t>(road)].Post(std::move(task));
}

void PostToBubbleUi(nbase::StdClosure task) { nbase::ThreadManager::PostTask(nbase::kThreadUI, std::move(task)); }

bool WaitBubbleRoadsIdle(std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  bool idle = true;
  for (Road& road : Roads()) idle = road.WaitIdle(until) && idle;
  Pending& shared = Shared();
  std::unique_lock<std::mutex> guard(shared.lock);
  return shared.changed.wait_until(guard, until, [&shared] { return shared.videos == 0; }) && idle;
}

void ConvertVideoForPlayer(const std::filesystem::path& video) {
  {
    std::lock_guard<std::mutex> guard(Shared().lock);
    ++Shared().videos;
  }
  // The answer comes on the UI thread; the copy's existence is all the
  // bubble needs, so it is only counted.
  media::ConvertToAvi(video, media::AviPathFor(video), [](bool) {
    {
      std::lock_guard<std::mutex> guard(Shared().lock);
      --Shared().videos;
    }
    Shared().changed.notify_all();
  });
}

bool ConvertMediaOnce(const std::string& source, const std::string& target) {
  Pending& shared = Shared();
  {
    std::unique_lock<std::mutex> guard(shared.lock);
    shared.changed.wait(guard, [&] { return shared.converting.count(target) == 0; });
    shared.converting.insert(target);
  }
  // Skipped by FfmpegConvert when an earlier run left the target.
  const bool ok = FfmpegConvert(source.c_str(), target.c_str());
  {
    std::lock_guard<std::mutex> guard(shared.lock);
    shared.converting.erase(target);
  }
  shared.changed.notify_all();
  return ok;
}

}  // namespace ui
