#pragma once
// What every benchmark program here prints: Google Benchmark's usual table,
// then its own ratio lines comparing a subject with a baseline from the same
// run, so that both met the same machine and load. Programs whose figures
// move with the machine's load run repetitions in random interleaving, so
// that neither side gets the quiet or the busy moments, and compare the
// medians.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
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
      if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
        for (const auto& [name, counter] : run.counters) counters_[run.benchmark_name()][name].push_back(counter.value);
      }
      auto it = run.counters.find("items_per_second");
      if (it == run.counters.end() || run.error_occurred) continue;
      if (run.run_type == Run::RT_Iteration) {
        rates_[run.benchmark_name()].push_back(it->second.value);
      } else if (run.aggregate_name == "median") {
        // Only the aggregates reach the console with
        // --benchmark_display_aggregates_only.
        medians_[run.run_name.str()] = it->second.value;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    if (summary_) summary_(*this);
  }

  // Items per second of the first benchmark whose name starts with prefix:
  // its single run, or the median of its repetitions. 0 when there is none.
  double Rate(const std::string& prefix) const {
    for (const auto& [name, rates] : rates_) {
      if (name.rfind(prefix, 0) == 0) return Median(rates);
    }
    for (const auto& [name, median] : medians_) {
      if (name.rfind(prefix, 0) == 0) return median;
    }
    return 0;
  }

  // The median over the runs of the first benchmark whose name starts with
  // prefix of one of its own counters; 0 when there is none.
  double Counter(const std::string& prefix, const std::string& counter) const {
    for (const auto& [name, counters] : counters_) {
      if (name.rfind(prefix, 0) != 0) continue;
      auto it = counters.find(counter);
      return it == counters.end() ? 0 : Median(it->second);
    }
    return 0;
  }

  // How many runs the rate of that benchmark is the median of.
  std::size_t Runs(const std::string& prefix) const {
    for (const auto& [name, rates] : rates_) {
      if (name.rfind(prefix, 0) == 0) return rates.size();
    }
    return 0;
  }

 private:
  static double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
  }

  Summary summary_;
  std::map<std::string, std::vector<double>> rates_;
  std::map<std::string, double> medians_;
  std::map<std::string, std::map<std::string, std::vector<double>>> counters_;
};

// Prints "ratio <what>: <share>  (<subject> vs <baseline>)", the subject's
// rate as a share of the baseline's, when both ran.
// Repeated runs add "; medians of N runs".
inline void PrintRateRatio(const RatioReporter& runs, const std::string& what, const std::string& subject,
                           const std::string& baseline, int decimals = 0) {
  double ours = runs.Rate(subject);
  double base = runs.Rate(baseline);
  if (ours > 0 && base > 0) {
    std::string medians;
    const std::size_t n = std::min(runs.Runs(subject), runs.Runs(baseline));
    if (n > 1) medians = "; medians of " + std::to_string(n) + " runs";
    std::printf("ratio %s: %.2f  (%.*f vs %.*f%s)\n", what.c_str(), ours / base, decimals, ours, decimals, base,
                medians.c_str());
  }
}

// How a program runs its benchmarks unless its command line says otherwise.
struct RunDefaults {
  // More than one: that many repetitions of each benchmark, in random
  // interleaving. ORV_BENCH_REPETITIONS in the environment raises it to at
  // least that many (scripts/bench asks every program for three).
  int repetitions = 1;
};

// The whole of a benchmark program's main: runs what the command line
// selects and prints the table, then the summary.
inline int RunBenchmarks(int argc, char** argv, RatioReporter::Summary summary, RunDefaults defaults = {}) {
  // The defaults go first so that the same flags given on the command line
  // win.
  std::vector<std::string> flags;
  if (const char* least = std::getenv("ORV_BENCH_REPETITIONS")) {
    defaults.repetitions = std::max(defaults.repetitions, std::atoi(least));
  }
  if (defaults.repetitions > 1) {
    flags.push_back("--benchmark_repetitions=" + std::to_string(defaults.repetitions));
    flags.push_back("--benchmark_enable_random_interleaving=true");
  }
  std::vector<char*> args(argv, argv + argc);
  for (std::size_t i = 0; i < flags.size(); ++i) args.insert(args.begin() + 1 + i, flags[i].data());
  argc = static_cast<int>(args.size());
  args.push_back(nullptr);
  argv = args.data();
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
