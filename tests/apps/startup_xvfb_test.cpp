// The client program itself on an X display: started from an installation
// folder against the local service host, it shows the sign-in window with
// real GTK windows, and a click on the window's close button ends the
// process with status 0. At that window it holds only what the window
// needs: no GL driver, no media stack and, until a sign-in, no transfer
// library. The end of the desktop session
// (SIGTERM) ends it there too, also while the service leaves the version
// check unanswered or its "network failed" box is up.

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <sstream>
#include <string>
#include <thread>

#include "apps/client_installation_test_util.h"
#include "peer/peer_host.h"
#include "platform/process.h"

namespace {

namespace fs = std::filesystem;

// Its output once it ended well, else "" (its error text is no answer).
std::string Xdotool(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"xdotool"};
  argv.insert(argv.end(), args.begin(), args.end());
  platform::ProcessResult run = platform::RunProcess(argv, std::chrono::seconds(60));
  return run.exit_code == 0 ? run.output : std::string();
}

std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// An installation folder of our own beside the build's test folder.
fs::path MakeInstallation(const peer::PeerHost& peer) {
  fs::path install = fs::path(ORV_INSTALL_TREE).parent_path() / "tests" / "apps" / "install";
  fs::remove_all(install);
  client_test::LayOutClientInstallation(install, peer);
  return install;
}

// The first window named title, or "" (also when the X server cannot be
// asked).
std::string FindWindow(const std::string& title) {
  std::istringstream found(Xdotool({"search", "--onlyvisible", "--name", title}));
  std::string window;
  std::getline(found, window);
  return window;
}

// The client started from its own installation folder with a fresh data
// folder; the tests find its sign-in window and end it with its close
// button or the end of the session. Waits last as long as the client may
// run: its run's limit only tells a hang.
class StartupXvfbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(getenv("DISPLAY"), nullptr) << "runs under xvfb-run";
    ASSERT_TRUE(peer_.Start(peer::PeerOptions{}));
    install_ = MakeInstallation(peer_);
    char templ[] = "/tmp/orv_startup_xvfb_XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    data_ = templ;
    setenv("XDG_DATA_HOME", templ, 1);
    unsetenv("ORV_HEADLESS");
  }

  void TearDown() override {
    if (client_.joinable()) {
      // A client left running is ended by its run's limit.
      client_.join();
      if (HasFailure()) ADD_FAILURE() << "the client's output:\n" << result_.output;
    }
    peer_.Stop();
    fs::remove_all(data_);
  }

  // Starts the client and waits for its sign-in window, shown on the
  // screen, as long as the client runs.
  void StartClientAndFindItsWindow() {
    client_ = std::thread([this] {
      result_ = platform::RunProcess({(install_ / "Orvanta").string()}, std::chrono::seconds(120));
      ended_ = true;
    });
    ASSERT_TRUE(WaitWhileRunning([this] { return !(window_ = FindWindow("账号登录")).empty(); }))
        << "the sign-in window did not appear";
  }

  // Polls until done holds; false when the client ended first.
  bool WaitWhileRunning(const std::function<bool()>& done) {
    while (!ended_) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return done();
  }

  // Clicks the sign-in window's close button until the client ends: a
  // click that comes before the window takes input is simply not seen.
  void ClickCloseUntilTheClientEnds() {
    while (!ended_) {
      if (!FindWindow("账号登录").empty()) ClickClose();
      for (int i = 0; i < 20 && !ended_; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    client_.join();
  }

  void ClickClose() {
    int x = 0, y = 0, width = 0;
    std::istringstream geometry(Xdotool({"getwindowgeometry", "--shell", window_}));
    for (std::string line; std::getline(geometry, line);) {
      if (line.rfind("X=", 0) == 0) x = std::stoi(line.substr(2));
      if (line.rfind("Y=", 0) == 0) y = std::stoi(line.substr(2));
      if (line.rfind("WIDTH=", 0) == 0) width = std::stoi(line.substr(6));
    }
    if (width <= 0) return;  // gone meanwhile
    // The caption's close button: 30 x 30, 6 from the right edge, 7 from the top.
    Xdotool({"mousemove", std::to_string(x + width - 21), std::to_string(y + 22), "click", "1"});
  }

  int ClientPid() { return std::atoi(FirstLine(Xdotool({"getwindowpid", window_})).c_str()); }

  peer::PeerHost peer_;
  fs::path install_;
  fs::path data_;
  std::thread client_;
  std::atomic<bool> ended_{false};
  std::string window_;
  platform::ProcessResult result_;
};

TEST_F(StartupXvfbTest, ClientShowsTheSignInWindowAndItsCloseButtonEndsIt) {
  ASSERT_NO_FATAL_FAILURE(StartClientAndFindItsWindow());
  ClickCloseUntilTheClientEnds();
  EXPECT_TRUE(result_.started);
  EXPECT_FALSE(result_.timed_out);
  EXPECT_EQ(result_.exit_code, 0) << result_.output;
  EXPECT_TRUE(fs::exists(data_ / "LumoraZel" / "All Users" / "Log"));
}

// Which of libraries the process pid maps, each once, blank-separated; "?"
// when its map cannot be read.
std::string HeldLibraries(const std::string& pid, std::initializer_list<const char*> libraries) {
  std::ifstream maps("/proc/" + pid + "/maps");
  if (!maps.is_open()) return "?";
  std::string held;
  for (std::string line; std::getline(maps, line);) {
    for (const char* library : libraries) {
      if (line.find(library) != std::string::npos && held.find(library) == std::string::npos) {
        held += std::string(library) + " ";
      }
    }
  }
  return held;
}

// GL would bring Mesa's software driver and LLVM into a program that draws
// with Cairo alone; the media stack is loaded when a sound or a video is
// first played or probed.
TEST_F(StartupXvfbTest, AtTheSignInWindowTheClientHoldsNeitherGlNorTheMediaStack) {
  ASSERT_NO_FATAL_FAILURE(StartClientAndFindItsWindow());
  const std::string pid = FirstLine(Xdotool({"getwindowpid", window_}));
  ASSERT_FALSE(pid.empty());
  EXPECT_EQ(HeldLibraries(pid, {"libGLX_mesa", "swrast_dri", "libLLVM", "libgstreamer-1.0", "libgstvideo"}), "");
  ClickCloseUntilTheClientEnds();
}

// The transfer library and the two dozen libraries it pulls in are loaded
// for the first transfer, a sign-in's: the sign-in window's own work (the
// version check, the login database's open) goes without them.
TEST_F(StartupXvfbTest, UntilASignInTheClientLeavesTheTransferLibraryUnloaded) {
  ASSERT_NO_FATAL_FAILURE(StartClientAndFindItsWindow());
  const fs::path login_db = data_ / "LumoraZel" / "All Users" / "login_date_db.db";
  ASSERT_TRUE(WaitWhileRunning([&] {
    return peer_.state().CountRequests("/lumora/mall/kefu/verCheck") > 0 && fs::exists(login_db);
  })) << "the version check and the login database's open";
  const std::string pid = FirstLine(Xdotool({"getwindowpid", window_}));
  ASSERT_FALSE(pid.empty());
  EXPECT_EQ(HeldLibraries(pid, {"libcurl", "librtmp", "libssh2", "libldap"}), "");
  ClickCloseUntilTheClientEnds();
}

// The session ends while the sign-in window waits on the version check: the
// service holds the question unanswered, or closes it unanswered so that
// the "network failed" box is up (a box runs a loop of its own inside the
// client's).
TEST_F(StartupXvfbTest, TheEndOfTheSessionEndsTheClientAtTheSignInWindow) {
  struct Case {
    const char* name;
    peer::ReplyFault fault;
    const char* box;  // the window that shows before the signal, if any
  } cases[] = {
      {"version check unanswered", peer::ReplyFault::kHoldOpen, nullptr},
      {"network failed box up", peer::ReplyFault::kNoReply, "提示"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    peer_.state().ClearFaults();
    peer_.state().ClearRequests();
    peer::ScriptedFault fault;
    fault.fault = c.fault;
    fault.path_prefix = "/lumora/mall/kefu/verCheck";
    peer_.state().AddFault(fault);
    ended_ = false;
    window_.clear();
    ASSERT_NO_FATAL_FAILURE(StartClientAndFindItsWindow());
    ASSERT_TRUE(WaitWhileRunning([&] {
      return c.box ? !FindWindow(c.box).empty() : peer_.state().CountRequests("/lumora/mall/kefu/verCheck") > 0;
    }));
    const int pid = ClientPid();
    ASSERT_GT(pid, 0);
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    client_.join();
    EXPECT_FALSE(result_.timed_out) << "the client went on after SIGTERM";
    EXPECT_EQ(result_.exit_code, 0) << result_.output;
  }
}

}  // namespace
