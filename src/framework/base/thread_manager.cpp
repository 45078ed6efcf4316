#include "framework/base/thread_manager.h"

#include <glib.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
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

// Quits run on this thread (see ThreadManager::QuitsRun).
thread_local std::uint64_t t_quits_run = 0;

// The GSources that drain one TaskQueue on its thread's main context: the
// queue's own at the default priority, and its backlog's (see RunQueued).
struct TaskSource {
  GSource base;
  std::shared_ptr<TaskQueue>* queue;
  bool backlog;
};

// How long one dispatch may go on running tasks, posted ones included,
// before input and painting get a turn.
constexpr gint64 kDrainSliceMicroseconds = 8000;
// Tasks left over when a slice ran out wait behind input (the default
// priority) and GTK's resizing and drawing (the high idle priority + 10
// and + 20), ahead of ordinary idle work.
constexpr gint kBacklogPriority = G_PRIORITY_HIGH_IDLE + 30;

class TaskQueue {
 public:
  // Made on the thread that will run the queue.
  TaskQueue(int identifier, GMainContext* context)
      : identifier_(identifier), context_(context), owner_(std::this_thread::get_id()) {}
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
      queue_.push_back(QueuedTask{std::move(task), false});
      wake = TakeSleeper();
    }
    if (wake) g_main_context_wakeup(context_);
    return true;
  }

  bool PushQuit() {
    bool wake = false;
    {
      std::lock_guard<std::mutex> guard(lock_);
      if (closed_ || !quit_) return false;
      queue_.push_back(QueuedTask{nullptr, true});
      wake = TakeSleeper();
    }
    if (wake) g_main_context_wakeup(context_);
    return true;
  }

  bool PushTimed(TimedTask timed) {
    bool wake = false;
    {
      std::lock_guard<std::mutex> guard(lock_);
      if (closed_) return false;
      timed.seq = next_seq_++;
      timed_.push_back(std::move(timed));
      std::push_heap(timed_.begin(), timed_.end(), LaterThan);
      // It may be asleep on a longer time-out than this task allows.
      wake = TakeSleeper();
    }
    if (wake) g_main_context_wakeup(context_);
    return true;
  }

  bool SetQuitHandler(StdClosure quit) {
    std::lock_guard<std::mutex> guard(lock_);
    if (closed_) return false;
    quit_ = std::move(quit);
    return true;
  }

  // Prepare and check of the loop, on the owning thread. While there is a
  // backlog only the backlog's source is ready.
  gboolean Prepare(bool backlog_source, gint64 now, gint* timeout) {
    if (backlog_ || backlog_source) {
      *timeout = -1;
      return backlog_ == backlog_source;
    }
    return Ready(now, timeout);
  }
  gboolean Check(bool backlog_source, gint64 now) {
    if (backlog_ || backlog_source) return backlog_ == backlog_source;
    return Ready(now, nullptr);
  }

  // Before the loop's poll (timeout given) and after it.
  gboolean Ready(gint64 now, gint* timeout) {
    std::lock_guard<std::mutex> guard(lock_);
    const gboolean ready = ReadyLocked(now, timeout);
    // Noted under the queue's lock, so that a post after this point knows
    // the loop may be about to sleep on what it saw here.
    may_sleep_ = timeout != nullptr && !ready;
    return ready;
  }

  gboolean ReadyLocked(gint64 now, gint* timeout) const {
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
    backlog_ = false;
    // After a quit the loop ends with this iteration; nothing else runs.
    if (RunQueued()) return;
    RunTimed();
  }

 private:
  // Whether a post (under the lock) must wake the loop, which is the case
  // only while it may be asleep on a queue it saw before the post. Posts
  // from the owning thread never need it (that thread is not asleep), nor
  // do those while the loop runs: it looks at the queue again before it
  // sleeps. The first post to wake it tells the rest.
  bool TakeSleeper() {
    if (!may_sleep_ || std::this_thread::get_id() == owner_) return false;
    may_sleep_ = false;
    return true;
  }

  // True when it ran the quit.
  bool RunQueued() {
    // Tasks move out of the shared queue a batch at a time under one lock.
    // A batch is kept in running_, not on the stack, so that a task running
    // a nested loop (a modal dialog) leaves the rest, in order, for that
    // loop. Tasks posted meanwhile (often by these tasks) are taken in the
    // same dispatch, without another turn of the loop, until the slice is
    // used up; what is left is then a backlog, run from the backlog's
    // source once input and painting had their turn.
    const gint64 deadline = g_get_monotonic_time() + kDrainSliceMicroseconds;
    for (;;) {
      if (running_.empty()) {
        std::lock_guard<std::mutex> guard(lock_);
        running_.swap(queue_);
        if (running_.empty()) return false;
      }
      if (g_get_monotonic_time() >= deadline) {
        backlog_ = true;
        return false;
      }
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
        ++t_quits_run;
        RunGuarded(quit);
        return true;
      }
      RunGuarded(item.task);
    }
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
  const std::thread::id owner_;
  // Owned; set once by Attach on the owning thread.
  GSource* source_ = nullptr;
  GSource* backlog_source_ = nullptr;

  std::mutex lock_;
  std::deque<QueuedTask> queue_;
  std::deque<QueuedTask> running_;  // owning thread only, no lock
  bool backlog_ = false;            // owning thread only
  std::vector<TimedTask> timed_;  // a heap ordered by LaterThan
  std::uint64_t next_seq_ = 0;
  StdClosure quit_;
  bool closed_ = false;
  bool may_sleep_ = true;
};

gboolean SourcePrepare(GSource* source, gint* timeout) {
  auto* self = reinterpret_cast<TaskSource*>(source);
  return (*self->queue)->Prepare(self->backlog, g_source_get_time(source), timeout);
}

gboolean SourceCheck(GSource* source) {
  auto* self = reinterpret_cast<TaskSource*>(source);
  return (*self->queue)->Check(self->backlog, g_source_get_time(source));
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

GSource* NewTaskSource(const std::shared_ptr<TaskQueue>& queue, bool backlog) {
  GSource* source = g_source_new(&kTaskSourceFuncs, sizeof(TaskSource));
  reinterpret_cast<TaskSource*>(source)->queue = new std::shared_ptr<TaskQueue>(queue);
  reinterpret_cast<TaskSource*>(source)->backlog = backlog;
  // Modal dialogs run nested loops from inside a task; they must still see
  // the tasks queued behind it.
  g_source_set_can_recurse(source, TRUE);
  g_source_set_name(source, backlog ? "nbase task backlog" : "nbase task queue");
  if (backlog) g_source_set_priority(source, kBacklogPriority);
  return source;
}

void TaskQueue::Attach(const std::shared_ptr<TaskQueue>& self) {
  source_ = NewTaskSource(self, false);
  backlog_source_ = NewTaskSource(self, true);
  g_source_attach(source_, context_);
  g_source_attach(backlog_source_, context_);
}

void TaskQueue::Close() {
  std::deque<QueuedTask> dropped_queue;
  std::deque<QueuedTask> dropped_running;
  std::vector<TimedTask> dropped_timed;
  StdClosure dropped_quit;
  GSource* sources[2] = {nullptr, nullptr};
  {
    std::lock_guard<std::mutex> guard(lock_);
    closed_ = true;
    dropped_queue.swap(queue_);
    dropped_running.swap(running_);  // Close runs on the owning thread
    dropped_timed.swap(timed_);
    dropped_quit.swap(quit_);
    std::swap(sources[0], source_);
    std::swap(sources[1], backlog_source_);
  }
  const std::size_t dropped = dropped_queue.size() + dropped_running.size() + dropped_timed.size();
  if (dropped != 0) {
    QLOG_PRO("thread_manager", L"thread {0} ended with {1} tasks dropped") << identifier_ << dropped;
  }
  for (GSource* source : sources) {
    if (!source) continue;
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

std::uint64_t ThreadManager::QuitsRun() { return t_quits_run; }

bool ThreadManager::PostQuit(int identifier) {
  const auto& queue = FindQueue(identifier);
  return queue && queue->PushQuit();
}

}  // namespace nbase
