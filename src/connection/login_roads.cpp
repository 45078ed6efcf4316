/*
 * Keeps three serial worker threads, one for each LoginRoad value, each created the first time a
 * task is posted to its road, with creation guarded by a single mutex. Each posted task is wrapped
 * so that its road's atomic count rises before the post and falls when the task finishes or the
 * post is rejected. LoginRoadBusy and the two wait functions poll that count. StopLoginRoads first
 * waits for the roads to drain, then destroys only the workers with nothing pending.
 */
#include "connection/login_roads.h"

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

#include "framework/base/framework_thread.h"
#include "framework/base/thread_manager.h"

namespace ui {

namespace {

// A road's fixed name, its kit thread identifier, its worker (null until the first post or after a
// stop), and the count of posted tasks not yet finished.
struct Road {
  const char* name;
  int identifier;
  std::unique_ptr<nbase::FrameworkThread> worker;
  std::atomic<int> pending{0};
};

// The array's order must match LoginRoad's enumerators, because RoadOf indexes it by their integer
// values: kVersionCheck 0, kSignIn 1, kStore 2.
std::array<Road, 3>& Roads() {
  // Never destroyed: a worker stuck on the network at exit must not meet a
  // destroyed road.
  static auto* roads = new std::array<Road, 3>{
      Road{"login_version", nbase::kThreadVersionCheck, nullptr, {}},
      Road{"login_signin", nbase::kThreadSignIn, nullptr, {}},
      Road{"login_store", nbase::kThreadLoginStore, nullptr, {}},
  };
  return *roads;
}

std::mutex& RoadsLock() {
  // Leaked for the same reason as the roads.
  static auto* lock = new std::mutex;
  return *lock;
}

// `road` must be one of the three enumerators; the array is indexed directly with no check.
Road& RoadOf(LoginRoad road) { return Roads()[static_cast<std::size_t>(road)]; }

}  // namespace

bool PostToLoginRoad(LoginRoad which, nbase::StdClosure task) {
  Road& road = RoadOf(which);
  {
    // The lock covers only worker creation, so two first posts cannot both create a worker; the
    // post itself happens outside it.
    std::lock_guard<std::mutex> guard(RoadsLock());
    if (!road.worker) {
      road.worker = std::make_unique<nbase::FrameworkThread>(road.name, road.identifier,
                                                             nbase::FrameworkThread::ContextKind::kOwn);
      if (!road.worker->Start() || !road.worker->WaitUntilStarted(std::chrono::seconds(5))) {
        // A worker that fails to start, or does not report started within 5 seconds, is dropped so
        // that the next post tries again.
        road.worker.reset();
        return false;
      }
    }
  }
  // Counted before posting, so LoginRoadBusy is already true before the task can run and
  // decrement.
  road.pending.fetch_add(1);
  // Capturing the road by reference holds because the roads are never destroyed.
  bool posted = nbase::ThreadManager::PostTask(road.identifier, [&road, task = std::move(task)] {
    struct Done {
      Road& road;
      // Runs as the wrapper unwinds, so the count falls even when task throws.
      ~Done() { road.pending.fetch_sub(1); }
    } done{road};
    task();
  });
  // A rejected post never runs the wrapper, so its count is taken back here.
  if (!posted) road.pending.fetch_sub(1);
  return posted;
}

bool LoginRoadBusy(LoginRoad road) { return RoadOf(road).pending.load() > 0; }

bool WaitLoginRoadIdle(LoginRoad road, std::chrono::milliseconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (LoginRoadBusy(road)) {
    // With a zero limit a busy road returns false after a single check.
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

bool WaitLoginRoadsIdle(std::chrono::milliseconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (LoginRoadBusy(LoginRoad::kVersionCheck) || LoginRoadBusy(LoginRoad::kSignIn) ||
         LoginRoadBusy(LoginRoad::kStore)) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

bool StopLoginRoads(std::chrono::milliseconds limit) {
  bool idle = WaitLoginRoadsIdle(limit);
  std::lock_guard<std::mutex> guard(RoadsLock());
  for (Road& road : Roads()) {
    // A worker with tasks pending is left running, since destroying it would join a thread that
    // may be blocked on the service.
    if (!road.worker || road.pending.load() > 0) continue;
    road.worker.reset();  // quits and joins
  }
  return idle;
}

}  // namespace ui
