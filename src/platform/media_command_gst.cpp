/*
 * Adapts the loaded media stack to MediaEngine, loading it on the first Prepare or Open and
 * passing each Open through to the stack's players.
 */
#include "platform/media_command_gst.h"

#include <cstdlib>

#include "platform/media_command.h"
#include "platform/media_stack.h"

namespace platform {

GstMediaEngine::GstMediaEngine(std::string audio_sink) : audio_sink_(std::move(audio_sink)) {
  if (audio_sink_.empty()) {
    const char* env = std::getenv("ORV_AUDIO_SINK");
    if (env) audio_sink_ = env;
  }
}

GstMediaEngine::~GstMediaEngine() = default;

void GstMediaEngine::Prepare() {
  // Once loaded, the stack is kept; after a failed load, each later call tries again.
  if (players_) return;
  if (MediaStack* stack = LoadMediaStack()) players_ = stack->NewEngine(audio_sink_);
}

std::unique_ptr<MediaPlayer> GstMediaEngine::Open(const std::filesystem::path& file, MediaFrameCallback frames,
                                                  int* error) {
  Prepare();
  if (!players_) {
    *error = kMediaCannotLoadDriver;
    return nullptr;
  }
  return players_->Open(file, std::move(frames), error);
}

}  // namespace platform
