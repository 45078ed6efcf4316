/*
 * Names the AVI copy of a video and converts to it on a single detached worker thread. Add groups
 * requests by normalized target path: the first request queues a job, and later ones for the same
 * target only add their callback; the first Add also starts the thread. Run takes jobs one at a
 * time, converts outside the lock, then takes every callback gathered for that target and posts
 * each one to the UI thread with the result.
 */
#include "media/avi_conversion.h"

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/ffmpeg_convert.h"
#include "framework/base/thread_manager.h"
#include "platform/local_name.h"

namespace media {

std::filesystem::path AviPathFor(const std::filesystem::path& video) {
  std::string name = video.filename().u8string();
  // Only the first ".mp4" counts, case-sensitively, and everything after it is dropped too:
  // "clip.mp4.part" becomes "clip".
  std::size_t mp4 = name.find(".mp4");
  if (mp4 != std::string::npos) name.resize(mp4);
  return video.parent_path() / std::filesystem::u8path(platform::FittedName(name, ".avi"));
}

namespace {

class ConversionWorker {
 public:
  // Never destroyed, and its thread is never joined: the program's exit
  // must not wait for a conversion that may run for minutes (ffmpeg is left
  // to finish its partial file, which never takes the target's name).
  static ConversionWorker& Instance() {
    static ConversionWorker* worker = new ConversionWorker;
    return *worker;
  }

  void Add(const std::filesystem::path& video, const std::filesystem::path& avi, std::function<void(bool)> done) {
    {
      std::lock_guard<std::mutex> guard(lock_);
      // Normalizing the path lets "a/./b.avi" and "a/b.avi" share one conversion.
      std::string key = avi.lexically_normal().u8string();
      auto waiting = waiters_.find(key);
      if (waiting != waiters_.end()) {
        waiting->second.push_back(std::move(done));
        return;
      }
      // The job and its first callback are added under the same lock, so Run always finds a waiter
      // list for the key it pops.
      waiters_[key].push_back(std::move(done));
      jobs_.push_back(Job{video, avi, key});
      if (!started_) {
        started_ = true;
        // started_ is set under the lock, so only one worker thread is ever started.
        std::thread([this] { Run(); }).detach();
      }
    }
    wake_.notify_one();
  }

 private:
  struct Job {
    std::filesystem::path video;
    std::filesystem::path avi;
    std::string key;
  };

  void Run() {
    for (;;) {
      Job job;
      {
        std::unique_lock<std::mutex> guard(lock_);
        // The predicate guards against spurious wakeups and against a notify that arrived before
        // the wait.
        wake_.wait(guard, [this] { return !jobs_.empty(); });
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      // The lock is released during the conversion, so Add can queue jobs or join this target
      // meanwhile.
      bool ok = FfmpegConvert(job.video.u8string().c_str(), job.avi.u8string().c_str());
      std::vector<std::function<void(bool)>> done;
      {
        std::lock_guard<std::mutex> guard(lock_);
        // Callbacks added while converting are included; erasing the key makes a later request for
        // the same target start a new conversion.
        done = std::move(waiters_[job.key]);
        waiters_.erase(job.key);
      }
      for (auto& callback : done) {
        nbase::ThreadManager::PostTask(nbase::kThreadUI, [callback = std::move(callback), ok]() { callback(ok); });
      }
    }
  }

  std::mutex lock_;
  std::condition_variable wake_;
  std::deque<Job> jobs_;
  // Callbacks by target, for the target being made or queued.
  std::map<std::string, std::vector<std::function<void(bool)>>> waiters_;
  bool started_ = false;
};

}  // namespace

void ConvertToAvi(const std::filesystem::path& video, const std::filesystem::path& avi,
                  std::function<void(bool)> done) {
  ConversionWorker::Instance().Add(video, avi, std::move(done));
}

}  // namespace media
