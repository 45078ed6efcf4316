#pragma once
// The media commands over GStreamer: one playbin per open device; a video's
// pictures go to its window through an appsink.

#include <string>

#include "platform/media_command_engine.h"

namespace platform {

class GstMediaEngine : public MediaEngine {
 public:
  // audio_sink: a GStreamer description of the sink to play into (tests
  // give "fakesink sync=true"); empty takes ORV_AUDIO_SINK from the
  // environment, else GStreamer's own choice of device.
  explicit GstMediaEngine(std::string audio_sink = "");
  std::unique_ptr<MediaPlayer> Open(const std::filesystem::path& file, MediaFrameCallback frames,
                                    int* error) override;

 private:
  std::string audio_sink_;
};

}  // namespace platform
