#pragma once
// One running client per data folder. Two clients on one folder would
// share the agent's store, each dropping as a duplicate what the other
// stored first. The first start holds a lock on a file in the folder for
// as long as it runs; the system lets it go when the process ends, however
// it ends (a kill -9 too), so no stale mark is ever left. A later start
// learns from the lock which process holds it and asks that process
// (SIGUSR1) to show its window.

#include <sys/types.h>

#include <filesystem>
#include <functional>

namespace platform {

class SingleInstance {
 public:
  enum class State {
    kFirst,             // this process holds the lock
    kRunningElsewhere,  // another process holds it
    kUnchecked,         // no lock could be taken or asked about (logged)
  };

  static constexpr const char* kLockFileName = "client.lock";

  // Takes the lock on kLockFileName in folder. on_show_request runs on the
  // UI loop (GLib's default context) each time another start asks this one
  // to show its window; only a process holding the lock is asked.
  SingleInstance(const std::filesystem::path& folder, std::function<void()> on_show_request);
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  [[nodiscard]] State state() const { return state_; }
  // kRunningElsewhere: the process holding the lock, 0 when the system did
  // not name one (it runs in another process namespace).
  [[nodiscard]] pid_t holder() const { return holder_; }

  // Asks the process holding the lock to show its window; false when there
  // is none this process may ask.
  bool AskHolderToShow() const;

 private:
  // GLib's callback (a gboolean (*)(gpointer)).
  static int OnShowRequest(void* self);
  // Ends the watch; the signal is ignored from then on, never left to its
  // default action, which would end the process.
  void StopWatching();

  std::function<void()> on_show_request_;
  unsigned watch_source_ = 0;
  int lock_fd_ = -1;
  State state_ = State::kUnchecked;
  pid_t holder_ = 0;
};

}  // namespace platform
