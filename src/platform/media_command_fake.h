#pragma once
// An engine for tests without sound: it records every command text, opens
// any existing file, plays until the test ends the stream, keeps the
// position seeks give it, and hands over frames the test gives it.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/media_command_engine.h"

typedef struct _GMainContext GMainContext;

namespace platform {

class FakeMediaEngine : public MediaEngine {
 public:
  FakeMediaEngine();
  ~FakeMediaEngine() override;

  // Every file is kLength long unless SetLength says otherwise.
  static constexpr std::int64_t kLength = 10000;

  std::unique_ptr<MediaPlayer> Open(const std::filesystem::path& file, MediaFrameCallback frames,
                                    int* error) override;
  void Record(const std::string& command) override;

  // The length of the files opened from now on. Any thread.
  void SetLength(std::int64_t ms);
  // Any thread.
  std::vector<std::string> Commands() const;
  // Files whose playback is running now.
  std::vector<std::filesystem::path> Playing() const;
  // Ends the running playback of file (ok: its end, else an error) on the
  // sender's thread and waits for it; false when none runs.
  bool FinishStream(const std::filesystem::path& file, bool ok = true);
  // Gives a frame to the open devices of file that show pictures, on the
  // calling thread as a library would; false when none does.
  bool SendFrame(const std::filesystem::path& file, cairo_surface_t* frame);

 private:
  friend class FakeMediaPlayer;
  struct Stream {
    std::filesystem::path file;
    std::function<void(bool)> ended;  // set while playing
    std::int64_t position = 0;
    std::int64_t length = kLength;
    MediaFrameCallback frames;
  };

  // Shared with the players, which may outlive the engine's owner's view.
  struct State {
    mutable std::mutex lock;
    std::vector<std::string> commands;
    std::vector<std::shared_ptr<Stream>> streams;
    std::int64_t length = kLength;
    GMainContext* context = nullptr;
  };
  std::shared_ptr<State> state_;
};

}  // namespace platform
