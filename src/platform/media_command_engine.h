#pragma once
// What the media commands need from a player library: one player per open
// device. Every call, and every end callback, happens on the media
// commands' own thread (whose GLib context is the thread-default one
// there), so an engine needs no locks of its own.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace platform {

class MediaPlayer {
 public:
  // Releases the media; no end callback follows.
  virtual ~MediaPlayer() = default;
  // Plays from the start; ended(true) at the end of the stream or
  // ended(false) on an error, once, unless Stop or Play comes first.
  virtual bool Play(std::function<void(bool ok)> ended) = 0;
  virtual void Stop() = 0;
};

class MediaEngine {
 public:
  virtual ~MediaEngine() = default;
  // A player for an existing file, or null with *error set (a file the
  // engine cannot read).
  virtual std::unique_ptr<MediaPlayer> Open(const std::filesystem::path& file, int* error) = 0;
  // Every command text as it arrived, before it runs (engines that keep a
  // log: the fake).
  virtual void Record(const std::string& command) {}
};

}  // namespace platform
