#pragma once
// A disk that refuses writes, for the tests of what happens when the store
// cannot write: while a FileSizeLimit lives, every write of this process to
// a file beyond the given size fails (EFBIG) as on a full disk, with
// SIGXFSZ ignored meanwhile so the write fails instead of ending the
// process. The limit holds for every thread of the process: a test keeps it
// for as short a time as it can and lets it go before it asserts.

#include <sys/resource.h>

#include <csignal>
#include <cstdint>

namespace orv_test {

class FileSizeLimit {
 public:
  explicit FileSizeLimit(std::uintmax_t bytes) {
    if (getrlimit(RLIMIT_FSIZE, &saved_) != 0) return;
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit lowered = saved_;
    lowered.rlim_cur = static_cast<rlim_t>(bytes);
    active_ = setrlimit(RLIMIT_FSIZE, &lowered) == 0;
    if (!active_) std::signal(SIGXFSZ, old_handler_);
  }
  ~FileSizeLimit() { Release(); }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  // Files may grow again.
  void Release() {
    if (!active_) return;
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, old_handler_);
    active_ = false;
  }
  bool active() const { return active_; }

 private:
  rlimit saved_{};
  void (*old_handler_)(int) = SIG_DFL;
  bool active_ = false;
};

}  // namespace orv_test
