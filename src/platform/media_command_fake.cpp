/*
 * Implements MediaEngine for tests by keeping each opened file as a Stream inside a State that the
 * engine and its FakeMediaPlayer objects share under one mutex. A player's calls only change its
 * own Stream: Play stores the end callback, Pause and Seek clear it, and destroying the player
 * drops the Stream. The test side acts on those Streams. FinishStream fires a stored end callback
 * on the context captured at the first Open, and SendFrame passes a frame to each Stream of a file
 * that has a frame callback.
 */
#include "platform/media_command_fake.h"

#include <glib.h>

#include <algorithm>

#include "platform/media_command_thread.h"

namespace platform {

class FakeMediaPlayer : public MediaPlayer {
 public:
  FakeMediaPlayer(std::shared_ptr<FakeMediaEngine::State> state, std::shared_ptr<FakeMediaEngine::Stream> stream)
      : state_(std::move(state)), stream_(std::move(stream)) {}

  // Removing the Stream makes Playing, FinishStream and SendFrame stop seeing this player at once.
  ~FakeMediaPlayer() override {
    std::lock_guard<std::mutex> guard(state_->lock);
    auto& streams = state_->streams;
    streams.erase(std::remove(streams.begin(), streams.end(), stream_), streams.end());
  }

  bool Play(std::function<void(bool ok)> ended) override {
    std::lock_guard<std::mutex> guard(state_->lock);
    // A stream left at its end restarts from 0, so Play starts over once the end was reached.
    if (stream_->position >= stream_->length) stream_->position = 0;
    stream_->ended = std::move(ended);
    return true;
  }

  void Pause() override {
    std::lock_guard<std::mutex> guard(state_->lock);
    stream_->ended = nullptr;
  }

  bool Seek(std::int64_t ms) override {
    std::lock_guard<std::mutex> guard(state_->lock);
    stream_->ended = nullptr;
    // With the default length 10000, Seek(12000) holds at 10000 and Seek(-5) holds at 0.
    stream_->position = std::clamp<std::int64_t>(ms, 0, stream_->length);
    return true;
  }

  std::int64_t Position() override {
    std::lock_guard<std::mutex> guard(state_->lock);
    return stream_->position;
  }

  std::int64_t Length() override {
    std::lock_guard<std::mutex> guard(state_->lock);
    return stream_->length;
  }

 private:
  std::shared_ptr<FakeMediaEngine::State> state_;
  std::shared_ptr<FakeMediaEngine::Stream> stream_;
};

FakeMediaEngine::FakeMediaEngine() : state_(std::make_shared<State>()) {}

FakeMediaEngine::~FakeMediaEngine() {
  std::lock_guard<std::mutex> guard(state_->lock);
  if (state_->context) g_main_context_unref(state_->context);
  state_->context = nullptr;
}

std::unique_ptr<MediaPlayer> FakeMediaEngine::Open(const std::filesystem::path& file, MediaFrameCallback frames,
                                                   int* error) {
  auto stream = std::make_shared<Stream>();
  stream->file = file;
  stream->frames = std::move(frames);
  std::lock_guard<std::mutex> guard(state_->lock);
  // The length is copied now, so SetLength only affects files opened after it.
  stream->length = state_->length;
  // Open runs on the media commands' thread, so its thread-default context is the one FinishStream
  // later runs on.
  if (!state_->context) state_->context = g_main_context_ref_thread_default();
  state_->streams.push_back(stream);
  return std::make_unique<FakeMediaPlayer>(state_, stream);
}

void FakeMediaEngine::SetLength(std::int64_t ms) {
  std::lock_guard<std::mutex> guard(state_->lock);
  state_->length = ms;
}

void FakeMediaEngine::Record(const std::string& command) {
  std::lock_guard<std::mutex> guard(state_->lock);
  state_->commands.push_back(command);
}

std::vector<std::string> FakeMediaEngine::Commands() const {
  std::lock_guard<std::mutex> guard(state_->lock);
  return state_->commands;
}

std::vector<std::filesystem::path> FakeMediaEngine::Playing() const {
  std::lock_guard<std::mutex> guard(state_->lock);
  std::vector<std::filesystem::path> files;
  for (const auto& s : state_->streams) {
    if (s->ended) files.push_back(s->file);
  }
  return files;
}

bool FakeMediaEngine::FinishStream(const std::filesystem::path& file, bool ok) {
  GMainContext* context = nullptr;
  {
    std::lock_guard<std::mutex> guard(state_->lock);
    // Takes its own reference under the lock, so the context stays valid while the task runs even
    // if the engine is destroyed meanwhile.
    context = state_->context ? g_main_context_ref(state_->context) : nullptr;
  }
  if (!context) return false;
  bool found = false;
  std::shared_ptr<State> state = state_;
  RunInMediaContext(context, [&] {
    std::function<void(bool)> ended;
    {
      std::lock_guard<std::mutex> guard(state->lock);
      for (const auto& s : state->streams) {
        if (s->file == file && s->ended) {
          // Moving the callback out and clearing it makes a second FinishStream for the same file
          // return false.
          ended = std::move(s->ended);
          s->ended = nullptr;
          if (ok) s->position = s->length;
          break;
        }
      }
    }
    // found is read after RunInMediaContext returns, so it relies on the task having run by then.
    // The callback is called after the lock is released because closing the player locks the same
    // non-recursive mutex in its destructor.
    found = static_cast<bool>(ended);
    // As the real engine: the callback may close the player.
    if (ended) ended(ok);
  });
  g_main_context_unref(context);
  return found;
}

bool FakeMediaEngine::SendFrame(const std::filesystem::path& file, cairo_surface_t* frame) {
  std::vector<MediaFrameCallback> targets;
  {
    std::lock_guard<std::mutex> guard(state_->lock);
    for (const auto& s : state_->streams) {
      if (s->file == file && s->frames) targets.push_back(s->frames);
    }
  }
  // The callbacks run outside the lock on this thread, from copies, so a player closing meanwhile
  // cannot change the list being walked.
  for (const auto& frames : targets) frames(frame);
  return !targets.empty();
}

}  // namespace platform
