#include "platform/media_command_sender.h"

#include <glib.h>

#include <condition_variable>
#include <system_error>

#include "framework/base/logger.h"
#include "framework/base/string_util.h"
#include "platform/media_command_gst.h"
#include "platform/media_command_thread.h"

namespace platform {

MediaCommandSender::MediaCommandSender(std::unique_ptr<MediaEngine> engine) : engine_(std::move(engine)) {
  context_ = g_main_context_new();
  loop_ = g_main_loop_new(context_, FALSE);
  std::mutex lock;
  std::condition_variable started_cv;
  bool started = false;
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
    CloseAll();
    engine_ = std::move(engine);
  });
}

void MediaCommandSender::SetNotifySink(MediaNotifySink sink) {
  std::lock_guard<std::mutex> guard(sink_lock_);
  sink_ = std::move(sink);
}

int MediaCommandSender::Send(const std::string& command, MediaNotifyWindow window) {
  int result = kMediaOk;
  Run([&] { result = Execute(command, window, false); });
  return result;
}

int MediaCommandSender::SendClosingAtEnd(const std::string& play_command, MediaNotifyWindow window) {
  int result = kMediaOk;
  Run([&] { result = Execute(play_command, window, true); });
  return result;
}

bool MediaCommandSender::IsOpen(const std::string& alias) {
  bool open = false;
  Run([&] { open = devices_.count(nbase::AsciiLower(alias)) != 0; });
  return open;
}

int MediaCommandSender::Execute(const std::string& text, MediaNotifyWindow window, bool closing) {
  if (engine_) engine_->Record(text);
  MediaCommand command;
  int parsed = ParseMediaCommand(text, &command);
  if (parsed != kMediaOk) {
    QLOG_WAR("media", L"media command refused ({0}): {1}") << parsed << text;
    return parsed;
  }
  if (closing && command.verb != MediaVerb::kPlay) return kMediaUnrecognizedCommand;
  if (command.verb == MediaVerb::kOpen) return Open(command);

  std::string alias = nbase::AsciiLower(command.device);
  auto it = devices_.find(alias);
  if (it == devices_.end()) return kMediaInvalidDeviceName;
  Device& device = it->second;
  bool notify = command.Has("notify") && window != 0;
  switch (command.verb) {
    case MediaVerb::kPlay:
      return Play(alias, device, command, window, closing);
    case MediaVerb::kStop: {
      bool close = device.playing && device.close_at_end;
      unsigned id = device.id;
      Interrupt(device, kMediaNotifyAborted);
      if (close) devices_.erase(it);
      if (notify) Notify(window, kMediaNotifySuccessful, id);
      return kMediaOk;
    }
    case MediaVerb::kClose: {
      unsigned id = device.id;
      Interrupt(device, kMediaNotifyAborted);
      devices_.erase(it);
      if (notify) Notify(window, kMediaNotifySuccessful, id);
      return kMediaOk;
    }
    case MediaVerb::kOpen:
      break;
  }
  return kMediaUnrecognizedCommand;
}

int MediaCommandSender::Open(const MediaCommand& command) {
  std::string alias = nbase::AsciiLower(command.Has("alias") ? command.Arg("alias") : command.device);
  // As the Windows call does: an alias stays taken until it is closed.
  if (devices_.count(alias)) return kMediaDuplicateAlias;
  std::filesystem::path file = command.device;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return kMediaFileNotFound;
  if (!engine_) return kMediaCannotLoadDriver;
  int error = kMediaCannotLoadDriver;
  std::unique_ptr<MediaPlayer> player = engine_->Open(file, &error);
  if (!player) {
    QLOG_WAR("media", L"cannot open {0} ({1})") << file.string() << error;
    return error != kMediaOk ? error : kMediaCannotLoadDriver;
  }
  Device& device = devices_[alias];
  device.id = ++next_device_id_;
  device.player = std::move(player);
  return kMediaOk;
}

int MediaCommandSender::Play(const std::string& alias, Device& device, const MediaCommand& command,
                             MediaNotifyWindow window, bool closing) {
  Interrupt(device, kMediaNotifySuperseded);
  std::uint64_t playback = ++next_playback_;
  device.playback = playback;
  device.notify_window = command.Has("notify") ? window : 0;
  device.close_at_end = closing;
  device.playing = device.player->Play([this, alias, playback](bool ok) { Ended(alias, playback, ok); });
  if (!device.playing) {
    device.notify_window = 0;
    if (closing) devices_.erase(alias);
    return kMediaHardware;
  }
  return kMediaOk;
}

void MediaCommandSender::Ended(const std::string& alias, std::uint64_t playback, bool ok) {
  auto it = devices_.find(alias);
  // A playback that was stopped, replaced or closed ends silently.
  if (it == devices_.end() || !it->second.playing || it->second.playback != playback) return;
  Device& device = it->second;
  device.playing = false;
  if (device.notify_window) Notify(device.notify_window, ok ? kMediaNotifySuccessful : kMediaNotifyFailure, device.id);
  device.notify_window = 0;
  if (device.close_at_end) devices_.erase(it);
}

void MediaCommandSender::Interrupt(Device& device, unsigned code) {
  if (!device.playing) return;
  device.player->Stop();
  device.playing = false;
  if (device.notify_window) Notify(device.notify_window, code, device.id);
  device.notify_window = 0;
}

void MediaCommandSender::Notify(MediaNotifyWindow window, unsigned code, unsigned device_id) {
  MediaNotifySink sink;
  {
    std::lock_guard<std::mutex> guard(sink_lock_);
    sink = sink_;
  }
  if (sink) sink(window, code, device_id);
}

void MediaCommandSender::CloseAll() { devices_.clear(); }

void MediaCommandSender::Run(const std::function<void()>& task) { RunInMediaContext(context_, task); }

int SendMediaCommand(const std::wstring& command, MediaNotifyWindow window) {
  return MediaCommandSender::Instance().Send(nbase::UTF16ToUTF8(command), window);
}

}  // namespace platform
