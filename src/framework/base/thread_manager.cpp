#include "framework/base/thread_manager.h"

#include <glib.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <exception>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "framework/base/logger.h"

namespace nbase {
namespace {

struct QueuedTask {
  StdClosure task;
  bool quit = false;
};

struct TimedTask {
  gint64 due = 0;  // g_get_monotonic_time() microseconds
  std::uint64_t seq = 0;
  StdClosure task;
  bool repeating = false;
  gint64 period = 0;
  std::weak_ptr<WeakFlag> guard;
};

// Heap order: earliest due first, posting order among equal due times.
bool LaterThan(const TimedTask& a, const TimedTask& b) {
  return a.due > b.due || (a.due == b.due && a.seq > b.seq);
}

void RunGuarded(const StdClosure& task) {
  // A throwing task must not unwind through GLib's C frames.
  try {
    if (task) task();
  } catch (const std::exception& e) {
    QLOG_ERR("thread_manager", L"task threw: {0}") << e.what();
  } catch (...) {
    QLOG_ERR("thread_manager", L"task threw an unknown exception");
  }
}

class TaskQueue;

// The GSource that drains one TaskQueue on its thread's main context.
struct TaskSource {
  GSource base;
  std::shared_ptr<TaskQueue>* queue;
};

class TaskQueue {
 public:
  TaskQueue(int identifier, GMainContext* context) : identifier_(identifier), context_(context) {}
  ~TaskQueue() { g_main_context_unref(context_); }
  TaskQueue(const TaskQueue&) = delete;
  TaskQueue& operator=(const TaskQueue&) = delete;

  void Attach(const std::shared_ptr<TaskQueue>& self);
  // Called on the owning thread: stops the source and drops what is queued.
  void Close();

  bool Push(StdClosure task) {
    bool wake = false;
    {
      std::lock_guard<std::mutex> guard(lock_);
      if (closed_) return false;
      wake = queue_.empty();
      queue_.push_back(QueuedTask{std::move(task), false});
    }
    // A non-empty queue has been woken for already (or is being drained).
    if (wake) g_main_context_wakeup(context_);
    return true;
  }

  bool PushQuit() {
    {
      std::lock_guard<std::mutex> guard(lock_);
      if (closed_ || !quit_) return false;
      queue_.push_back(QueuedTask{nullptr, true});
    }
    g_main_context_wakeup(context_);
    return true;
  }

  bool PushTimed(TimedTask timed) {
    {
      std::lock_guard<std::mutex> guard(lock_);
      if (closed_) return false;
      timed.seq = next_seq_++;
      timed_.push_back(std::move(timed));
      std::push_heap(timed_.begin(), timed_.end(), LaterThan);
    }
    // The loop may be asleep on a longer time-out than this task allows.
    g_main_context_wakeup(context_);
    return true;
  }

  bool SetQuitHandler(StdClosure quit) {
    std::lock_guard<std::mutex> guard(lock_);
    if (closed_) return false;
    quit_ = std::move(quit);
    return true;
  }

  gboolean Ready(gint64 now, gint* timeout) {
    std::lock_guard<std::mutex> guard(lock_);
    if (timeout) *timeout = -1;
    if (closed_) return FALSE;
    if (!queue_.empty() || !running_.empty()) return TRUE;
    if (timed_.empty()) return FALSE;
    gint64 due = timed_.front().due;
    if (due <= now) return TRUE;
    if (timeout) *timeout = static_cast<gint>(std::min<gint64>((due - now + 999) / 1000, G_MAXINT));
    return FALSE;
  }

  void Dispatch() {
    // After a quit the loop ends with this iteration; nothing else runs.
    if (RunQueued()) return;
    RunTimed();
  }

 private:
  // True when it ran the quit.
  bool RunQueued() {
    // A batch moves out of the shared queue under one lock. It is kept in
    // running_, not on the stack, so that a task running a nested loop (a
    // modal dialog) leaves the rest of the batch, in order, for that loop.
    // One batch per dispatch lets input and painting in between long
    // bursts of posts.
    if (running_.empty()) {
      std::lock_guard<std::mutex> guard(lock_);
      running_.swap(queue_);
    }
    for (std::size_t budget = running_.size(); budget > 0 && !running_.empty(); --budget) {
      QueuedTask item = std::move(running_.front());
      running_.pop_front();
      if (item.quit) {
        // A quit met inside a nested loop stops the outer loop only; the
        // nested one goes on taking tasks until it returns.
        StdClosure quit;
        {
          std::lock_guard<std::mutex> guard(lock_);
          quit = quit_;
        }
        RunGuarded(quit);
        return true;
      }
      RunGuarded(item.task);
    }
    return false;
  }

  void RunTimed() {
    const gint64 now = g_get_monotonic_time();
    for (;;) {
      TimedTask timed;
      {
        std::lock_guard<std::mutex> guard(lock_);
        if (closed_ || timed_.empty() || timed_.front().due > now) return;
        std::pop_heap(timed_.begin(), timed_.end(), LaterThan);
        timed = std::move(timed_.back());
        timed_.pop_back();
      }
      if (!timed.repeating) {
        RunGuarded(timed.task);
        continue;
      }
      if (timed.guard.expired()) continue;
      RunGuarded(timed.task);
      if (timed.guard.expired()) continue;
      timed.due = g_get_monotonic_time() + timed.period;
      PushTimed(std::move(timed));
    }
  }

  const int identifier_;
  GMainContext* const context_;
  GSource* source_ = nullptr;  // owned; set once by Attach on the owning thread

  std::mutex lock_;
  std::deque<QueuedTask> queue_;
  std::deque<QueuedTask> running_;  // owning thread only, no lock
  std::vector<TimedTask> timed_;  // a heap ordered by LaterThan
  std::uint64_t next_seq_ = 0;
  StdClosure quit_;
  bool closed_ = false;
};

gboolean SourcePrepare(GSource* source, gint* timeout) {
  auto* self = reinterpret_cast<TaskSource*>(source);
  return (*self->queue)->Ready(g_source_get_time(source), timeout);
}

gboolean SourceCheck(GSource* source) {
  auto* self = reinterpret_cast<TaskSource*>(source);
  return (*self->queue)->Ready(g_source_get_time(source), nullptr);
}

gboolean SourceDispatch(GSource* source, GSourceFunc, gpointer) {
  auto* self = reinterpret_cast<TaskSource*>(source);
  // Keep the queue alive even if a task unregisters the thread.
  std::shared_ptr<TaskQueue> queue = *self->queue;
  queue->Dispatch();
  return G_SOURCE_CONTINUE;
}

void SourceFinalize(GSource* source) {
  auto* self = reinterpret_cast<TaskSource*>(source);
  delete self->queue;
  self->queue = nullptr;
}

GSourceFuncs kTaskSourceFuncs = {SourcePrepare, SourceCheck, SourceDispatch, SourceFinalize, nullptr, nullptr};

void TaskQueue::Attach(const std::shared_ptr<TaskQueue>& self) {
  GSource* source = g_source_new(&kTaskSourceFuncs, sizeof(TaskSource));
  reinterpret_cast<TaskSource*>(source)->queue = new std::shared_ptr<TaskQueue>(self);
  // Modal dialogs run nested loops from inside a task; they must still see
  // the tasks queued behind it.
  g_source_set_can_recurse(source, TRUE);
  g_source_set_name(source, "nbase task queue");
  source_ = source;
  g_source_attach(source, context_);
}

void TaskQueue::Close() {
  std::deque<QueuedTask> dropped_queue;
  std::deque<QueuedTask> dropped_running;
  std::vector<TimedTask> dropped_timed;
  StdClosure dropped_quit;
  GSource* source = nullptr;
  {
    std::lock_guard<std::mutex> guard(lock_);
    closed_ = true;
    dropped_queue.swap(queue_);
    dropped_running.swap(running_);  // Close runs on the owning thread
    dropped_timed.swap(timed_);
    dropped_quit.swap(quit_);
    std::swap(source, source_);
  }
  const std::size_t dropped = dropped_queue.size() + dropped_running.size() + dropped_timed.size();
  if (dropped != 0) {
    QLOG_PRO("thread_manager", L"thread {0} ended with {1} tasks dropped") << identifier_ << dropped;
  }
  if (source) {
    g_source_destroy(source);
    g_source_unref(source);
  }
  // The dropped closures are destroyed here, outside the lock: their
  // captures may post again.
}

struct Registry {
  std::mutex lock;
  std::unordered_map<int, std::shared_ptr<TaskQueue>> queues;
  // Bumped at every change so that posting threads know their cached
  // lookup is still good without taking the lock.
  std::atomic<std::uint64_t> generation{1};
};

Registry& GetRegistry() {
  static Registry* registry = new Registry();  // Workers may still post during exit.
  return *registry;
}

thread_local int t_identifier = -1;

// The last queue this thread posted to.
struct CachedQueue {
  std::uint64_t generation = 0;
  int identifier = -1;
  std::shared_ptr<TaskQueue> queue;
};
thread_local CachedQueue t_cached;

// The reference stays good until this thread's next lookup.
const std::shared_ptr<TaskQueue>& FindQueue(int identifier) {
  Registry& registry = GetRegistry();
  if (t_cached.identifier == identifier &&
      t_cached.generation == registry.generation.load(std::memory_order_acquire)) {
    return t_cached.queue;
  }
  std::lock_guard<std::mutex> guard(registry.lock);
  auto it = registry.queues.find(identifier);
  t_cached.generation = registry.generation.load(std::memory_order_relaxed);
  t_cached.identifier = identifier;
  t_cached.queue = it == registry.queues.end() ? nullptr : it->second;
  return t_cached.queue;
}

gint64 ToMicroseconds(std::chrono::milliseconds delay) {
  return std::max<gint64>(0, static_cast<gint64>(delay.count())) * 1000;
}

}  // namespace

bool ThreadManager::RegisterThread(int identifier) {
  if (identifier < 0 || t_identifier != -1) return false;
  auto queue = std::make_shared<TaskQueue>(identifier, g_main_context_ref_thread_default());
  {
    Registry& registry = GetRegistry();
    std::lock_guard<std::mutex> guard(registry.lock);
    if (registry.queues.count(identifier) != 0) return false;
    registry.queues.emplace(identifier, queue);
    registry.generation.fetch_add(1, std::memory_order_release);
  }
  queue->Attach(queue);
  t_identifier = identifier;
  return true;
}

bool ThreadManager::UnregisterThread() {
  if (t_identifier == -1) return false;
  std::shared_ptr<TaskQueue> queue;
  {
    Registry& registry = GetRegistry();
    std::lock_guard<std::mutex> guard(registry.lock);
    auto it = registry.queues.find(t_identifier);
    if (it != registry.queues.end()) {
      queue = std::move(it->second);
      registry.queues.erase(it);
      registry.generation.fetch_add(1, std::memory_order_release);
    }
  }
  t_identifier = -1;
  if (queue) queue->Close();
  return true;
}

int ThreadManager::QueryThreadId() { return t_identifier; }

bool ThreadManager::SetQuitHandler(StdClosure quit) {
  if (t_identifier == -1) return false;
  const auto& queue = FindQueue(t_identifier);
  return queue && queue->SetQuitHandler(std::move(quit));
}

bool ThreadManager::PostTask(int identifier, StdClosure task) {
  const auto& queue = FindQueue(identifier);
  return queue && queue->Push(std::move(task));
}

bool ThreadManager::PostDelayedTask(int identifier, StdClosure task, std::chrono::milliseconds delay) {
  const auto& queue = FindQueue(identifier);
  if (!queue) return false;
  TimedTask timed;
  timed.due = g_get_monotonic_time() + ToMicroseconds(delay);
  timed.task = std::move(task);
  return queue->PushTimed(std::move(timed));
}

bool ThreadManager::PostRepeatedTask(int identifier, std::weak_ptr<WeakFlag> guard, StdClosure task,
                                     std::chrono::milliseconds period) {
  const auto& queue = FindQueue(identifier);
  if (!queue || guard.expired()) return false;
  TimedTask timed;
  // A zero period would keep the loop busy forever.
  timed.period = std::max<gint64>(ToMicroseconds(period), 1000);
  timed.due = g_get_monotonic_time() + timed.period;
  timed.task = std::move(task);
  timed.repeating = true;
  timed.guard = std::move(guard);
  return queue->PushTimed(std::move(timed));
}

bool ThreadManager::PostQuit(int identifier) {
  const auto& queue = FindQueue(identifier);
  return queue && queue->PushQuit();
}

}  // namespace nbase
