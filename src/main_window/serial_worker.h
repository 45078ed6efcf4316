#pragma once
// One road of the main window's slow work (uploads, downloads, service
// fetches): a thread of its own that runs its jobs one after another in the
// order they were posted. A job never touches a window; what comes after it
// is posted back to the UI thread by the job itself, bound weakly to its
// window, so a closed window never sees the answer.
//
// A road can be cancelled: its network jobs watch CancelFlag() and end
// within a moment once it is set, and the road's end never waits for a
// transfer.

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace ui {

class SerialWorker {
 public:
  // How long the road's end waits for the job under way.
  static constexpr std::chrono::milliseconds kEndWait{500};

  explicit SerialWorker(std::string name);
  // Cancels the road, drops the jobs not yet started and waits kEndWait for
  // the one under way. A job still running then (a name lookup, an outside
  // program) finishes on its thread alone; Stragglers() counts it.
  ~SerialWorker();
  SerialWorker(const SerialWorker&) = delete;
  SerialWorker& operator=(const SerialWorker&) = delete;

  // Any thread. The thread starts with the first job. Jobs posted after
  // Cancel are dropped.
  void Post(std::function<void()> job);
  // Posts as Post does for as long as the road lives, for a thread that
  // may outlive it; false once the road is gone, ended or cancelled.
  using Poster = std::function<bool(std::function<void()> job)>;
  [[nodiscard]] Poster WeakPoster() const;
  // Any thread: sets the cancel flag and drops the jobs not yet started.
  void Cancel();
  // Set once the road is cancelled; lives as long as any job of the road.
  // Hand it to the downloads and service calls the road's jobs make.
  [[nodiscard]] const std::atomic<bool>* CancelFlag() const;
  // Jobs posted and not yet finished, for tests and benchmarks.
  [[nodiscard]] int Pending() const;

  // Jobs of ended roads still running. The process must not run its
  // static clean-up under them.
  [[nodiscard]] static int Stragglers();

 private:
  struct State;
  static void Run(const std::shared_ptr<State>& state);
  static bool PostTo(const std::shared_ptr<State>& state, std::function<void()> job);

  // Shared with the road's thread, which may outlive the road.
  std::shared_ptr<State> state_;
};

}  // namespace ui
