// From exec to the first pixels on the screen, as an outside X client sees
// them: the real client from an installation folder (GTK host), with and
// without a remembered account, beside a bare GTK hello window measured the
// same way. Every run is a fresh process, and the runs of all three come in
// random interleaving (15 each); the ratios compare medians. Needs an X
// display (scripts/bench runs it under Xvfb when there is none).
//
// The first pixels are the first change of a small patch at the screen's
// centre, where both programs centre their windows; the screen is left
// without windows between runs. A second after them, each run also reads
// the program's resident memory and the shared libraries it maps.
//
// GTK sets up GL once per display to choose its visuals and keeps its
// choice on the root window, as a desktop session has it from its first
// GTK program; the untimed first runs leave it so here. The benchmark's own
// connection stays open throughout, or Xvfb would reset, and forget it,
// whenever the last program left.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "bench_util.h"
#include "core/login_date_db.h"
#include "core/path_util.h"
#include "apps/client_installation_test_util.h"
#include "peer/peer_host.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kPatch = 16;
// The X server serves the programs and this poll alike: a tighter poll
// would slow most the program that asks the server most while it starts.
constexpr auto kPollPause = std::chrono::milliseconds(1);
constexpr auto kGiveUp = std::chrono::seconds(20);
// How long after its first pixels a program's memory is read: the window
// has painted and the start-up's work is done.
constexpr auto kSettle = std::chrono::seconds(1);
constexpr int kRuns = 15;

// The local service host answers the client's version check as a real
// service would, so the run measures a start with nothing to report.
peer::PeerHost& Service() {
  static peer::PeerHost* host = [] {
    auto* started = new peer::PeerHost;
    started->Start(peer::PeerOptions{});
    return started;
  }();
  return *host;
}

class Screen {
 public:
  Screen() : display_(XOpenDisplay(nullptr)) {
    if (!display_) return;
    int screen = DefaultScreen(display_);
    x_ = DisplayWidth(display_, screen) / 2 - kPatch / 2;
    y_ = DisplayHeight(display_, screen) / 2 - kPatch / 2;
  }
  ~Screen() {
    if (display_) XCloseDisplay(display_);
  }
  bool ok() const { return display_ != nullptr; }

  std::vector<unsigned long> Patch() {
    std::vector<unsigned long> pixels;
    XImage* image = XGetImage(display_, DefaultRootWindow(display_), x_, y_, kPatch, kPatch, AllPlanes, ZPixmap);
    if (!image) return pixels;
    for (int j = 0; j < kPatch; ++j)
      for (int i = 0; i < kPatch; ++i) pixels.push_back(XGetPixel(image, i, j));
    XDestroyImage(image);
    return pixels;
  }

  // Polls until the patch differs from (or, with changed false, equals)
  // the reference; false on giving up.
  bool WaitFor(const std::vector<unsigned long>& reference, bool changed) {
    Clock::time_point limit = Clock::now() + kGiveUp;
    while (Clock::now() < limit) {
      if ((Patch() != reference) == changed) return true;
      std::this_thread::sleep_for(kPollPause);
    }
    return false;
  }

 private:
  Display* display_;
  int x_ = 0;
  int y_ = 0;
};

struct Program {
  std::string path;
  std::string data_home;  // XDG_DATA_HOME of the run; empty keeps ours
};

pid_t Start(const Program& program) {
  if (!program.data_home.empty()) setenv("XDG_DATA_HOME", program.data_home.c_str(), 1);
  unsetenv("ORV_HEADLESS");
  std::vector<char*> argv = {const_cast<char*>(program.path.c_str()), nullptr};
  pid_t pid = -1;
  if (posix_spawn(&pid, program.path.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
  return pid;
}

// What a process holds: resident memory and the shared libraries it maps.
struct Footprint {
  double rss_mb = 0;
  int libraries = 0;
};

Footprint FootprintOf(pid_t pid) {
  Footprint footprint;
  const std::string proc = "/proc/" + std::to_string(pid);
  std::ifstream status(proc + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) footprint.rss_mb = std::stod(line.substr(6)) / 1024;
  }
  std::ifstream maps(proc + "/maps");
  std::set<std::string> libraries;
  for (std::string line; std::getline(maps, line);) {
    const std::size_t path = line.find('/');
    if (path != std::string::npos && line.find(".so", path) != std::string::npos) libraries.insert(line.substr(path));
  }
  footprint.libraries = static_cast<int>(libraries.size());
  return footprint;
}

// With ORV_FIRST_PIXELS_KEEP naming a folder, each run's memory map, its
// totals and its threads at the moment of the figure are kept there
// (<side>_<run>.smaps, .smaps_rollup, .threads), to see where the memory
// goes.
void KeepMapsOf(pid_t pid, const std::string& side) {
  const char* folder = std::getenv("ORV_FIRST_PIXELS_KEEP");
  if (!folder || !*folder) return;
  static std::map<std::string, int> runs;
  const fs::path stem = fs::path(folder) / (side + "_" + std::to_string(++runs[side]));
  const std::string proc = "/proc/" + std::to_string(pid);
  std::error_code ignored;
  fs::create_directories(folder, ignored);
  // Files under /proc tell no size: copied by reading.
  for (const char* file : {"smaps", "smaps_rollup"}) {
    std::ifstream in(proc + "/" + file);
    std::ofstream(stem.string() + "." + file) << in.rdbuf();
  }
  std::ofstream threads(stem.string() + ".threads");
  for (const auto& task : fs::directory_iterator(proc + "/task", ignored)) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    std::getline(comm, name);
    threads << task.path().filename().string() << ' ' << name << '\n';
  }
}

void Stop(pid_t pid) {
  kill(pid, SIGTERM);
  int status = 0;
  for (int i = 0; i < 400; ++i) {
    if (waitpid(pid, &status, WNOHANG) == pid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
}

struct RunResult {
  double seconds = -1;  // negative: the window never showed
  Footprint footprint;
};

// One run: exec, wait for the patch to change, read the footprint once the
// window has settled, end the program and wait for the screen to clear.
RunResult RunOnce(Screen& screen, const std::string& side, const Program& program) {
  RunResult result;
  std::vector<unsigned long> empty = screen.Patch();
  Clock::time_point start = Clock::now();
  pid_t pid = Start(program);
  if (pid < 0) return result;
  bool shown = screen.WaitFor(empty, true);
  double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  if (shown) {
    std::this_thread::sleep_for(kSettle);
    result.footprint = FootprintOf(pid);
    KeepMapsOf(pid, side);
    result.seconds = elapsed;
  }
  Stop(pid);
  screen.WaitFor(empty, false);
  return result;
}

fs::path MakeInstallation(const fs::path& root, const std::string& remembered_account) {
  fs::path install = root / "install";
  client_test::LayOutClientInstallation(install, Service(), remembered_account);
  return install;
}

// A data folder whose login database remembers the account, as a past
// sign-in leaves it (same default key as the client's).
void Remember(const fs::path& data_home, const std::string& account) {
  setenv("XDG_DATA_HOME", data_home.c_str(), 1);
  CreateDataFolders();
  ui::LoginDateDB db;
  ui::LoginData row;
  row.uid = "1001";
  row.name = "客服一号";
  row.username = account;
  row.password = "e10adc3949ba59abbe56e057f20f883e";
  row.timeStamp = 1765500000;
  db.InsertLoginData(row);
  db.Close();
}

fs::path TempFolder(const char* name) {
  std::string templ = (fs::temp_directory_path() / (std::string(name) + "_XXXXXX")).string();
  if (!mkdtemp(templ.data())) return {};
  return templ;
}

// Every run's result, by side, for the ratio lines.
std::map<std::string, std::vector<RunResult>>& Runs() {
  static std::map<std::string, std::vector<RunResult>> runs;
  return runs;
}

// One connection to the display for the whole program (see the top).
Screen& TheScreen() {
  static Screen screen;
  return screen;
}

// Each benchmark runs once per repetition; a program's first start (which
// creates its data folder) is made once, untimed.
void Measure(benchmark::State& state, const std::string& name, const Program& program) {
  Screen& screen = TheScreen();
  if (!screen.ok()) {
    state.SkipWithError("no display: run under xvfb-run");
    for (auto _ : state) {
    }
    return;
  }
  static std::set<std::string> started;
  if (started.insert(name).second) {
    RunOnce(screen, name + "_untimed", program);
  }
  for (auto _ : state) {
    RunResult run = RunOnce(screen, name, program);
    if (run.seconds < 0) {
      state.SkipWithError("the window never showed");
      break;
    }
    state.SetIterationTime(run.seconds);
    state.counters["rss_mb"] = run.footprint.rss_mb;
    state.counters["libraries"] = run.footprint.libraries;
    Runs()[name].push_back(run);
  }
  state.SetItemsProcessed(state.iterations());
}

// One installation and data folder per client case, made at its first run
// and removed when the program ends.
class ClientCase {
 public:
  explicit ClientCase(const std::string& remembered_account)
      : root_(TempFolder(remembered_account.empty() ? "orv_first_pixels" : "orv_first_pixels_remembered")) {
    fs::path install = MakeInstallation(root_, remembered_account);
    if (remembered_account.empty()) {
      fs::create_directories(root_ / "data");
    } else {
      Remember(root_ / "data", remembered_account);
    }
    program_ = {(install / "Orvanta").string(), (root_ / "data").string()};
  }
  ~ClientCase() { fs::remove_all(root_); }
  ClientCase(const ClientCase&) = delete;
  ClientCase& operator=(const ClientCase&) = delete;

  const Program& program() const { return program_; }

 private:
  fs::path root_;
  Program program_;
};

const Program& FreshClient() {
  static ClientCase made("");
  return made.program();
}

const Program& RememberingClient() {
  static ClientCase made("kefu01");
  return made.program();
}

std::string HelloPath() { return (fs::path(ORV_INSTALL_TREE).parent_path() / "bench" / "first_pixels_hello").string(); }

void BM_BareGtkHelloFirstPixels(benchmark::State& state) { Measure(state, "hello", {HelloPath(), ""}); }
void BM_ClientFirstPixels(benchmark::State& state) { Measure(state, "client", FreshClient()); }
void BM_ClientFirstPixelsRemembered(benchmark::State& state) {
  Measure(state, "remembered", RememberingClient());
}

BENCHMARK(BM_BareGtkHelloFirstPixels)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ClientFirstPixels)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ClientFirstPixelsRemembered)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

double MedianOf(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t mid = values.size() / 2;
  return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

struct Medians {
  std::size_t runs = 0;
  double ms = 0;
  double rss_mb = 0;
  double libraries = 0;
};

Medians MediansOf(const std::string& side) {
  std::vector<double> ms, rss, libraries;
  for (const RunResult& run : Runs()[side]) {
    ms.push_back(run.seconds * 1000);
    rss.push_back(run.footprint.rss_mb);
    libraries.push_back(run.footprint.libraries);
  }
  return {ms.size(), MedianOf(ms), MedianOf(rss), MedianOf(libraries)};
}

// "ratio <what>: <subject / baseline>  (<subject> vs <baseline>; medians
// of N runs)" for the time to the first pixels and for the memory at the
// window (with the libraries beside it).
void PrintRatios(const std::string& subject_what, const std::string& subject, const std::string& baseline_what,
                 const std::string& baseline) {
  const Medians ours = MediansOf(subject);
  const Medians base = MediansOf(baseline);
  if (ours.runs == 0 || base.runs == 0 || base.ms <= 0 || base.rss_mb <= 0) return;
  const std::size_t runs = std::min(ours.runs, base.runs);
  std::printf("ratio %s first pixels / %s: %.2f  (%.0f ms vs %.0f ms; medians of %zu runs)\n", subject_what.c_str(),
              baseline_what.c_str(), ours.ms / base.ms, ours.ms, base.ms, runs);
  std::printf("ratio %s memory at the window / %s: %.2f  (%.1f MB vs %.1f MB, %.0f vs %.0f libraries; medians of %zu "
              "runs)\n",
              subject_what.c_str(), baseline_what.c_str(), ours.rss_mb / base.rss_mb, ours.rss_mb, base.rss_mb,
              ours.libraries, base.libraries, runs);
}

}  // namespace

// Ratios are the client's median over the hello window's: time to the
// first pixels (the goal: at most 1.5) and resident memory at the window.
int main(int argc, char** argv) {
  bench_util::RunDefaults defaults;
  defaults.repetitions = kRuns;
  return bench_util::RunBenchmarks(
      argc, argv,
      [](const bench_util::RatioReporter&) {
        PrintRatios("client", "client", "bare window", "hello");
        PrintRatios("remembered account", "remembered", "bare window", "hello");
      },
      defaults);
}
