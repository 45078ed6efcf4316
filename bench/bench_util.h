#pragma once
// What every benchmark program here prints: Google Benchmark's usual table,
// then its own ratio lines comparing a subject with a baseline from the same
// run, so that both met the same machine and load.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace bench_util {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Called once all runs are reported; prints the ratio lines.
  using Summary = std::function<void(const RatioReporter&)>;

  // Colour only on a terminal, so that scripts can read the figures.
  explicit RatioReporter(Summary summary)
      : ConsoleReporter(::isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular), summary_(std::move(summary)) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      auto it = run.counters.find("items_per_second");
      if (it != run.counters.end()) rates_[run.benchmark_name()] = it->second.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    if (summary_) summary_(*this);
  }

  // Items per second of the first run whose name starts with prefix: the
  // single run, or the mean when runs are repeated. 0 when there is none.
  double Rate(const std::string& prefix) const {
    for (const auto& [name, rate] : rates_) {
      const bool spread = name.find("_stddev") != std::string::npos || name.find("_cv") != std::string::npos;
      if (name.rfind(prefix, 0) == 0 && !spread) return rate;
    }
    return 0;
  }

 private:
  Summary summary_;
  std::map<std::string, double> rates_;
};

// Prints "ratio <what>: <share>  (<subject> vs <baseline>)", the subject's
// rate as a share of the baseline's, when both ran.
inline void PrintRateRatio(const RatioReporter& runs, const std::string& what, const std::string& subject,
                           const std::string& baseline, int decimals = 0) {
  double ours = runs.Rate(subject);
  double base = runs.Rate(baseline);
  if (ours > 0 && base > 0) {
    std::printf("ratio %s: %.2f  (%.*f vs %.*f)\n", what.c_str(), ours / base, decimals, ours, decimals, base);
  }
}

// The whole of a benchmark program's main: runs what the command line
// selects and prints the table, then the summary.
inline int RunBenchmarks(int argc, char** argv, RatioReporter::Summary summary) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter(std::move(summary));
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

// Counts the items of one round as they arrive on one consuming thread
// (one at a time) and wakes the benchmark when the round is complete.
class RoundCounter {
 public:
  explicit RoundCounter(int target) : target_(target) {}
  void Reset() {
    std::lock_guard<std::mutex> guard(lock_);
    count_ = 0;
  }
  void Tick() {
    std::lock_guard<std::mutex> guard(lock_);
    if (++count_ == target_) cv_.notify_one();
  }
  // False when the round did not complete within the limit.
  bool Wait(std::chrono::seconds limit = std::chrono::seconds(60)) {
    std::unique_lock<std::mutex> guard(lock_);
    return cv_.wait_for(guard, limit, [this] { return count_ >= target_; });
  }

 private:
  const int target_;
  std::mutex lock_;
  std::condition_variable cv_;
  int count_ = 0;
};

}  // namespace bench_util
