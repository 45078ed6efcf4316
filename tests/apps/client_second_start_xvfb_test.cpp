// A second start of the client on the data folder of one that runs, on a
// real display (no window manager): the running client's main window comes
// in front of another program's window that covered it, and the second
// start says why it opens nothing in a box of its own, then ends when the
// box is answered. With ORV_SCREENSHOT_DIR set, the screen with the box
// goes there.

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "apps/client_process_test_util.h"
#include "framework/base/sanitizer_slowdown.h"
#include "orvanta_app.h"
#include "peer/peer_chat_socket.h"
#include "platform/process.h"
#include "xdotool_test_util.h"

namespace {

namespace fs = std::filesystem;
using client_test::ClientProcess;
using client_test::ClientProcessTest;

// Each wait's bound only tells a hang.
constexpr std::chrono::seconds kHangGuard{60 * nbase::kSanitizerSlowdown};

std::string RunTool(const std::vector<std::string>& argv) {
  const platform::ProcessResult run = platform::RunProcess(argv, kHangGuard);
  return run.exit_code == 0 ? run.output : std::string();
}

// The first shown window of process pid named title, "" when none.
std::string FindWindow(pid_t pid, const std::string& title) {
  const std::string found =
      RunTool({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid), "--name", title});
  return found.substr(0, found.find('\n'));
}

// True when window a lies above window b (xdotool's decimal ids).
bool Above(const std::string& a, const std::string& b) { return test_util::Above(std::stoul(a), std::stoul(b)); }

bool WaitFor(const std::function<bool()>& done) {
  const auto until = std::chrono::steady_clock::now() + kHangGuard;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

// Another program's window over the whole screen.
class CoveringWindow {
 public:
  CoveringWindow() {
    pid_ = fork();
    if (pid_ == 0) {
      execlp("xmessage", "xmessage", "-geometry", "1600x1000+0+0", "cover", static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~CoveringWindow() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  CoveringWindow(const CoveringWindow&) = delete;
  CoveringWindow& operator=(const CoveringWindow&) = delete;

  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
};

TEST_F(ClientProcessTest, ASecondStartBringsTheRunningWindowToTheFrontAndSaysWhy) {
  const char* display = getenv("DISPLAY");
  ASSERT_NE(display, nullptr) << "runs under xvfb-run";
  StartClient(display);
  ASSERT_TRUE(peer_.chat_socket().WaitUntil([this] { return peer_.chat_socket().OpenConnections() == 1; },
                                            kHangGuard))
      << "the first client signed in\n"
      << client_.Errors();
  std::string main_window;
  ASSERT_TRUE(WaitFor([&] { return !(main_window = FindWindow(client_.pid(), "Orvanta客服系统")).empty(); }));

  CoveringWindow cover;
  std::string cover_window;
  ASSERT_TRUE(WaitFor([&] {
    const std::string found = RunTool({"xdotool", "search", "--onlyvisible", "--class", "Xmessage"});
    cover_window = found.substr(0, found.find('\n'));
    return !cover_window.empty() && Above(cover_window, main_window);
  })) << "the other window covers the client";

  ClientProcess second;
  StartClient(second, "second", display);
  std::string box;
  ASSERT_TRUE(WaitFor([&] { return !(box = FindWindow(second.pid(), "提示")).empty() || !second.Running(); }))
      << second.Errors();
  ASSERT_FALSE(box.empty()) << "the second start shows a box";
  EXPECT_TRUE(WaitFor([&] { return Above(main_window, cover_window); })) << "the running window came to the front";
  EXPECT_TRUE(Above(box, main_window));
  if (const char* dir = getenv("ORV_SCREENSHOT_DIR"); dir && *dir) {
    fs::create_directories(dir);
    RunTool({"import", "-window", "root", (fs::path(dir) / "second-start-refused.png").string()});
  }

  // The person answers the box with Return; the second start ends.
  EXPECT_EQ(test_util::Xdotool("windowfocus --sync " + box + " key Return"), 0);
  EXPECT_EQ(second.WaitForEnd(kHangGuard), orvanta::kStatusRunningElsewhere) << second.Errors();
  EXPECT_TRUE(client_.Running()) << "the first goes on";
  std::ofstream(Trigger()) << "quit";
  EXPECT_EQ(WaitForEnd(kHangGuard), 0) << client_.Errors();
}

}  // namespace
