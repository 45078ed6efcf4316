#pragma once
// The end of the desktop session as this client sees it: SIGTERM (the
// session manager, or the updater ending running clients) or SIGHUP (the
// terminal or session went away). The handler runs on the UI loop (GLib's
// default context), never inside the signal handler.

#include <functional>

namespace platform {

class SessionEndWatch {
 public:
  // handler gets the signal's number. The watch lasts as long as the
  // object; a signal after it has gone is ignored.
  explicit SessionEndWatch(std::function<void(int signal)> handler);
  ~SessionEndWatch();
  SessionEndWatch(const SessionEndWatch&) = delete;
  SessionEndWatch& operator=(const SessionEndWatch&) = delete;

  // False when a signal could not be watched (logged).
  [[nodiscard]] bool IsWatching() const { return watching_; }

  // One watched signal; its address is the GLib source's data.
  struct Armed {
    SessionEndWatch* owner = nullptr;
    int signal = 0;
    unsigned source_id = 0;
  };

 private:
  // GLib's callback (a gboolean (*)(gpointer)).
  static int OnSignal(void* armed);

  std::function<void(int)> handler_;
  Armed armed_[2];
  bool watching_ = true;
};

}  // namespace platform
