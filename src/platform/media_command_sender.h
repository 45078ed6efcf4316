#pragma once
// Runs media commands from any thread: one device per alias, opened,
// played, stopped and closed on the sender's own thread, with the
// notifications of commands sent with "notify" going to the window given
// beside them. Windows are never touched here: notifications go through
// the sink the program installs, which posts them as window messages.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/media_command.h"
#include "platform/media_command_engine.h"

typedef struct _GMainContext GMainContext;
typedef struct _GMainLoop GMainLoop;

namespace platform {

// A window handle's value; 0 is none.
using MediaNotifyWindow = std::uintptr_t;
// Gets (window, notify code, device id) on the sender's thread.
using MediaNotifySink = std::function<void(MediaNotifyWindow window, unsigned code, unsigned device_id)>;

class MediaCommandSender {
 public:
  explicit MediaCommandSender(std::unique_ptr<MediaEngine> engine);
  // Closes every device (no notifications) and ends the thread.
  ~MediaCommandSender();
  MediaCommandSender(const MediaCommandSender&) = delete;
  MediaCommandSender& operator=(const MediaCommandSender&) = delete;

  // The process's sender, on GStreamer until another engine is set.
  static MediaCommandSender& Instance();

  // Closes every device (no notifications) and takes the engine.
  void SetEngine(std::unique_ptr<MediaEngine> engine);
  void SetNotifySink(MediaNotifySink sink);

  // Runs one command and returns 0 or its error; waits only for the
  // command, never for a playback.
  int Send(const std::string& command, MediaNotifyWindow window = 0);
  // As Send for a play command, and the device closes itself when that
  // playback ends however it ends (its end, an error, a stop), after its
  // notification; a failed play closes it at once. This keeps an alias
  // shared by several senders from staying open once its sound is over.
  int SendClosingAtEnd(const std::string& play_command, MediaNotifyWindow window = 0);

  // Whether an alias is open now.
  bool IsOpen(const std::string& alias);

 private:
  struct Device {
    unsigned id = 0;
    std::unique_ptr<MediaPlayer> player;
    bool playing = false;
    std::uint64_t playback = 0;
    MediaNotifyWindow notify_window = 0;
    bool close_at_end = false;
  };

  int Execute(const std::string& text, MediaNotifyWindow window, bool closing);
  int Open(const MediaCommand& command);
  int Play(const std::string& alias, Device& device, const MediaCommand& command, MediaNotifyWindow window,
           bool closing);
  void Ended(const std::string& alias, std::uint64_t playback, bool ok);
  // Ends the device's playback, telling its waiting window `code`.
  void Interrupt(Device& device, unsigned code);
  void Notify(MediaNotifyWindow window, unsigned code, unsigned device_id);
  void CloseAll();
  // Runs task on the sender's thread and waits for it.
  void Run(const std::function<void()>& task);

  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  std::thread thread_;

  // Touched on the sender's thread only.
  std::unique_ptr<MediaEngine> engine_;
  std::map<std::string, Device> devices_;  // by lower-case alias
  unsigned next_device_id_ = 0;
  std::uint64_t next_playback_ = 0;

  std::mutex sink_lock_;
  MediaNotifySink sink_;
};

// The Win32-shaped entry over the process's sender.
int SendMediaCommand(const std::wstring& command, MediaNotifyWindow window = 0);

}  // namespace platform
