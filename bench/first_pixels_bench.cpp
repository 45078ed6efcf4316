// From exec to the first pixels on the screen, as an outside X client sees
// them: the real client from an installation folder (GTK host), with and
// without a remembered account, beside a bare GTK hello window measured the
// same way. Every run is a fresh process. Needs an X display (scripts/bench
// runs it under Xvfb when there is none).
//
// The first pixels are the first change of a small patch at the screen's
// centre, where both programs centre their windows; the screen is left
// without windows between runs.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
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
constexpr auto kPollPause = std::chrono::microseconds(250);
constexpr auto kGiveUp = std::chrono::seconds(20);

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

// One run: exec, wait for the patch to change, end the program and wait
// for the screen to clear. A negative duration means the run failed.
double RunOnce(Screen& screen, const Program& program) {
  std::vector<unsigned long> empty = screen.Patch();
  Clock::time_point start = Clock::now();
  pid_t pid = Start(program);
  if (pid < 0) return -1;
  bool shown = screen.WaitFor(empty, true);
  double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  Stop(pid);
  screen.WaitFor(empty, false);
  return shown ? elapsed : -1;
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

void Measure(benchmark::State& state, const Program& program) {
  Screen screen;
  if (!screen.ok()) {
    state.SkipWithError("no display: run under xvfb-run");
    for (auto _ : state) {
    }
    return;
  }
  // One untimed run: the first start of a data folder creates it.
  RunOnce(screen, program);
  for (auto _ : state) {
    double elapsed = RunOnce(screen, program);
    if (elapsed < 0) {
      state.SkipWithError("the window never showed");
      break;
    }
    state.SetIterationTime(elapsed);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_BareGtkHelloFirstPixels(benchmark::State& state) {
  Measure(state, {(fs::path(ORV_INSTALL_TREE).parent_path() / "bench" / "first_pixels_hello").string(), ""});
}

void BM_ClientFirstPixels(benchmark::State& state) {
  fs::path root = TempFolder("orv_first_pixels");
  fs::path install = MakeInstallation(root, "");
  fs::create_directories(root / "data");
  Measure(state, {(install / "Orvanta").string(), (root / "data").string()});
  fs::remove_all(root);
}

void BM_ClientFirstPixelsRemembered(benchmark::State& state) {
  fs::path root = TempFolder("orv_first_pixels_remembered");
  fs::path install = MakeInstallation(root, "kefu01");
  Remember(root / "data", "kefu01");
  Measure(state, {(install / "Orvanta").string(), (root / "data").string()});
  fs::remove_all(root);
}

BENCHMARK(BM_BareGtkHelloFirstPixels)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);
BENCHMARK(BM_ClientFirstPixels)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);
BENCHMARK(BM_ClientFirstPixelsRemembered)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);

}  // namespace

// Ratios are the hello window's time as a share of the client's: 0.67 or
// more means the client shows within 1.5 times the hello window's time.
int main(int argc, char** argv) {
  return bench_util::RunBenchmarks(argc, argv, [](const bench_util::RatioReporter& runs) {
    bench_util::PrintRateRatio(runs, "client first pixels (hello time / client time)", "BM_ClientFirstPixels/",
                               "BM_BareGtkHelloFirstPixels", 1);
    bench_util::PrintRateRatio(runs, "remembered account first pixels (hello time / client time)",
                               "BM_ClientFirstPixelsRemembered", "BM_BareGtkHelloFirstPixels", 1);
  });
}
