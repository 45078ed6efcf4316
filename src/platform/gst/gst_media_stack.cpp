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

// The length of a file played through to its end without a clock, in
// milliseconds; 0 when it does not end within limit. A stream without a
// header that gives its length (a raw AMR clip) has it known for sure only
// once its parser has seen the last frame.
int PlayedThroughLength(const gchar* uri, GstClockTime limit) {
  GstElement* player = gst_element_factory_make("playbin", nullptr);
  if (!player) return 0;
  for (const char* property : {"audio-sink", "video-sink"}) {
    GstElement* sink = gst_element_factory_make("fakesink", nullptr);
    if (!sink) continue;
    g_object_set(sink, "sync", FALSE, nullptr);
    g_object_set(player, property, sink, nullptr);
  }
  g_object_set(player, "uri", uri, nullptr);
  int length = 0;
  if (gst_element_set_state(player, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE) {
    GstBus* bus = gst_element_get_bus(player);
    GstMessage* end =
        gst_bus_timed_pop_filtered(bus, limit, static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    if (end && GST_MESSAGE_TYPE(end) == GST_MESSAGE_EOS) {
      gint64 duration = -1;
      if (!gst_element_query_duration(player, GST_FORMAT_TIME, &duration) || duration <= 0) {
        gst_element_query_position(player, GST_FORMAT_TIME, &duration);
      }
      if (duration > 0) {
        const gint64 ms = duration / GST_MSECOND;
        length = ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
      }
    }
    if (end) gst_message_unref(end);
    gst_object_unref(bus);
  }
  gst_element_set_state(player, GST_STATE_NULL);
  gst_object_unref(player);
  return length;
}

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
    const gint64 started = g_get_monotonic_time();
    GstDiscovererInfo* info = gst_discoverer_discover_uri(discoverer, uri, &error);
    g_clear_error(&error);
    int length = 0;
    bool readable = false;
    if (info && gst_discoverer_info_get_result(info) == GST_DISCOVERER_OK) {
      readable = true;
      GstClockTime duration = gst_discoverer_info_get_duration(info);
      if (GST_CLOCK_TIME_IS_VALID(duration)) {
        guint64 ms = duration / GST_MSECOND;
        length = ms > static_cast<guint64>(INT_MAX) ? INT_MAX : static_cast<int>(ms);
      }
    }
    if (info) gst_discoverer_info_unref(info);
    g_object_unref(discoverer);
    // The discoverer asks for the length as soon as the streams are ready;
    // a parser that works it out from the frames it has seen may not know it
    // yet (more often on a busy machine). The file is then read to its end.
    const GstClockTime spent = static_cast<GstClockTime>(g_get_monotonic_time() - started) * GST_USECOND;
    if (readable && length == 0 && spent < timeout) length = PlayedThroughLength(uri, timeout - spent);
    g_free(uri);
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
