/*
 * Records every notification a MediaCommandSender gives through its notify sink, under a mutex. A
 * test thread can wait until enough notices have arrived and then read a copy. Attach must come
 * before the commands whose notifications are wanted.
 */
#pragma once
// Collects the notifications a media command sender gives, and waits for
// them.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "framework/base/sanitizer_slowdown.h"
#include "platform/media_command_sender.h"

namespace platform_test {

struct MediaNotice {
  platform::MediaNotifyWindow window;
  unsigned code;
  unsigned device_id;
  bool operator==(const MediaNotice& o) const {
    return window == o.window && code == o.code && device_id == o.device_id;
  }
};

class NoticeLog {
 public:
  void Attach(platform::MediaCommandSender& sender) {
    // The sink holds a raw this pointer, so the log has to stay alive while the sender may still
    // call it.
    sender.SetNotifySink([this](platform::MediaNotifyWindow w, unsigned code, unsigned id) {
      std::lock_guard<std::mutex> guard(lock_);
      notices_.push_back({w, code, id});
      changed_.notify_all();
    });
  }
  std::vector<MediaNotice> Get() {
    std::lock_guard<std::mutex> guard(lock_);
    return notices_;
  }
  // Returns true as soon as count notices are logged and false if the limit runs out first. The
  // default 10 seconds is multiplied by the sanitizer slowdown factor.
  bool WaitFor(std::size_t count,
               std::chrono::milliseconds limit = std::chrono::seconds(10 * nbase::kSanitizerSlowdown)) {
    std::unique_lock<std::mutex> guard(lock_);
    return changed_.wait_for(guard, limit, [&] { return notices_.size() >= count; });
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<MediaNotice> notices_;
};

}  // namespace platform_test
