#pragma once
// The media stack (GStreamer and the plugins it loads) lives in a module of
// its own, loaded at the first sound, video or media probe: start-up
// neither maps nor initialises it. The module finds the program's log
// through MediaStackHost; nothing else crosses between them.

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/media_command_engine.h"

namespace platform {

class MediaStack {
 public:
  virtual ~MediaStack() = default;
  // Players over GStreamer; audio_sink as GstMediaEngine takes it.
  virtual std::unique_ptr<MediaEngine> NewEngine(const std::string& audio_sink) = 0;
  // The length in milliseconds; 0 when the file is no media GStreamer can
  // read within limit. Blocks while it reads the file's headers.
  virtual int MediaLength(const std::filesystem::path& file, std::chrono::milliseconds limit) = 0;
};

// The stack, loaded and started at the first call (once a process, from
// any thread; later callers wait for the first). Null when the module or
// GStreamer cannot start, logged once.
MediaStack* LoadMediaStack();

// What the module gets from the program.
struct MediaStackHost {
  // One line of the program's log (level as nbase::LogLevel, text UTF-8).
  void (*log)(int level, const char* file, int line, const char* source, const char* text);
};

// The module's file, found beside the client (the programs' run path), and
// its one entry, which starts GStreamer and returns null when it cannot.
constexpr const char* kMediaStackModule = "liborv_media_gst.so";
constexpr const char* kMediaStackEntry = "OrvMediaStackStart";
using MediaStackEntry = MediaStack* (*)(const MediaStackHost* host);

}  // namespace platform
