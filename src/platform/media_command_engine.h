#pragma once
// What the media commands need from a player library: one player per open
// device. Every call, and every end callback, happens on the media
// commands' own thread (whose GLib context is the thread-default one
// there), so an engine needs no locks of its own. Only the frames of a
// video come from the library's threads.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

typedef struct _cairo_surface cairo_surface_t;

namespace platform {

// Gets each picture of a video as it is due on screen (also the first one
// after an open or a seek), as an RGB24 image surface the callee may keep a
// reference to. Called on one of the library's threads.
using MediaFrameCallback = std::function<void(cairo_surface_t* frame)>;

class MediaPlayer {
 public:
  // Releases the media; no end callback and no frame follow.
  virtual ~MediaPlayer() = default;
  // Plays from the position, or from the start once the end was reached;
  // ended(true) at the end of the stream or ended(false) on an error, once,
  // unless Pause, Seek or Play comes first.
  virtual bool Play(std::function<void(bool ok)> ended) = 0;
  // Holds at the position; no end callback follows.
  virtual void Pause() = 0;
  // Holds at ms from the start (within the media's length).
  virtual bool Seek(std::int64_t ms) = 0;
  // Milliseconds from the start; the length once the end was reached.
  virtual std::int64_t Position() = 0;
  // The media's length in milliseconds, 0 when the library cannot tell.
  virtual std::int64_t Length() = 0;
};

class MediaEngine {
 public:
  virtual ~MediaEngine() = default;
  // A player for an existing file, or null with *error set (a file the
  // engine cannot read). frames: where a video's pictures go; null for none
  // (sound only, or a device without a window).
  virtual std::unique_ptr<MediaPlayer> Open(const std::filesystem::path& file, MediaFrameCallback frames,
                                            int* error) = 0;
  // Every command text as it arrived, before it runs (engines that keep a
  // log: the fake).
  virtual void Record(const std::string& command) {}
  // Readies what the first open needs (engines that load a library first:
  // GStreamer's), ahead of any command.
  virtual void Prepare() {}
};

}  // namespace platform
