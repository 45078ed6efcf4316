/*
 * Starts GStreamer once per process at the first call: call_once runs gst_init_check, logs any
 * failure, and every later call returns the cached result.
 */
#include "platform/gst_start.h"

#include <gst/gst.h>

#include <mutex>

#include "framework/base/logger.h"

namespace platform {

bool StartGstreamer() {
  static std::once_flag once;
  static bool ready = false;
  std::call_once(once, [] {
    GError* error = nullptr;
    ready = gst_init_check(nullptr, nullptr, &error);
    if (!ready) QLOG_ERR("media", L"GStreamer cannot start: {0}") << (error && error->message ? error->message : "unknown");
    if (error) g_error_free(error);
  });
  return ready;
}

}  // namespace platform
