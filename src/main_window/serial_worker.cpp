/*
 * Runs a named thread over a queue of jobs held in a shared State, which the thread and any weak
 * poster keep alive beyond the SerialWorker. PostTo starts the thread on the first job and queues
 * under the lock. Run takes one job at a time and flags it as running. Cancel empties the queue.
 * The destructor stops the loop and either joins the thread or, after kEndWait, detaches it and
 * counts it as a straggler until its job is done.
 */
#include "main_window/serial_worker.h"

#include <pthread.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

#include "framework/base/logger.h"

namespace ui {

namespace {

constexpr const char* kLogSource = "serial_worker";

// Process-wide count of detached threads still inside a job; each thread lowers it as it leaves.
std::atomic<int> g_stragglers{0};

}  // namespace

struct SerialWorker::State {
  std::string name;
  std::mutex lock;
  std::condition_variable wake;
  std::condition_variable idle;
  std::deque<std::function<void()>> jobs;
  bool stopping = false;
  bool running = false;
  // The road ended while a job ran: the thread finishes it alone.
  bool left_behind = false;
  std::atomic<bool> cancel{false};
  // Queued plus running jobs: raised in PostTo, lowered by Cancel for the dropped jobs and by Run
  // after each finished job.
  std::atomic<int> pending{0};
  std::thread thread;
};

SerialWorker::SerialWorker(std::string name) : state_(std::make_shared<State>()) { state_->name = std::move(name); }

SerialWorker::~SerialWorker() {
  Cancel();
  std::unique_lock<std::mutex> guard(state_->lock);
  state_->stopping = true;
  state_->wake.notify_all();
  if (!state_->thread.joinable()) return;
  // When the thread is idle in its wait, the predicate holds at once and the join follows;
  // otherwise this waits for the running job.
  if (state_->idle.wait_for(guard, kEndWait, [this] { return !state_->running; })) {
    guard.unlock();
    state_->thread.join();
    return;
  }
  // Set under the lock before the detach, so Run sees it once its job ends and lowers the
  // straggler count exactly once.
  state_->left_behind = true;
  g_stragglers.fetch_add(1);
  state_->thread.detach();
  QLOG_WAR(kLogSource, L"road {0} ended while a job still runs") << state_->name;
}

void SerialWorker::Post(std::function<void()> job) { PostTo(state_, std::move(job)); }

SerialWorker::Poster SerialWorker::WeakPoster() const {
  std::weak_ptr<State> weak = state_;
  return [weak](std::function<void()> job) {
    std::shared_ptr<State> state = weak.lock();
    return state && PostTo(state, std::move(job));
  };
}

bool SerialWorker::PostTo(const std::shared_ptr<State>& state, std::function<void()> job) {
  std::lock_guard<std::mutex> guard(state->lock);
  if (state->stopping || state->cancel.load()) return false;
  if (!state->thread.joinable()) {
    try {
      state->thread = std::thread(&SerialWorker::Run, state);
    } catch (const std::system_error& error) {
      QLOG_ERR(kLogSource, L"no thread for road {0}: {1}") << state->name << error.what();
      return false;
    }
  }
  state->pending.fetch_add(1);
  state->jobs.push_back(std::move(job));
  state->wake.notify_one();
  return true;
}

void SerialWorker::Cancel() {
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard<std::mutex> guard(state_->lock);
    state_->cancel.store(true);
    // Only queued jobs are subtracted here; Run counts off the running one when it finishes.
    state_->pending.fetch_sub(static_cast<int>(state_->jobs.size()));
    dropped.swap(state_->jobs);
  }
  // Destroyed outside the lock: a job's captures may be anything.
}

const std::atomic<bool>* SerialWorker::CancelFlag() const { return &state_->cancel; }

int SerialWorker::Pending() const { return state_->pending.load(); }

int SerialWorker::Stragglers() { return g_stragglers.load(); }

void SerialWorker::Run(const std::shared_ptr<State>& state) {
  // Thread names are cut at 15 bytes.
  pthread_setname_np(pthread_self(), state->name.substr(0, 15).c_str());
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock<std::mutex> guard(state->lock);
      state->wake.wait(guard, [&state] { return state->stopping || !state->jobs.empty(); });
      // Stopping wins over queued jobs: anything still in the queue is never run.
      if (state->stopping) return;
      job = std::move(state->jobs.front());
      state->jobs.pop_front();
      state->running = true;
    }
    job();
    job = nullptr;
    std::lock_guard<std::mutex> guard(state->lock);
    state->running = false;
    state->pending.fetch_sub(1);
    state->idle.notify_all();
    if (state->left_behind) {
      g_stragglers.fetch_sub(1);
      return;
    }
  }
}

}  // namespace ui
