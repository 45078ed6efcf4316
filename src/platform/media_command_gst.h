#pragma once
// The media commands over GStreamer. The engine is cheap to make at
// start-up: the media stack is loaded when it is prepared or at its first
// open (see media_stack.h), on the media commands' own thread.

#include <memory>
#include <string>

#include "platform/media_command_engine.h"

namespace platform {

class GstMediaEngine : public MediaEngine {
 public:
  // audio_sink: a GStreamer description of the sink to play into (tests
  // give "fakesink sync=true"); empty takes ORV_AUDIO_SINK from the
  // environment, else GStreamer's own choice of device.
  explicit GstMediaEngine(std::string audio_sink = "");
  ~GstMediaEngine() override;
  std::unique_ptr<MediaPlayer> Open(const std::filesystem::path& file, MediaFrameCallback frames,
                                    int* error) override;
  // Loads the media stack now rather than at the first open.
  void Prepare() override;

 private:
  std::string audio_sink_;
  // The media stack's players, made when it is loaded; null until then
  // and when it cannot be.
  std::unique_ptr<MediaEngine> players_;
};

}  // namespace platform
