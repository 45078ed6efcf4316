#pragma once
// Runs media commands from any thread: one device per alias, opened,
// played, sought, stopped and closed on the sender's own thread, with the
// notifications of commands sent with "notify" going to the window given
// beside them. Windows are never touched here: notifications and video
// frames go through the sinks the program installs, which post them to the
// windows.
//
// A device opened with "parent <window>" belongs to that window: its alias
// names it only in commands sent with that window, so two players each
// have their own "video". Other devices are shared by every sender.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "platform/media_command.h"
#include "platform/media_command_engine.h"

typedef struct _GMainContext GMainContext;
typedef struct _GMainLoop GMainLoop;

namespace platform {

// A window handle's value; 0 is none.
using MediaNotifyWindow = std::uintptr_t;
// Gets (window, notify code, device id) on the sender's thread.
using MediaNotifySink = std::function<void(MediaNotifyWindow window, unsigned code, unsigned device_id)>;

// A rectangle in screen coordinates, as "put ... window at" gives it.
struct MediaRect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  bool operator==(const MediaRect& o) const {
    return left == o.left && top == o.top && width == o.width && height == o.height;
  }
};
// Gets a video's frame for its parent window and where it goes; a null
// frame takes the picture away (the device closed). Called on the
// library's threads and on the sender's thread, one call at a time for a
// device.
using MediaFrameSink = std::function<void(MediaNotifyWindow parent, const MediaRect& screen, cairo_surface_t* frame)>;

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
  // Readies the engine on the sender's thread and returns at once: the
  // commands after it wait only for what is left of that.
  void PrepareEngine();
  void SetNotifySink(MediaNotifySink sink);
  void SetFrameSink(MediaFrameSink sink);

  // Runs one command and returns 0 or its error; waits only for the
  // command, never for a playback. window: where "notify" reports, and
  // whose devices the alias names first. answer: what "status" answers
  // ("" for other commands).
  int Send(const std::string& command, MediaNotifyWindow window = 0, std::string* answer = nullptr);
  // As Send for a play command, and the device closes itself when that
  // playback ends however it ends (its end, an error, a stop), after its
  // notification; a failed play closes it at once. This keeps an alias
  // shared by several senders from staying open once its sound is over.
  int SendClosingAtEnd(const std::string& play_command, MediaNotifyWindow window = 0);

  // Whether an alias is open now (owner: the parent it was opened with).
  bool IsOpen(const std::string& alias, MediaNotifyWindow owner = 0);

 private:
  struct VideoTarget;
  struct Device {
    unsigned id = 0;
    MediaNotifyWindow owner = 0;
    std::unique_ptr<MediaPlayer> player;
    std::shared_ptr<VideoTarget> video;  // null without a parent
    bool playing = false;
    std::uint64_t playback = 0;
    MediaNotifyWindow notify_window = 0;
    bool close_at_end = false;
  };
  // (owner, lower-case alias)
  using DeviceKey = std::pair<MediaNotifyWindow, std::string>;

  int Execute(const std::string& text, MediaNotifyWindow window, bool closing, std::string* answer);
  int Open(const MediaCommand& command);
  int Play(const DeviceKey& key, Device& device, const MediaCommand& command, MediaNotifyWindow window,
           bool closing);
  int Seek(Device& device, const MediaCommand& command);
  int Put(Device& device, const MediaCommand& command);
  // The device an alias names for a window: its own, else a shared one.
  std::map<DeviceKey, Device>::iterator Find(const std::string& alias, MediaNotifyWindow window);
  void Ended(const DeviceKey& key, std::uint64_t playback, bool ok);
  // Ends the device's playback, telling its waiting window `code`.
  void Interrupt(Device& device, unsigned code);
  void Close(std::map<DeviceKey, Device>::iterator it);
  void Notify(MediaNotifyWindow window, unsigned code, unsigned device_id);
  void DeliverFrame(const std::shared_ptr<VideoTarget>& target, cairo_surface_t* frame);
  void CloseAll();
  // Runs task on the sender's thread and waits for it.
  void Run(const std::function<void()>& task);

  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  std::thread thread_;

  // Touched on the sender's thread only.
  std::unique_ptr<MediaEngine> engine_;
  std::map<DeviceKey, Device> devices_;
  unsigned next_device_id_ = 0;
  std::uint64_t next_playback_ = 0;

  std::mutex sink_lock_;
  MediaNotifySink sink_;
  MediaFrameSink frame_sink_;
};

// The Win32-shaped entry over the process's sender.
int SendMediaCommand(const std::wstring& command, MediaNotifyWindow window = 0, std::wstring* answer = nullptr);

}  // namespace platform
