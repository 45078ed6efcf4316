#pragma once
// GTK calls our signal handlers from its C frames, which an exception must
// never unwind through: GLib's emission and dispatch state would be left
// half-done and the process would crash later, far from the fault. Every
// handler the host connects goes through SignalGuard: an exception thrown
// by window code ends there, logged with the signal's name, and the handler
// returns its fallback, the answer that lets GTK go on safely for that
// signal. Private to the host folder.

#include <glib-object.h>

#include <exception>
#include <type_traits>

namespace host {

// Logs the exception being handled (call from inside a catch block).
void LogEscapedException(gpointer instance) noexcept;

template <typename Handler, Handler kHandler, int kFallback>
struct SignalGuard;

template <typename R, typename Instance, typename... Args, R (*kHandler)(Instance*, Args...), int kFallback>
struct SignalGuard<R (*)(Instance*, Args...), kHandler, kFallback> {
  static R Call(Instance* instance, Args... args) noexcept {
    try {
      return kHandler(instance, args...);
    } catch (...) {
      LogEscapedException(instance);
    }
    if constexpr (!std::is_void_v<R>) return static_cast<R>(kFallback);
  }
};

// g_signal_connect through the guard. kFallback is what the handler
// returns after an exception (ignored for handlers returning nothing):
// TRUE keeps GTK's own handling off (a delete-event must not destroy the
// window), FALSE lets it run (a configure-event must reach the window).
template <auto kHandler, int kFallback = TRUE>
gulong ConnectGuarded(gpointer instance, const char* signal, gpointer data) {
  return g_signal_connect(instance, signal, G_CALLBACK((SignalGuard<decltype(kHandler), kHandler, kFallback>::Call)),
                          data);
}

}  // namespace host
