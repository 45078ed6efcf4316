#pragma once
// One road of the main window's slow work (uploads, downloads, service
// fetches): a thread of its own that runs its jobs one after another in the
// order they were posted. A job never touches a window; what comes after it
// is posted back to the UI thread by the job itself, bound weakly to its
// window, so a closed window never sees the answer.

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace ui {

class SerialWorker {
 public:
  explicit SerialWorker(std::string name);
  // Drops the jobs not yet started and waits for the one under way; the
  // network calls' own time limits bound that wait.
  ~SerialWorker();
  SerialWorker(const SerialWorker&) = delete;
  SerialWorker& operator=(const SerialWorker&) = delete;

  // Any thread. The thread starts with the first job.
  void Post(std::function<void()> job);
  // Jobs posted and not yet finished, for tests and benchmarks.
  [[nodiscard]] int Pending() const { return pending_.load(); }

 private:
  void Run();

  const std::string name_;
  std::mutex lock_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  std::atomic<int> pending_{0};
  std::thread thread_;
};

}  // namespace ui
