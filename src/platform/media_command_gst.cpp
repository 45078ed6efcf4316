#include "platform/media_command_gst.h"

#include <gst/gst.h>

#include <cstdlib>

#include "framework/base/logger.h"
#include "platform/gst_start.h"
#include "platform/media_command.h"

namespace platform {

namespace {

// How long an open may take to read the file's start; a file that cannot
// be decoded fails the open as it does with the Windows call.
constexpr GstClockTime kPrerollLimit = 5 * GST_SECOND;

std::string TakeError(GError* error) {
  std::string text = error && error->message ? error->message : "unknown";
  if (error) g_error_free(error);
  return text;
}

class GstMediaPlayer : public MediaPlayer {
 public:
  GstMediaPlayer(GstElement* playbin) : playbin_(playbin) {
    bus_ = gst_element_get_bus(playbin_);
    watch_ = gst_bus_create_watch(bus_);
    g_source_set_callback(watch_, reinterpret_cast<GSourceFunc>(reinterpret_cast<void (*)()>(&OnBus)), this,
                          nullptr);
    // The sender's thread runs this context: end callbacks come from there.
    g_source_attach(watch_, g_main_context_get_thread_default());
  }

  ~GstMediaPlayer() override {
    g_source_destroy(watch_);
    g_source_unref(watch_);
    gst_element_set_state(playbin_, GST_STATE_NULL);
    gst_object_unref(bus_);
    gst_object_unref(playbin_);
  }

  bool Preroll(int* error) {
    if (gst_element_set_state(playbin_, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE ||
        gst_element_get_state(playbin_, nullptr, nullptr, kPrerollLimit) == GST_STATE_CHANGE_FAILURE) {
      *error = kMediaCannotLoadDriver;
      return false;
    }
    return true;
  }

  bool Play(std::function<void(bool ok)> ended) override {
    Rewind();
    ended_ = std::move(ended);
    if (gst_element_set_state(playbin_, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
      ended_ = nullptr;
      return false;
    }
    return true;
  }

  void Stop() override {
    ended_ = nullptr;
    Rewind();
  }

 private:
  // Paused at the start, with no message of an earlier playback waiting.
  void Rewind() {
    gst_element_set_state(playbin_, GST_STATE_PAUSED);
    gst_element_get_state(playbin_, nullptr, nullptr, kPrerollLimit);
    gst_element_seek_simple(playbin_, GST_FORMAT_TIME,
                            static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_KEY_UNIT), 0);
    gst_bus_set_flushing(bus_, TRUE);
    gst_bus_set_flushing(bus_, FALSE);
  }

  static gboolean OnBus(GstBus* bus, GstMessage* message, gpointer data) {
    auto* self = static_cast<GstMediaPlayer*>(data);
    bool ok;
    switch (GST_MESSAGE_TYPE(message)) {
      case GST_MESSAGE_EOS:
        ok = true;
        break;
      case GST_MESSAGE_ERROR: {
        GError* error = nullptr;
        gst_message_parse_error(message, &error, nullptr);
        QLOG_WAR("media", L"playback failed: {0}") << TakeError(error);
        ok = false;
        break;
      }
      default:
        return G_SOURCE_CONTINUE;
    }
    std::function<void(bool)> ended = std::move(self->ended_);
    self->ended_ = nullptr;
    // The callback may destroy this player: nothing of it is touched after.
    if (ended) ended(ok);
    return G_SOURCE_CONTINUE;
  }

  GstElement* playbin_;
  GstBus* bus_;
  GSource* watch_;
  std::function<void(bool)> ended_;
};

}  // namespace

GstMediaEngine::GstMediaEngine(std::string audio_sink) : audio_sink_(std::move(audio_sink)) {
  if (audio_sink_.empty()) {
    const char* env = std::getenv("ORV_AUDIO_SINK");
    if (env) audio_sink_ = env;
  }
}

std::unique_ptr<MediaPlayer> GstMediaEngine::Open(const std::filesystem::path& file, int* error) {
  *error = kMediaCannotLoadDriver;
  if (!StartGstreamer()) return nullptr;
  GstElement* playbin = gst_element_factory_make("playbin", nullptr);
  if (!playbin) {
    QLOG_ERR("media", L"GStreamer has no playbin");
    return nullptr;
  }
  GError* uri_error = nullptr;
  gchar* uri = gst_filename_to_uri(file.c_str(), &uri_error);
  if (!uri) {
    QLOG_WAR("media", L"no address for {0}: {1}") << file.string() << TakeError(uri_error);
    gst_object_unref(playbin);
    *error = kMediaFileNotFound;
    return nullptr;
  }
  g_object_set(playbin, "uri", uri, nullptr);
  g_free(uri);
  if (!audio_sink_.empty()) {
    GError* sink_error = nullptr;
    GstElement* sink = gst_parse_bin_from_description(audio_sink_.c_str(), TRUE, &sink_error);
    if (!sink) {
      QLOG_ERR("media", L"audio sink '{0}' refused: {1}") << audio_sink_ << TakeError(sink_error);
      gst_object_unref(playbin);
      return nullptr;
    }
    if (sink_error) g_error_free(sink_error);
    g_object_set(playbin, "audio-sink", sink, nullptr);
  }
  auto player = std::make_unique<GstMediaPlayer>(playbin);
  if (!player->Preroll(error)) return nullptr;
  *error = kMediaOk;
  return player;
}

}  // namespace platform
