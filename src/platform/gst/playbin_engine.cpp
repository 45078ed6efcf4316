/*
 * Opens a local file in a GStreamer playbin and wraps it as a MediaPlayer that, when given a frame
 * callback, hands each picture on as a Cairo RGB24 surface. PlaybinEngine::Open builds the
 * playbin, adds the configured audio sink and either an appsink chain or a fakesink, then prerolls
 * to paused so that a file that cannot be decoded fails the open. Play, Pause and Seek each first
 * hold the pipeline paused and flush its bus, so an end or error message from an earlier run never
 * reaches a new ended callback. A bus watch on the creating thread's default main context turns
 * end-of-stream and errors into that callback. The player owns the FrameOutput and stops the
 * pipeline in its destructor body, before its members are destroyed, so no streaming thread can
 * reach a freed output.
 */
#include "platform/gst/playbin_engine.h"

#include <cairo.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <algorithm>
#include <cstring>

#include "platform/gst/gst_module_log.h"
#include "platform/media_command.h"

namespace platform::gst {

namespace {

// How long an open may take to read the file's start; a file that cannot
// be decoded fails the open as it does with the Windows call.
constexpr GstClockTime kPrerollLimit = 5 * GST_SECOND;

// Takes ownership of error: it returns the message, or "unknown" when there is none, and frees the
// error.
std::string TakeError(GError* error) {
  std::string text = error && error->message ? error->message : "unknown";
  if (error) g_error_free(error);
  return text;
}

// The video sink of a device that shows pictures: frames in the layout of
// a Cairo RGB24 surface, at most one waiting, in time with the clock.
constexpr const char* kFrameSink =
    "videoconvert ! videoscale ! video/x-raw,format=BGRx,pixel-aspect-ratio=1/1 ! "
    "appsink name=frames sync=true max-buffers=1 drop=true emit-signals=true enable-last-sample=false";

// Hands the appsink's pictures to the device; lives until the pipeline
// has stopped.
struct FrameOutput {
  MediaFrameCallback frames;

  // Preroll samples arrive when the pipeline reaches paused, so after an open or a seek the device
  // gets a picture before playback starts.
  static GstFlowReturn OnSample(GstElement* sink, gpointer data) { return Pull(sink, data, "pull-sample"); }
  static GstFlowReturn OnPreroll(GstElement* sink, gpointer data) { return Pull(sink, data, "pull-preroll"); }

  // When nothing can be pulled, GST_FLOW_EOS tells the appsink that streaming has stopped. A
  // sample that cannot be converted is dropped, but the flow goes on.
  static GstFlowReturn Pull(GstElement* sink, gpointer data, const char* action) {
    GstSample* sample = nullptr;
    g_signal_emit_by_name(sink, action, &sample);
    if (!sample) return GST_FLOW_EOS;
    cairo_surface_t* frame = ToSurface(sample);
    gst_sample_unref(sample);
    if (frame) {
      static_cast<FrameOutput*>(data)->frames(frame);
      cairo_surface_destroy(frame);
    }
    return GST_FLOW_OK;
  }

  static cairo_surface_t* ToSurface(GstSample* sample) {
    GstVideoInfo info;
    GstCaps* caps = gst_sample_get_caps(sample);
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    if (!caps || !buffer || !gst_video_info_from_caps(&info, caps)) return nullptr;
    int w = GST_VIDEO_INFO_WIDTH(&info), h = GST_VIDEO_INFO_HEIGHT(&info);
    int in_stride = GST_VIDEO_INFO_PLANE_STRIDE(&info, 0);
    GstMapInfo map;
    if (w <= 0 || h <= 0 || !gst_buffer_map(buffer, &map, GST_MAP_READ)) return nullptr;
    cairo_surface_t* surface = nullptr;
    // The mapped buffer must reach the end of the last row. For example, w=640, h=480 and a stride
    // of 2560 need 2560*479+2560 = 1,228,800 bytes. A shorter buffer yields no surface.
    if (map.size >= static_cast<gsize>(in_stride) * static_cast<gsize>(h - 1) + static_cast<gsize>(w) * 4) {
      surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
      unsigned char* out = cairo_image_surface_get_data(surface);
      int out_stride = cairo_image_surface_get_stride(surface);
      // Rows are copied one at a time because Cairo's stride may differ from GStreamer's. Only w*4
      // bytes per row are taken, which leaves out the source's padding.
      for (int y = 0; y < h; ++y) {
        std::memcpy(out + y * out_stride, map.data + GST_VIDEO_INFO_PLANE_OFFSET(&info, 0) + y * in_stride,
                    static_cast<std::size_t>(w) * 4);
      }
      cairo_surface_mark_dirty(surface);
    }
    gst_buffer_unmap(buffer, &map);
    return surface;
  }
};

class GstMediaPlayer : public MediaPlayer {
 public:
  GstMediaPlayer(GstElement* playbin, std::unique_ptr<FrameOutput> output)
      : playbin_(playbin), output_(std::move(output)) {
    bus_ = gst_element_get_bus(playbin_);
    watch_ = gst_bus_create_watch(bus_);
    // A bus watch calls OnBus with this player as data. The cast fits OnBus's bus-function
    // signature into GSourceFunc.
    g_source_set_callback(watch_, reinterpret_cast<GSourceFunc>(reinterpret_cast<void (*)()>(&OnBus)), this,
                          nullptr);
    // The sender's thread runs this context: end callbacks come from there.
    g_source_attach(watch_, g_main_context_get_thread_default());
  }

  ~GstMediaPlayer() override {
    g_source_destroy(watch_);
    g_source_unref(watch_);
    // Stops the streaming threads: no frame reaches the output after this.
    gst_element_set_state(playbin_, GST_STATE_NULL);
    gst_object_unref(bus_);
    gst_object_unref(playbin_);
  }

  bool Preroll(int* error) {
    // Both the state change and the wait for it are bounded by kPrerollLimit. On failure, Open
    // returns null and the player's destructor releases the playbin.
    if (gst_element_set_state(playbin_, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE ||
        gst_element_get_state(playbin_, nullptr, nullptr, kPrerollLimit) == GST_STATE_CHANGE_FAILURE) {
      *error = kMediaCannotLoadDriver;
      return false;
    }
    return true;
  }

  bool Play(std::function<void(bool ok)> ended) override {
    // A player left at its end starts again from the beginning rather than reporting the end at
    // once.
    if (at_end_) Seek(0);
    Hold();
    // The callback is stored after Hold, because Hold clears ended_. It is dropped again if the
    // pipeline refuses to play.
    ended_ = std::move(ended);
    if (gst_element_set_state(playbin_, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
      ended_ = nullptr;
      return false;
    }
    return true;
  }

  void Pause() override { Hold(); }

  bool Seek(std::int64_t ms) override {
    Hold();
    gint64 length = 0;
    // The target is clamped to the length. For example, 5000 ms in a 3.5 s file becomes 3500, and
    // a negative target becomes 0. When the length is unknown, only the lower bound applies.
    if (gst_element_query_duration(playbin_, GST_FORMAT_TIME, &length) && length > 0) {
      ms = std::min<std::int64_t>(ms, length / GST_MSECOND);
    }
    ms = std::max<std::int64_t>(ms, 0);
    bool ok = gst_element_seek_simple(playbin_, GST_FORMAT_TIME,
                                      static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                                      ms * GST_MSECOND);
    // A flushing seek completes asynchronously. Waiting here, and then flushing the bus, keeps the
    // seek's own messages from reaching a later Play.
    gst_element_get_state(playbin_, nullptr, nullptr, kPrerollLimit);
    at_end_ = false;
    // This is kept so that Position has an answer while the position query fails, as it can right
    // after a seek.
    position_ = ms;
    FlushBus();
    return ok;
  }

  std::int64_t Length() override {
    gint64 length = 0;
    if (!gst_element_query_duration(playbin_, GST_FORMAT_TIME, &length) || length <= 0) return 0;
    return length / GST_MSECOND;
  }

  std::int64_t Position() override {
    gint64 at = 0;
    // At the end, the length is reported, so a finished clip shows its full time whatever the last
    // position query gave.
    if (at_end_ && gst_element_query_duration(playbin_, GST_FORMAT_TIME, &at)) return at / GST_MSECOND;
    if (gst_element_query_position(playbin_, GST_FORMAT_TIME, &at) && at >= 0) position_ = at / GST_MSECOND;
    return position_;
  }

 private:
  // Paused where it is, with no message of an earlier playback waiting.
  void Hold() {
    ended_ = nullptr;
    gst_element_set_state(playbin_, GST_STATE_PAUSED);
    gst_element_get_state(playbin_, nullptr, nullptr, kPrerollLimit);
    FlushBus();
  }

  void FlushBus() {
    // Turning flushing on drops every queued message; turning it off lets new messages through.
    gst_bus_set_flushing(bus_, TRUE);
    gst_bus_set_flushing(bus_, FALSE);
  }

  static gboolean OnBus(GstBus* bus, GstMessage* message, gpointer data) {
    auto* self = static_cast<GstMediaPlayer*>(data);
    bool ok;
    // Only end-of-stream and errors finish a playback. Every other message is ignored, and the
    // watch stays attached.
    switch (GST_MESSAGE_TYPE(message)) {
      case GST_MESSAGE_EOS:
        ok = true;
        self->at_end_ = true;
        break;
      case GST_MESSAGE_ERROR: {
        GError* error = nullptr;
        gst_message_parse_error(message, &error, nullptr);
        GST_MODULE_LOG(LV_WAR, "media", "playback failed: " + TakeError(error));
        ok = false;
        break;
      }
      default:
        return G_SOURCE_CONTINUE;
    }
    // Moving the callback out clears it, so a second end or error message calls nothing.
    std::function<void(bool)> ended = std::move(self->ended_);
    self->ended_ = nullptr;
    // The callback may destroy this player: nothing of it is touched after.
    if (ended) ended(ok);
    return G_SOURCE_CONTINUE;
  }

  GstElement* playbin_;
  std::unique_ptr<FrameOutput> output_;
  GstBus* bus_;
  GSource* watch_;
  std::function<void(bool)> ended_;
  bool at_end_ = false;
  std::int64_t position_ = 0;
};

// A sink bin from a description, or null (logged).
GstElement* MakeSink(const std::string& description, const char* what) {
  GError* error = nullptr;
  // The TRUE argument gives the bin ghost pads for its unlinked pads, so playbin can use it as one
  // sink element. A bin may come back together with a non-fatal error, which is freed below.
  GstElement* sink = gst_parse_bin_from_description(description.c_str(), TRUE, &error);
  if (!sink) {
    GST_MODULE_LOG(LV_ERR, "media", std::string(what) + " sink '" + description + "' refused: " + TakeError(error));
    return nullptr;
  }
  if (error) g_error_free(error);
  return sink;
}

}  // namespace

PlaybinEngine::PlaybinEngine(std::string audio_sink) : audio_sink_(std::move(audio_sink)) {}

std::unique_ptr<MediaPlayer> PlaybinEngine::Open(const std::filesystem::path& file, MediaFrameCallback frames,
                                                 int* error) {
  *error = kMediaCannotLoadDriver;
  GstElement* playbin = gst_element_factory_make("playbin", nullptr);
  if (!playbin) {
    GST_MODULE_LOG(LV_ERR, "media", "GStreamer has no playbin");
    return nullptr;
  }
  GError* uri_error = nullptr;
  gchar* uri = gst_filename_to_uri(file.c_str(), &uri_error);
  if (!uri) {
    GST_MODULE_LOG(LV_WAR, "media", "no address for " + file.string() + ": " + TakeError(uri_error));
    gst_object_unref(playbin);
    *error = kMediaFileNotFound;
    return nullptr;
  }
  g_object_set(playbin, "uri", uri, nullptr);
  g_free(uri);
  if (!audio_sink_.empty()) {
    GstElement* sink = MakeSink(audio_sink_, "audio");
    if (!sink) {
      gst_object_unref(playbin);
      return nullptr;
    }
    g_object_set(playbin, "audio-sink", sink, nullptr);
  }
  // Pictures go to the device's window, or nowhere: never to a window of
  // GStreamer's own.
  std::unique_ptr<FrameOutput> output;
  // Without a callback, sync=true keeps a fakesink consuming video in time with the clock rather
  // than as fast as it decodes.
  GstElement* video_sink = MakeSink(frames ? kFrameSink : "fakesink sync=true", "video");
  if (!video_sink) {
    gst_object_unref(playbin);
    return nullptr;
  }
  if (frames) {
    output = std::make_unique<FrameOutput>();
    output->frames = std::move(frames);
    GstElement* appsink = gst_bin_get_by_name(GST_BIN(video_sink), "frames");
    // The raw pointer stays valid because the player will own the output and stops the pipeline
    // before releasing it.
    g_signal_connect(appsink, "new-sample", G_CALLBACK(&FrameOutput::OnSample), output.get());
    g_signal_connect(appsink, "new-preroll", G_CALLBACK(&FrameOutput::OnPreroll), output.get());
    gst_object_unref(appsink);
  }
  g_object_set(playbin, "video-sink", video_sink, nullptr);
  auto player = std::make_unique<GstMediaPlayer>(playbin, std::move(output));
  if (!player->Preroll(error)) return nullptr;
  *error = kMediaOk;
  return player;
}

}  // namespace platform::gst
