// The client program itself on an X display: started from an installation
// folder against the local service host, it shows the sign-in window with
// real GTK windows, and a click on the window's close button ends the
// process with status 0. At that window it holds only what the window
// needs: no GL driver and no media stack.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "apps/client_installation_test_util.h"
#include "peer/peer_host.h"
#include "platform/process.h"

namespace {

namespace fs = std::filesystem;

std::string Xdotool(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"xdotool"};
  argv.insert(argv.end(), args.begin(), args.end());
  return platform::RunProcess(argv, std::chrono::seconds(10)).output;
}

std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// An installation folder of our own beside the build's test folder.
fs::path MakeInstallation(const peer::PeerHost& peer) {
  fs::path install = fs::path(ORV_INSTALL_TREE).parent_path() / "tests" / "apps" / "install";
  fs::remove_all(install);
  client_test::LayOutClientInstallation(install, peer);
  return install;
}

// The client started from its own installation folder with a fresh data
// folder; the tests find its sign-in window and end it with its close
// button.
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
    client_ = std::thread([this] {
      result_ = platform::RunProcess({(install_ / "Orvanta").string()}, std::chrono::seconds(60));
    });
    for (int i = 0; i < 200 && window_.empty(); ++i) {
      std::istringstream found(Xdotool({"search", "--name", "账号登录"}));
      std::getline(found, window_);
      if (window_.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_FALSE(window_.empty()) << "the sign-in window did not appear";
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }

  void TearDown() override {
    if (client_.joinable()) {
      if (!window_.empty()) ClickClose();
      client_.join();
    }
    peer_.Stop();
    fs::remove_all(data_);
  }

  void ClickClose() {
    int x = 0, y = 0, width = 0;
    std::istringstream geometry(Xdotool({"getwindowgeometry", "--shell", window_}));
    for (std::string line; std::getline(geometry, line);) {
      if (line.rfind("X=", 0) == 0) x = std::stoi(line.substr(2));
      if (line.rfind("Y=", 0) == 0) y = std::stoi(line.substr(2));
      if (line.rfind("WIDTH=", 0) == 0) width = std::stoi(line.substr(6));
    }
    ASSERT_GT(width, 0);
    // The caption's close button: 30 x 30, 6 from the right edge, 7 from the top.
    Xdotool({"mousemove", std::to_string(x + width - 21), std::to_string(y + 22), "click", "1"});
  }

  peer::PeerHost peer_;
  fs::path install_;
  fs::path data_;
  std::thread client_;
  std::string window_;
  platform::ProcessResult result_;
};

TEST_F(StartupXvfbTest, ClientShowsTheSignInWindowAndItsCloseButtonEndsIt) {
  ClickClose();
  client_.join();
  EXPECT_TRUE(result_.started);
  EXPECT_FALSE(result_.timed_out);
  EXPECT_EQ(result_.exit_code, 0) << result_.output;
  EXPECT_TRUE(fs::exists(data_ / "LumoraZel" / "All Users" / "Log"));
}

// GL would bring Mesa's software driver and LLVM into a program that draws
// with Cairo alone; the media stack is loaded when a sound or a video is
// first played or probed.
TEST_F(StartupXvfbTest, AtTheSignInWindowTheClientHoldsNeitherGlNorTheMediaStack) {
  const std::string pid = FirstLine(Xdotool({"getwindowpid", window_}));
  ASSERT_FALSE(pid.empty());
  std::ifstream maps("/proc/" + pid + "/maps");
  ASSERT_TRUE(maps.is_open());
  std::string held;
  for (std::string line; std::getline(maps, line);) {
    for (const char* library : {"libGLX_mesa", "swrast_dri", "libLLVM", "libgstreamer-1.0", "libgstvideo"}) {
      if (line.find(library) != std::string::npos && held.find(library) == std::string::npos) {
        held += std::string(library) + " ";
      }
    }
  }
  EXPECT_EQ(held, "");
}

}  // namespace
