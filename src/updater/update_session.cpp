#include "updater/update_session.h"

#include "framework/base/logger.h"
#include "updater/update_paths.h"

namespace updater {

UpdateSession::UpdateSession(UpdateOptions options)
    : options_(std::move(options)), procedure_(std::make_unique<UpdateProcedure>(options_)) {}

UpdateSession::~UpdateSession() { Abort(); }

void UpdateSession::Start() {
  if (worker_.joinable()) return;
  UpdateProcedure* procedure = procedure_.get();
  worker_ = std::thread([procedure] { procedure->Run(); });
}

void UpdateSession::Join() {
  if (worker_.joinable()) worker_.join();
}

void UpdateSession::Abort() {
  procedure_->RequestStop();
  Join();
}

TickResult UpdateSession::Tick() {
  TickResult result;
  if (done_) return result;
  UpdateState state = procedure_->state();
  if (state == UpdateState::kSetupStarted || state == UpdateState::kFailed) {
    done_ = true;
    result.event = state == UpdateState::kFailed ? TickEvent::kFailed : TickEvent::kSetupStarted;
    result.shown = shown_ > 0 ? shown_ - 1 : 0;
    return result;
  }
  // The display climbs at most one step per tick and waits one step above
  // the worker's progress for the next value.
  if (shown_ > procedure_->progress()) return result;
  result.event = TickEvent::kShow;
  result.shown = shown_;
  ++shown_;
  // The tick that shows 100 also completes.
  if (shown_ > 100) {
    done_ = true;
    result.event = TickEvent::kCompleted;
  }
  return result;
}

void UpdateSession::EndEarly() {
  Abort();
  if (finished_) return;
  finished_ = true;
  UpdateState state = procedure_->state();
  if (state == UpdateState::kUpdated || state == UpdateState::kSetupStarted) DeleteFolderTree(options_.work_folder);
  if (state == UpdateState::kSetupStarted) return;
  // The worker ended the clients before anything else, so one running now
  // was started since; the UI thread does not wait for it.
  if (!UpdateProcedure::StartClientUnlessRunning(options_.install_folder, std::chrono::milliseconds(0)))
    QLOG_ERR("updater", L"the client did not start");
}

void UpdateSession::Finish(TickEvent event) {
  finished_ = true;
  Join();
  if (event == TickEvent::kCompleted || event == TickEvent::kFailed) {
    if (!UpdateProcedure::StartClient(options_.install_folder))
      QLOG_ERR("updater", L"the client did not start");
  }
  if (event == TickEvent::kCompleted || event == TickEvent::kSetupStarted) {
    DeleteFolderTree(options_.work_folder);
  }
}

}  // namespace updater
