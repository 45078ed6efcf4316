// Task posting into the UI loop from four worker threads, beside a plain
// mutex-and-condition-variable queue drained by one thread. Both sides run
// the same empty-ish tasks, handed over the same way (moved), in
// interleaved repetitions; the last line prints the ratio of the medians.

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bench_util.h"
#include "framework/base/framework_thread.h"
#include "framework/base/thread_manager.h"

namespace {

constexpr int kPosters = 4;
constexpr int kTasksPerPoster = 20000;
// 80,000 tasks per round: each of the 4 posters hands over 20,000.
constexpr int kTotal = kPosters * kTasksPerPoster;

using bench_util::RoundCounter;

// Starts the posters together and returns once every one has handed over all its tasks, though the
// consumer may still be running them; the caller waits on the counter for that.
void PostFromWorkers(const std::function<void(std::function<void()>)>& post, RoundCounter& counter) {
  std::vector<std::thread> posters;
  for (int p = 0; p < kPosters; ++p) {
    posters.emplace_back([&] {
      // Each task only ticks the shared counter, so the figure is mostly the cost of handing a
      // task over and running it.
      for (int i = 0; i < kTasksPerPoster; ++i) post([&counter] { counter.Tick(); });
    });
  }
  for (auto& t : posters) t.join();
}

void BM_PostToUiLoop(benchmark::State& state) {
  nbase::FrameworkThread ui("bench ui", nbase::kThreadUI, nbase::FrameworkThread::ContextKind::kDefault);
  ui.Start();
  if (!ui.WaitUntilStarted(std::chrono::seconds(5))) {
    state.SkipWithError("UI loop did not start");
    return;
  }
  RoundCounter counter(kTotal);
  for (auto _ : state) {
    // The counter is reset before any task of the round is posted, so no tick is lost to the
    // previous round.
    counter.Reset();
    PostFromWorkers(
        [](std::function<void()> task) { nbase::ThreadManager::PostTask(nbase::kThreadUI, std::move(task)); },
        counter);
    // Posting is over by now; the round ends only when the counter says the UI loop has run all
    // 80,000 tasks.
    if (!counter.Wait()) state.SkipWithError("round did not complete");
  }
  state.SetItemsProcessed(state.iterations() * kTotal);
  // Quit is posted after the last round's tasks, so Join returns once the loop has stopped.
  nbase::ThreadManager::PostQuit(nbase::kThreadUI);
  ui.Join();
}
// Real time is measured because the work runs on other threads, which the main thread's CPU time
// would not count.
BENCHMARK(BM_PostToUiLoop)->UseRealTime()->Unit(benchmark::kMillisecond);

class PlainQueue {
 public:
  void Post(std::function<void()> task) {
    {
      std::lock_guard<std::mutex> guard(lock_);
      tasks_.push_back(std::move(task));
    }
    cv_.notify_one();
  }
  void Run() {
    for (;;) {
      std::function<void()> task;
      {
        std::unique_lock<std::mutex> guard(lock_);
        // The predicate is checked again after each wake-up, so a wake-up with nothing queued goes
        // back to waiting.
        cv_.wait(guard, [this] { return stop_ || !tasks_.empty(); });
        // Returns only when stopped and empty, so tasks queued before Stop still run.
        if (tasks_.empty()) return;
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
      // The task runs outside the lock, so posters are not held up while it runs.
      task();
    }
  }
  void Stop() {
    {
      std::lock_guard<std::mutex> guard(lock_);
      stop_ = true;
    }
    cv_.notify_one();
  }

 private:
  std::mutex lock_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> tasks_;
  bool stop_ = false;
};

void BM_Baseline_MutexCondvarQueue(benchmark::State& state) {
  PlainQueue queue;
  std::thread consumer([&] { queue.Run(); });
  RoundCounter counter(kTotal);
  for (auto _ : state) {
    counter.Reset();
    PostFromWorkers([&](std::function<void()> task) { queue.Post(std::move(task)); }, counter);
    if (!counter.Wait()) state.SkipWithError("round did not complete");
  }
  state.SetItemsProcessed(state.iterations() * kTotal);
  // Stop comes after the last round, and the join waits for the consumer to drain the queue and
  // return.
  queue.Stop();
  consumer.join();
}
BENCHMARK(BM_Baseline_MutexCondvarQueue)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

// The usual table, then tasks per second of the UI loop as a share of the
// baseline's.
int main(int argc, char** argv) {
  bench_util::RunDefaults defaults;
  defaults.repetitions = 10;
  return bench_util::RunBenchmarks(
      argc, argv,
      [](const bench_util::RatioReporter& runs) {
        bench_util::PrintRateRatio(runs, "UI loop / baseline (tasks per second)", "BM_PostToUiLoop",
                                   "BM_Baseline_MutexCondvarQueue");
      },
      defaults);
}
