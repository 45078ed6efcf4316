#pragma once
// One update as the window sees it: the worker thread running the
// procedure, and the display that climbs one percent per tick towards the
// worker's progress. Kept apart from the window so the whole road can be
// driven tick by tick in tests.

#include <memory>
#include <thread>

#include "updater/update_procedure.h"

namespace updater {

enum class TickEvent {
  kNone,
  kShow,          // show `shown` as the new percentage
  kCompleted,     // 100 is shown: start the client and close
  kSetupStarted,  // a setup program took over: close without the client
  kFailed,        // the update failed and the installation was restored
};

struct TickResult {
  TickEvent event = TickEvent::kNone;
  int shown = 0;
};

class UpdateSession {
 public:
  explicit UpdateSession(UpdateOptions options);
  // Stops and joins the worker if it still runs.
  ~UpdateSession();
  UpdateSession(const UpdateSession&) = delete;
  UpdateSession& operator=(const UpdateSession&) = delete;

  void Start();
  // One display tick (every 50 ms in the window). The terminal events are
  // reported once.
  TickResult Tick();
  // After kCompleted or kSetupStarted: joins the worker and deletes the
  // work folder with the downloads. After kCompleted the client starts
  // again; after kFailed it is started too, being the old one.
  void Finish(TickEvent event);
  // The worker stops before it touches the installation, or finishes (or
  // rolls back) an apply already running.
  void Abort();
  // The window closed before Finish: Abort, then leave the agent a client
  // (the old one, or the new one when the apply stood) unless a setup
  // program took over.
  void EndEarly();

  const UpdateProcedure& procedure() const { return *procedure_; }
  const UpdateOptions& options() const { return options_; }

 private:
  void Join();

  UpdateOptions options_;
  std::unique_ptr<UpdateProcedure> procedure_;
  std::thread worker_;
  int shown_ = 0;
  bool done_ = false;
  bool finished_ = false;
};

}  // namespace updater
