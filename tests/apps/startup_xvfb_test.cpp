// The client program itself on an X display: started from an installation
// folder against the local service host, it shows the sign-in window with
// real GTK windows, and a click on the window's close button ends the
// process with status 0.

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

// An installation folder of our own beside the build's test folder.
fs::path MakeInstallation(const peer::PeerHost& peer) {
  fs::path install = fs::path(ORV_INSTALL_TREE).parent_path() / "tests" / "apps" / "install";
  fs::remove_all(install);
  client_test::LayOutClientInstallation(install, peer);
  return install;
}

TEST(StartupXvfbTest, ClientShowsTheSignInWindowAndItsCloseButtonEndsIt) {
  ASSERT_NE(getenv("DISPLAY"), nullptr) << "runs under xvfb-run";
  peer::PeerHost peer;
  ASSERT_TRUE(peer.Start(peer::PeerOptions{}));
  fs::path install = MakeInstallation(peer);
  char templ[] = "/tmp/orv_startup_xvfb_XXXXXX";
  ASSERT_NE(mkdtemp(templ), nullptr);
  setenv("XDG_DATA_HOME", templ, 1);
  unsetenv("ORV_HEADLESS");

  platform::ProcessResult result;
  std::thread client([&] { result = platform::RunProcess({(install / "Orvanta").string()}, std::chrono::seconds(60)); });

  std::string window;
  for (int i = 0; i < 200 && window.empty(); ++i) {
    std::istringstream found(Xdotool({"search", "--name", "账号登录"}));
    std::getline(found, window);
    if (window.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_FALSE(window.empty()) << "the sign-in window did not appear";
  std::this_thread::sleep_for(std::chrono::milliseconds(300));

  int x = 0, y = 0, width = 0;
  std::istringstream geometry(Xdotool({"getwindowgeometry", "--shell", window}));
  for (std::string line; std::getline(geometry, line);) {
    if (line.rfind("X=", 0) == 0) x = std::stoi(line.substr(2));
    if (line.rfind("Y=", 0) == 0) y = std::stoi(line.substr(2));
    if (line.rfind("WIDTH=", 0) == 0) width = std::stoi(line.substr(6));
  }
  ASSERT_GT(width, 0);
  // The caption's close button: 30 x 30, 6 from the right edge, 7 from the top.
  Xdotool({"mousemove", std::to_string(x + width - 21), std::to_string(y + 22), "click", "1"});

  client.join();
  peer.Stop();
  EXPECT_TRUE(result.started);
  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(result.exit_code, 0) << result.output;
  EXPECT_TRUE(fs::exists(fs::path(templ) / "LumoraZel" / "All Users" / "Log"));
}

}  // namespace
