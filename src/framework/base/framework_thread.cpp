#include "framework/base/framework_thread.h"

#include <glib.h>

#include <utility>

#include "framework/base/logger.h"
#include "framework/base/thread_manager.h"

namespace nbase {

FrameworkThread::FrameworkThread(std::string name, int identifier, ContextKind context)
    : Thread(std::move(name)), identifier_(identifier), context_kind_(context) {}

FrameworkThread::~FrameworkThread() {
  if (IsStarted()) {
    Quit();
    Join();
  }
}

void FrameworkThread::RunOnCurrentThreadWithLoop() {
  GMainContext* context = nullptr;
  if (context_kind_ == ContextKind::kOwn) {
    context = g_main_context_new();
    g_main_context_push_thread_default(context);
  }
  GMainLoop* loop = g_main_loop_new(context, FALSE);
  bool quit_first = false;
  {
    std::lock_guard<std::mutex> guard(lock_);
    loop_ = loop;
    running_ = true;
    quit_first = quit_requested_;
  }
  Init();
  started_.Signal();
  if (!quit_first) g_main_loop_run(loop);
  Cleanup();
  {
    std::lock_guard<std::mutex> guard(lock_);
    loop_ = nullptr;
    running_ = false;
    quit_requested_ = false;
  }
  g_main_loop_unref(loop);
  if (context) {
    // Sources other code left on this context go with it.
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
  }
}

bool FrameworkThread::WaitUntilStarted(std::chrono::milliseconds timeout) { return started_.WaitFor(timeout); }

namespace {

gboolean QuitLoop(gpointer loop) {
  g_main_loop_quit(static_cast<GMainLoop*>(loop));
  return G_SOURCE_REMOVE;
}

}  // namespace

void FrameworkThread::Quit() {
  std::lock_guard<std::mutex> guard(lock_);
  quit_requested_ = true;
  if (!loop_) return;
  g_main_loop_quit(loop_);
  // A quit that lands just before g_main_loop_run starts is forgotten by
  // GLib; this source repeats it from inside the running loop.
  GSource* again = g_idle_source_new();
  g_source_set_priority(again, G_PRIORITY_HIGH);
  g_source_set_callback(again, QuitLoop, g_main_loop_ref(loop_), reinterpret_cast<GDestroyNotify>(g_main_loop_unref));
  g_source_attach(again, g_main_loop_get_context(loop_));
  g_source_unref(again);
}

bool FrameworkThread::IsRunning() const {
  std::lock_guard<std::mutex> guard(lock_);
  return running_;
}

void FrameworkThread::Init() {
  if (identifier_ < 0) return;
  // The UI thread is registered before the loop object exists when windows
  // are made (and post their first paint) ahead of the loop; that
  // registration is adopted, with what it has queued.
  if (ThreadManager::QueryThreadId() != identifier_ && !ThreadManager::RegisterThread(identifier_)) {
    QLOG_ERR("framework_thread", L"{0}: identifier {1} is already taken") << GetName() << identifier_;
    return;
  }
  ThreadManager::SetQuitHandler([this] {
    std::lock_guard<std::mutex> guard(lock_);
    if (loop_) g_main_loop_quit(loop_);
  });
}

void FrameworkThread::Cleanup() {
  // Only the registration this loop made is undone.
  if (identifier_ >= 0 && ThreadManager::QueryThreadId() == identifier_) ThreadManager::UnregisterThread();
}

}  // namespace nbase
