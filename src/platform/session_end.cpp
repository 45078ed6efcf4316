/*
 * Routes SIGTERM and SIGHUP through GLib's Unix signal sources to the handler, which runs on the
 * default main context. Each signal has its own Armed record that points back at the watch, and
 * the destructor removes the sources, so no callback reaches a destroyed object.
 */
#include "platform/session_end.h"

#include <glib-unix.h>
#include <signal.h>

#include "framework/base/logger.h"

namespace platform {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGHUP};

}  // namespace

int SessionEndWatch::OnSignal(void* data) {
  auto* armed = static_cast<Armed*>(data);
  armed->owner->handler_(armed->signal);
  // Stays armed: a second signal while the exit runs finds the same handler.
  return G_SOURCE_CONTINUE;
}

SessionEndWatch::SessionEndWatch(std::function<void(int)> handler) : handler_(std::move(handler)) {
  for (int i = 0; i < 2; ++i) {
    armed_[i].owner = this;
    armed_[i].signal = kSignals[i];
    armed_[i].source_id = g_unix_signal_add(kSignals[i], &OnSignal, &armed_[i]);
    // The failure is logged and clears watching_, but the loop goes on, so the other signal is
    // still armed.
    if (armed_[i].source_id == 0) {
      QLOG_ERR("session_end", L"signal {0} cannot be watched") << kSignals[i];
      watching_ = false;
    }
  }
}

SessionEndWatch::~SessionEndWatch() {
  for (Armed& armed : armed_) {
    if (armed.source_id != 0) g_source_remove(armed.source_id);
  }
}

}  // namespace platform
