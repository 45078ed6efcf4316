#pragma once
// The sign-in window's roads, each one serial worker thread of the kit: the
// version check and the sign-in to the service, and the opening of the
// login database (its key derivation is slow). A request runs on
// its road and the window's next step comes back to the UI thread as a
// posted task, so the window keeps painting and taking input while the
// service is slow or silent. The workers live as long as the process: a
// window that closes while its request waits only drops the answer.

#include <chrono>

#include "framework/base/callback.h"

namespace ui {

enum class LoginRoad { kVersionCheck, kSignIn, kStore };

// Runs task on the road's worker (started on first use) after the tasks
// posted there before it. Call from the UI thread.
bool PostToLoginRoad(LoginRoad road, nbase::StdClosure task);
// True while a task posted to the road has not finished.
[[nodiscard]] bool LoginRoadBusy(LoginRoad road);
// Waits until the road has finished what was posted; false when the time
// ran out first.
bool WaitLoginRoadIdle(LoginRoad road, std::chrono::milliseconds limit);
// Waits until every road has finished what was posted; false when the time
// ran out first.
bool WaitLoginRoadsIdle(std::chrono::milliseconds limit);
// Ends the workers at exit. A worker still waiting on the service cannot
// be stopped: false then, and the worker is left running.
bool StopLoginRoads(std::chrono::milliseconds limit);

}  // namespace ui
