#pragma once
// The media commands' players over GStreamer, inside the media module: one
// playbin per open device; a video's pictures go to its window through an
// appsink.

#include <string>

#include "platform/media_command_engine.h"

namespace platform::gst {

class PlaybinEngine : public MediaEngine {
 public:
  // audio_sink: a GStreamer description of the sink to play into; empty
  // leaves the device to GStreamer.
  explicit PlaybinEngine(std::string audio_sink);
  std::unique_ptr<MediaPlayer> Open(const std::filesystem::path& file, MediaFrameCallback frames,
                                    int* error) override;

 private:
  std::string audio_sink_;
};

}  // namespace platform::gst
