#include "framework/base/main_thread.h"

#include <mutex>
#include <utility>
#include <vector>

#include "framework/base/thread_manager.h"

namespace nbase {
namespace {

struct ReleaseHooks {
  std::mutex lock;
  std::vector<StdClosure> hooks;
};

ReleaseHooks& GetReleaseHooks() {
  static ReleaseHooks* hooks = new ReleaseHooks();  // Used until the very end of main().
  return *hooks;
}

}  // namespace

MainThread::MainThread(bool is_process_main_loop)
    : FrameworkThread("MainThread", is_process_main_loop ? kThreadUI : -1,
                      is_process_main_loop ? ContextKind::kDefault : ContextKind::kOwn),
      is_process_main_loop_(is_process_main_loop) {}

MainThread::~MainThread() {
  // A secondary loop started on its own thread must be gone before this
  // part of the object is.
  if (IsStarted()) {
    Quit();
    Join();
  }
}

void MainThread::AddProcessReleaseHook(StdClosure hook) {
  ReleaseHooks& hooks = GetReleaseHooks();
  std::lock_guard<std::mutex> guard(hooks.lock);
  hooks.hooks.push_back(std::move(hook));
}

void MainThread::Cleanup() {
  if (is_process_main_loop_) {
    std::vector<StdClosure> taken;
    {
      ReleaseHooks& hooks = GetReleaseHooks();
      std::lock_guard<std::mutex> guard(hooks.lock);
      taken.swap(hooks.hooks);
    }
    for (auto it = taken.rbegin(); it != taken.rend(); ++it) {
      if (*it) (*it)();
    }
  }
  FrameworkThread::Cleanup();
}

}  // namespace nbase
