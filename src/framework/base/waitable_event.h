#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace nbase {

// An auto-reset event: Signal() lets exactly one waiter through (or the
// next one to come) and the event is unsignalled again.
class WaitableEvent {
 public:
  void Signal() {
    {
      std::lock_guard<std::mutex> guard(lock_);
      signalled_ = true;
    }
    cv_.notify_one();
  }

  void Wait() {
    std::unique_lock<std::mutex> guard(lock_);
    cv_.wait(guard, [this] { return signalled_; });
    signalled_ = false;
  }

  // False when the time ran out first.
  bool WaitFor(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> guard(lock_);
    if (!cv_.wait_for(guard, timeout, [this] { return signalled_; })) return false;
    signalled_ = false;
    return true;
  }

 private:
  std::mutex lock_;
  std::condition_variable cv_;
  bool signalled_ = false;
};

}  // namespace nbase
