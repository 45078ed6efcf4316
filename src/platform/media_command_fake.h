#pragma once
// An engine for tests without sound: it records every command text, opens
// any existing file, and plays until the test ends the stream.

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

  std::unique_ptr<MediaPlayer> Open(const std::filesystem::path& file, int* error) override;
  void Record(const std::string& command) override;

  // Any thread.
  std::vector<std::string> Commands() const;
  // Files whose playback is running now.
  std::vector<std::filesystem::path> Playing() const;
  // Ends the running playback of file (ok: its end, else an error) on the
  // sender's thread and waits for it; false when none runs.
  bool FinishStream(const std::filesystem::path& file, bool ok = true);

 private:
  friend class FakeMediaPlayer;
  struct Stream {
    std::filesystem::path file;
    std::function<void(bool)> ended;  // set while playing
  };

  // Shared with the players, which may outlive the engine's owner's view.
  struct State {
    mutable std::mutex lock;
    std::vector<std::string> commands;
    std::vector<std::shared_ptr<Stream>> streams;
    GMainContext* context = nullptr;
  };
  std::shared_ptr<State> state_;
};

}  // namespace platform
