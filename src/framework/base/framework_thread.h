#pragma once
// A thread with a GLib main loop. Run on the calling thread
// (RunOnCurrentThreadWithLoop) or on a thread of its own (Start). The start
// hook registers the thread's identifier, so tasks posted to it run on this
// loop; the end hook unregisters it.

#include <chrono>
#include <mutex>
#include <string>

#include "framework/base/thread.h"
#include "framework/base/waitable_event.h"

struct _GMainContext;
struct _GMainLoop;

namespace nbase {

class FrameworkThread : public Thread {
 public:
  enum class ContextKind {
    kDefault,  // GLib's global default context, the one GTK runs on
    kOwn,      // a fresh context pushed as this thread's default
  };

  // identifier -1 registers nothing.
  FrameworkThread(std::string name, int identifier, ContextKind context);
  // Stops and joins a loop started with Start().
  ~FrameworkThread() override;

  // Creates the loop, runs the start hook, signals the started event, runs
  // until quit, runs the end hook and frees the loop. Returns after all that.
  void RunOnCurrentThreadWithLoop();
  // Waits until the loop's start hook has run (for a loop started on its
  // own thread). False when the time ran out first.
  bool WaitUntilStarted(std::chrono::milliseconds timeout);
  // Ends the loop from any thread without waiting for queued tasks. A call
  // before the loop runs makes the next run return at once.
  void Quit();

  int GetIdentifier() const { return identifier_; }
  // True while the end hook of a run that was quit has not yet happened.
  bool IsRunning() const;

 protected:
  // Start hook: registers the identifier (or adopts the calling thread's
  // registration under the same identifier) and how to quit this loop.
  virtual void Init();
  // End hook: marks the thread ended and unregisters it.
  virtual void Cleanup();

  void Run() override { RunOnCurrentThreadWithLoop(); }

 private:
  const int identifier_;
  const ContextKind context_kind_;
  WaitableEvent started_;
  mutable std::mutex lock_;
  _GMainLoop* loop_ = nullptr;
  bool quit_requested_ = false;
  bool running_ = false;
};

}  // namespace nbase
