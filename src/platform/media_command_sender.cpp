/*
 * Runs every media command on one thread with its own GLib main context, so the engine, the device
 * map and the end callbacks are handled there. Public calls hand a task to that thread through Run
 * and read what the task left. Execute parses the text and dispatches to Open, Play, Seek, Put or
 * Close, which keep devices_ keyed by owner window and lower-case alias. End callbacks come back
 * through Ended, which uses the playback number to skip stale ones. Frames arrive on library
 * threads and pass through a VideoTarget, under its own lock, to the frame sink.
 */
#include "platform/media_command_sender.h"

#include <cairo.h>
#include <glib.h>

#include <climits>
#include <condition_variable>
#include <cstdint>
#include <system_error>

#include "framework/base/logger.h"
#include "framework/base/string_util.h"
#include "platform/media_command_gst.h"
#include "platform/media_command_thread.h"

namespace platform {

// Where a device's frames go. Shared with the library's threads.
struct MediaCommandSender::VideoTarget {
  // Guards the fields below between the media thread and the library's frame threads.
  std::mutex lock;
  MediaNotifyWindow parent = 0;
  MediaRect rect;
  bool placed = false;  // a put gave the rectangle
  bool closed = false;
  // Holds one reference of its own, dropped when a newer frame replaces it or when the device
  // closes.
  cairo_surface_t* last = nullptr;  // the picture shown now
};

MediaCommandSender::MediaCommandSender(std::unique_ptr<MediaEngine> engine) : engine_(std::move(engine)) {
  context_ = g_main_context_new();
  loop_ = g_main_loop_new(context_, FALSE);
  std::mutex lock;
  std::condition_variable started_cv;
  bool started = false;
  // The thread captures the constructor's locals by reference; the wait below keeps them alive
  // until started is set, and after that the thread touches only members.
  thread_ = std::thread([&] {
    g_main_context_push_thread_default(context_);
    // Owning the context from here on lets Run tell this thread apart.
    g_main_context_acquire(context_);
    {
      std::lock_guard<std::mutex> guard(lock);
      started = true;
      started_cv.notify_one();
    }
    g_main_loop_run(loop_);
    g_main_context_release(context_);
    g_main_context_pop_thread_default(context_);
  });
  std::unique_lock<std::mutex> guard(lock);
  started_cv.wait(guard, [&] { return started; });
}

MediaCommandSender::~MediaCommandSender() {
  // The devices and the engine are torn down on the media thread, where engine calls belong,
  // before the loop is told to quit and the thread is joined.
  Run([this] {
    CloseAll();
    engine_.reset();
    g_main_loop_quit(loop_);
  });
  thread_.join();
  g_main_loop_unref(loop_);
  g_main_context_unref(context_);
}

MediaCommandSender& MediaCommandSender::Instance() {
  static MediaCommandSender sender(std::make_unique<GstMediaEngine>());
  return sender;
}

void MediaCommandSender::SetEngine(std::unique_ptr<MediaEngine> engine) {
  Run([&] {
    // Open devices hold players from the old engine, so they are all closed before that engine is
    // replaced.
    CloseAll();
    engine_ = std::move(engine);
  });
}

// Queues the engine's Prepare without waiting for it; GLib runs it at once only when the calling
// thread owns the context.
void MediaCommandSender::PrepareEngine() {
  // The sender's loop ends only through a task queued after this one (the
  // destructor's), so the sender outlives it.
  g_main_context_invoke(
      context_,
      [](gpointer data) -> gboolean {
        auto* self = static_cast<MediaCommandSender*>(data);
        if (self->engine_) self->engine_->Prepare();
        return G_SOURCE_REMOVE;
      },
      this);
}

void MediaCommandSender::SetNotifySink(MediaNotifySink sink) {
  std::lock_guard<std::mutex> guard(sink_lock_);
  sink_ = std::move(sink);
}

void MediaCommandSender::SetFrameSink(MediaFrameSink sink) {
  std::lock_guard<std::mutex> guard(sink_lock_);
  frame_sink_ = std::move(sink);
}

int MediaCommandSender::Send(const std::string& command, MediaNotifyWindow window, std::string* answer) {
  int result = kMediaOk;
  std::string text;
  // Capturing by reference relies on Run returning only after the task has run; only status fills
  // the answer.
  Run([&] { result = Execute(command, window, false, &text); });
  if (answer) *answer = text;
  return result;
}

int MediaCommandSender::SendClosingAtEnd(const std::string& play_command, MediaNotifyWindow window) {
  int result = kMediaOk;
  // Only a play is accepted here. The device then closes itself when that playback ends, or when
  // it is stopped or fails to start.
  Run([&] { result = Execute(play_command, window, true, nullptr); });
  return result;
}

bool MediaCommandSender::IsOpen(const std::string& alias, MediaNotifyWindow owner) {
  bool open = false;
  // Checks the exact owner and alias only, without Find's fallback to shared devices.
  Run([&] { open = devices_.count({owner, nbase::AsciiLower(alias)}) != 0; });
  return open;
}

std::map<MediaCommandSender::DeviceKey, MediaCommandSender::Device>::iterator MediaCommandSender::Find(
    const std::string& alias, MediaNotifyWindow window) {
  std::string name = nbase::AsciiLower(alias);
  // A window's own alias hides a shared one: with both (5, "voice") and (0, "voice") open, window
  // 5 gets its own device and any other window gets the shared one.
  if (window != 0) {
    auto own = devices_.find({window, name});
    if (own != devices_.end()) return own;
  }
  return devices_.find({0, name});
}

int MediaCommandSender::Execute(const std::string& text, MediaNotifyWindow window, bool closing,
                                std::string* answer) {
  // Recorded before parsing, so refused commands reach the log too.
  if (engine_) engine_->Record(text);
  MediaCommand command;
  int parsed = ParseMediaCommand(text, &command);
  if (parsed != kMediaOk) {
    QLOG_WAR("media", L"media command refused ({0}): {1}") << parsed << text;
    return parsed;
  }
  if (closing && command.verb != MediaVerb::kPlay) return kMediaUnrecognizedCommand;
  if (command.verb == MediaVerb::kOpen) return Open(command);

  auto it = Find(command.device, window);
  if (it == devices_.end()) return kMediaInvalidDeviceName;
  Device& device = it->second;
  // A notification needs a window to go to, so window 0 never gets one.
  bool notify = command.Has("notify") && window != 0;
  int result = kMediaOk;
  switch (command.verb) {
    case MediaVerb::kPlay:
      return Play(it->first, device, command, window, closing);
    case MediaVerb::kPause:
      Interrupt(device, kMediaNotifyAborted);
      device.player->Pause();
      break;
    case MediaVerb::kStop: {
      // Read before Interrupt clears playing: stopping a close-at-end playback closes the device.
      bool close = device.playing && device.close_at_end;
      Interrupt(device, kMediaNotifyAborted);
      device.player->Pause();
      if (close) {
        // The id is copied first because Close erases the device this reference points to.
        unsigned id = device.id;
        Close(it);
        if (notify) Notify(window, kMediaNotifySuccessful, id);
        return kMediaOk;
      }
      break;
    }
    case MediaVerb::kSeek:
      result = Seek(device, command);
      break;
    case MediaVerb::kSet: {
      // Positions are milliseconds, the only format the windows use.
      std::string format = nbase::AsciiLower(command.Arg("time format"));
      // Nothing is stored; any other format is refused with 293.
      if (format != "milliseconds" && format != "ms") return kMediaBadTimeFormat;
      break;
    }
    case MediaVerb::kPut:
      result = Put(device, command);
      break;
    case MediaVerb::kStatus:
      if (answer) {
        *answer = std::to_string(command.Has("length") ? device.player->Length() : device.player->Position());
      }
      return kMediaOk;
    case MediaVerb::kClose: {
      unsigned id = device.id;
      Close(it);
      if (notify) Notify(window, kMediaNotifySuccessful, id);
      return kMediaOk;
    }
    case MediaVerb::kOpen:
      return kMediaUnrecognizedCommand;
  }
  // Only pause, a stop that does not close, seek, set and put reach this point; a failed seek or
  // put sends no notification.
  if (result == kMediaOk && notify) Notify(window, kMediaNotifySuccessful, device.id);
  return result;
}

int MediaCommandSender::Open(const MediaCommand& command) {
  // Without an alias, the file word itself becomes the alias, lower-cased like every key.
  std::string alias = nbase::AsciiLower(command.Has("alias") ? command.Arg("alias") : command.device);
  long long parent = 0, style = 0;
  if (command.Has("parent") &&
      (!ParseMediaInteger(command.Arg("parent"), 0, static_cast<long long>(UINTPTR_MAX >> 1), &parent))) {
    return kMediaBadInteger;
  }
  if (command.Has("style") && !ParseMediaInteger(command.Arg("style"), 0, UINT32_MAX, &style)) {
    return kMediaBadInteger;
  }
  // The parent window is part of the key, so different windows may reuse one alias while the
  // shared device under window 0 keeps its own.
  DeviceKey key{static_cast<MediaNotifyWindow>(parent), alias};
  // As the Windows call does: an alias stays taken until it is closed.
  if (devices_.count(key)) return kMediaDuplicateAlias;
  std::filesystem::path file = command.device;
  std::error_code ec;
  // The file is checked before the engine, so a missing file gives 275 even without an engine.
  if (!std::filesystem::is_regular_file(file, ec)) return kMediaFileNotFound;
  if (!engine_) return kMediaCannotLoadDriver;
  std::shared_ptr<VideoTarget> video;
  MediaFrameCallback frames;
  if (parent != 0) {
    video = std::make_shared<VideoTarget>();
    video->parent = key.first;
    std::weak_ptr<VideoTarget> weak = video;
    // The weak pointer makes frames that arrive after the device's VideoTarget is gone find no
    // target.
    frames = [this, weak](cairo_surface_t* frame) {
      if (auto target = weak.lock()) DeliverFrame(target, frame);
    };
  }
  // Preset so that an engine returning null without setting error, or setting it to 0, still
  // yields 266.
  int error = kMediaCannotLoadDriver;
  std::unique_ptr<MediaPlayer> player = engine_->Open(file, std::move(frames), &error);
  if (!player) {
    QLOG_WAR("media", L"cannot open {0} ({1})") << file.string() << error;
    return error != kMediaOk ? error : kMediaCannotLoadDriver;
  }
  Device& device = devices_[key];
  device.id = ++next_device_id_;
  device.owner = key.first;
  device.player = std::move(player);
  device.video = std::move(video);
  return kMediaOk;
}

int MediaCommandSender::Play(const DeviceKey& key, Device& device, const MediaCommand& command,
                             MediaNotifyWindow window, bool closing) {
  // Stops the previous playback, if any, and tells its window that it was superseded.
  Interrupt(device, kMediaNotifySuperseded);
  // A fresh playback number lets Ended skip the end callback of any earlier Play of this device.
  std::uint64_t playback = ++next_playback_;
  device.playback = playback;
  device.notify_window = command.Has("notify") ? window : 0;
  device.close_at_end = closing;
  // The callback captures the key rather than an iterator or a reference, since the device may be
  // closed before it fires.
  device.playing = device.player->Play([this, key, playback](bool ok) { Ended(key, playback, ok); });
  if (!device.playing) {
    device.notify_window = 0;
    // A close-at-end device that could not start is closed at once, because no end callback will
    // come.
    if (closing) Close(devices_.find(key));
    return kMediaHardware;
  }
  return kMediaOk;
}

int MediaCommandSender::Seek(Device& device, const MediaCommand& command) {
  std::string to = nbase::AsciiLower(command.Arg("to"));
  long long ms = 0;
  // "to start" means 0; any other value must be a number in 0..INT32_MAX.
  if (to != "start" && !ParseMediaInteger(to, 0, INT32_MAX, &ms)) return kMediaBadInteger;
  // A seek stops the playback, as with the Windows devices.
  Interrupt(device, kMediaNotifyAborted);
  return device.player->Seek(ms) ? kMediaOk : kMediaHardware;
}

int MediaCommandSender::Put(Device& device, const MediaCommand& command) {
  const auto& at = command.options.at("window at");
  long long v[4] = {};
  for (int i = 0; i < 4; ++i) {
    // All four numbers are checked even when the device has no video target.
    if (!ParseMediaInteger(at[static_cast<std::size_t>(i)], INT32_MIN, INT32_MAX, &v[i])) return kMediaBadInteger;
  }
  if (!device.video) return kMediaOk;  // no window to show it in
  MediaRect rect{static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]), static_cast<int>(v[3])};
  cairo_surface_t* last = nullptr;
  {
    std::lock_guard<std::mutex> guard(device.video->lock);
    device.video->rect = rect;
    device.video->placed = true;
    // The extra reference keeps the held picture alive if a frame thread replaces last after the
    // lock is released.
    if (device.video->last) last = cairo_surface_reference(device.video->last);
  }
  // A held picture moves at once; a playing one moves with its next frame.
  if (last) {
    // Delivered outside the lock, because DeliverFrame takes the same non-recursive mutex.
    DeliverFrame(device.video, last);
    cairo_surface_destroy(last);
  }
  return kMediaOk;
}

void MediaCommandSender::Ended(const DeviceKey& key, std::uint64_t playback, bool ok) {
  auto it = devices_.find(key);
  // A playback that was stopped, replaced or closed ends silently.
  if (it == devices_.end() || !it->second.playing || it->second.playback != playback) return;
  Device& device = it->second;
  device.playing = false;
  bool told = device.notify_window != 0;
  // A normal end notifies success and an error notifies failure, in each case only to the window
  // that asked for notify.
  if (told) Notify(device.notify_window, ok ? kMediaNotifySuccessful : kMediaNotifyFailure, device.id);
  device.notify_window = 0;
  // A shared device nobody hears end would stay open for good, and its
  // alias could never be opened again: it closes itself.
  if (device.close_at_end || (!told && device.owner == 0)) Close(it);
}

void MediaCommandSender::Interrupt(Device& device, unsigned code) {
  // Does nothing for an idle device, so closing a device that is not playing sends no
  // notification.
  if (!device.playing) return;
  device.player->Pause();
  device.playing = false;
  if (device.notify_window) Notify(device.notify_window, code, device.id);
  device.notify_window = 0;
}

void MediaCommandSender::Close(std::map<DeviceKey, Device>::iterator it) {
  Device& device = it->second;
  Interrupt(device, kMediaNotifyAborted);
  // Taken out first, so the target outlives the erase that destroys the device.
  std::shared_ptr<VideoTarget> video = std::move(device.video);
  devices_.erase(it);  // the player goes: no frame follows
  if (!video) return;
  MediaFrameSink sink;
  {
    std::lock_guard<std::mutex> guard(sink_lock_);
    sink = frame_sink_;
  }
  std::lock_guard<std::mutex> guard(video->lock);
  // Marking the target makes any frame that got past the weak_ptr lock be dropped. The held
  // picture is then freed, and a null frame tells a placed window to clear its rectangle.
  video->closed = true;
  if (video->last) cairo_surface_destroy(video->last);
  video->last = nullptr;
  if (sink && video->placed) sink(video->parent, video->rect, nullptr);
}

void MediaCommandSender::Notify(MediaNotifyWindow window, unsigned code, unsigned device_id) {
  MediaNotifySink sink;
  {
    std::lock_guard<std::mutex> guard(sink_lock_);
    // Copied under the lock and called outside it, so the sink may itself call SetNotifySink.
    sink = sink_;
  }
  if (sink) sink(window, code, device_id);
}

void MediaCommandSender::DeliverFrame(const std::shared_ptr<VideoTarget>& target, cairo_surface_t* frame) {
  MediaFrameSink sink;
  {
    std::lock_guard<std::mutex> guard(sink_lock_);
    sink = frame_sink_;
  }
  std::lock_guard<std::mutex> guard(target->lock);
  if (target->closed) return;
  // Re-delivering the held picture, as Put does, skips this step, which would otherwise release
  // that picture before taking the new reference.
  if (frame != target->last) {
    if (target->last) cairo_surface_destroy(target->last);
    target->last = cairo_surface_reference(frame);
  }
  // Until the window says where, a frame waits for the put.
  if (sink && target->placed) sink(target->parent, target->rect, frame);
}

void MediaCommandSender::CloseAll() {
  while (!devices_.empty()) {
    // No window hears of it: the program or the engine is going away.
    devices_.begin()->second.notify_window = 0;
    Close(devices_.begin());
  }
}

// Each caller that reads a captured result after this returns depends on the task having finished
// by then.
void MediaCommandSender::Run(const std::function<void()>& task) { RunInMediaContext(context_, task); }

int SendMediaCommand(const std::wstring& command, MediaNotifyWindow window, std::wstring* answer) {
  std::string text;
  // Converts the command from UTF-16 to UTF-8 for the sender, and the answer back to UTF-16.
  int result = MediaCommandSender::Instance().Send(nbase::UTF16ToUTF8(command), window, &text);
  if (answer) *answer = nbase::UTF8ToUTF16(text);
  return result;
}

}  // namespace platform
