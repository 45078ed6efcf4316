#pragma once
// Private to the media commands: running work on the thread that owns a
// GLib context, and waiting for it.

#include <glib.h>

#include <condition_variable>
#include <functional>
#include <mutex>

namespace platform {

inline void RunInMediaContext(GMainContext* context, const std::function<void()>& task) {
  if (g_main_context_is_owner(context)) {
    task();
    return;
  }
  struct Call {
    const std::function<void()>* task;
    std::mutex lock;
    std::condition_variable done_cv;
    bool done = false;
  } call{&task};
  // The call is handed over through a lock of ours as well: GLib's locks
  // are hidden from the race detector, which would see no order otherwise.
  static std::mutex handoff;
  { std::lock_guard<std::mutex> guard(handoff); }
  g_main_context_invoke(
      context,
      [](gpointer data) -> gboolean {
        auto* c = static_cast<Call*>(data);
        { std::lock_guard<std::mutex> guard(handoff); }
        (*c->task)();
        std::lock_guard<std::mutex> guard(c->lock);
        c->done = true;
        c->done_cv.notify_one();
        return G_SOURCE_REMOVE;
      },
      &call);
  std::unique_lock<std::mutex> guard(call.lock);
  call.done_cv.wait(guard, [&] { return call.done; });
}

}  // namespace platform
