/*
 * Called from SignalGuard's catch block, it rethrows the current exception to read its message. It
 * names the signal from GLib's invocation hint when the instance is a GObject in emission, and
 * otherwise says "GTK callback".
 */
#include "framework/host/gtk_signal_guard.h"

#include <string>

#include "framework/base/logger.h"

namespace host {

void LogEscapedException(gpointer instance) noexcept {
  // Logging may itself fail (memory); nothing may leave this function.
  try {
    std::string signal = "GTK callback";
    if (instance && G_IS_OBJECT(instance)) {
      if (GSignalInvocationHint* hint = g_signal_get_invocation_hint(instance)) signal = g_signal_name(hint->signal_id);
    }
    try {
      throw;
    } catch (const std::exception& e) {
      QLOG_ERR("gtk_host", L"{0} handler threw: {1}") << signal << e.what();
    } catch (...) {
      QLOG_ERR("gtk_host", L"{0} handler threw an unknown exception") << signal;
    }
  } catch (...) {
  }
}

}  // namespace host
