// The media module's entry: starts GStreamer once and hands the program
// its players and its media probe. Only the entry is visible outside the
// module.

#include <gst/gst.h>
#include <gst/pbutils/pbutils.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <system_error>

#include "platform/gst/gst_module_log.h"
#include "platform/gst/playbin_engine.h"
#include "platform/media_stack.h"

namespace platform::gst {

namespace {

const MediaStackHost* g_host = nullptr;

class GstMediaStack : public MediaStack {
 public:
  std::unique_ptr<MediaEngine> NewEngine(const std::string& audio_sink) override {
    return std::make_unique<PlaybinEngine>(audio_sink);
  }

  int MediaLength(const std::filesystem::path& file, std::chrono::milliseconds limit) override {
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(file, ec);
    if (ec) return 0;
    gchar* uri = gst_filename_to_uri(absolute.c_str(), nullptr);
    if (!uri) return 0;
    GError* error = nullptr;
    // Reading a local file's headers: a file that takes longer is no media.
    const GstClockTime timeout = static_cast<GstClockTime>(std::max<std::int64_t>(1, limit.count())) * GST_MSECOND;
    GstDiscoverer* discoverer = gst_discoverer_new(timeout, &error);
    if (!discoverer) {
      GST_MODULE_LOG(LV_ERR, "video_probe",
                     std::string("no media discoverer: ") + (error ? error->message : "unknown"));
      g_clear_error(&error);
      g_free(uri);
      return 0;
    }
    GstDiscovererInfo* info = gst_discoverer_discover_uri(discoverer, uri, &error);
    g_clear_error(&error);
    g_free(uri);
    int length = 0;
    if (info && gst_discoverer_info_get_result(info) == GST_DISCOVERER_OK) {
      GstClockTime duration = gst_discoverer_info_get_duration(info);
      if (GST_CLOCK_TIME_IS_VALID(duration)) {
        guint64 ms = duration / GST_MSECOND;
        length = ms > static_cast<guint64>(INT_MAX) ? INT_MAX : static_cast<int>(ms);
      }
    }
    if (info) gst_discoverer_info_unref(info);
    g_object_unref(discoverer);
    return length;
  }
};

}  // namespace

void Log(nbase::LogLevel level, const char* file, int line, const char* source, const std::string& text) {
  if (g_host && g_host->log) g_host->log(level, file, line, source, text.c_str());
}

}  // namespace platform::gst

// The program calls this once (see LoadMediaStack).
extern "C" __attribute__((visibility("default"))) platform::MediaStack* OrvMediaStackStart(
    const platform::MediaStackHost* host) {
  platform::gst::g_host = host;
  GError* error = nullptr;
  if (!gst_init_check(nullptr, nullptr, &error)) {
    GST_MODULE_LOG(LV_ERR, "media",
                   std::string("GStreamer cannot start: ") + (error && error->message ? error->message : "unknown"));
    if (error) g_error_free(error);
    return nullptr;
  }
  // Lives as long as the process, past the program's static objects.
  static platform::MediaStack* const stack = new platform::gst::GstMediaStack;
  return stack;
}
