// The client's program in a process of its own (a probe program running
// its start and end as main does) against the local service host. Its end
// while a received file is still coming: the service sends the file a
// byte at a time so that no stall limit of the client ends it, and the
// process must be gone, having told the service once that the agent left,
// while the service is still sending. Its start on a display that cannot
// be opened: an error and an end, not a client without windows.

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "apps/client_installation_test_util.h"
#include "peer/peer_chat_envelope.h"
#include "peer/peer_chat_socket.h"
#include "peer/peer_host.h"
#include "peer/peer_state.h"

namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

constexpr const char* kHeldFile = "/files/held.bin";

enum class Way { kQuitCommand, kEndOfSession };

const char* NameOf(Way way) { return way == Way::kQuitCommand ? "QuitCommand" : "EndOfSession"; }
void PrintTo(Way way, std::ostream* out) { *out << NameOf(way); }

class ClientProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char templ[] = "/tmp/orv_client_exit_XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    root_ = templ;
    ASSERT_TRUE(peer_.Start(peer::PeerOptions{}));
    client_test::LayOutClientInstallation(root_ / "install", peer_, "", /*with_program=*/false);
  }
  void TearDown() override {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    peer_.Stop();
    fs::remove_all(root_);
  }

  // Headless, or on the X display named (its standard error then goes to
  // ErrorFile()).
  void StartClient(const std::string& display = "") {
    pid_ = ::fork();
    if (pid_ == 0) {
      if (display.empty()) {
        ::setenv("ORV_HEADLESS", "1", 1);
      } else {
        ::unsetenv("ORV_HEADLESS");
        ::setenv("DISPLAY", display.c_str(), 1);
        if (!std::freopen(ErrorFile().c_str(), "w", stderr)) ::_exit(126);
      }
      ::setenv("XDG_DATA_HOME", (root_ / "xdg").c_str(), 1);
      ::execl(ORV_EXIT_PROBE, ORV_EXIT_PROBE, (root_ / "install").c_str(), Trigger().c_str(),
              static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ASSERT_GT(pid_, 0);
  }
  fs::path Trigger() const { return root_ / "quit-now"; }
  fs::path ErrorFile() const { return root_ / "stderr.txt"; }

  // The exit status once the process ended by itself within limit; -1 when
  // it did not (it hangs) or did not exit normally.
  int WaitForEnd(std::chrono::seconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (::waitpid(pid_, &status, WNOHANG) != pid_) {
      if (std::chrono::steady_clock::now() > until) return -1;
      std::this_thread::sleep_for(milliseconds(20));
    }
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // The lines of the client's day logs holding text.
  std::size_t LogLinesWith(const std::string& text) const {
    std::size_t lines = 0;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(root_ / "xdg" / "LumoraZel" / "All Users" / "Log", error)) {
      std::ifstream in(entry.path());
      for (std::string line; std::getline(in, line);) lines += line.find(text) != std::string::npos;
    }
    return lines;
  }

  std::size_t OfflineReports() {
    std::size_t reports = 0;
    for (const peer::SeenRequest& seen : peer_.state().Requests()) {
      reports += seen.path == "/lumora/mall/kefu/setUserStatus" && seen.FormValue("status") == "2";
    }
    return reports;
  }

  fs::path root_;
  peer::PeerHost peer_;
  pid_t pid_ = -1;
};

class ClientExitTest : public ClientProcessTest, public ::testing::WithParamInterface<Way> {};

// A person starting the client where its display is gone (a closed X
// session, a wrong DISPLAY) is told so, instead of a client running on
// with no window until it is killed.
TEST_F(ClientProcessTest, ADisplayThatCannotBeOpenedEndsTheClientWithAnError) {
  // A number no server holds: neither its socket file nor its lock.
  int number = 7000;
  while (fs::exists("/tmp/.X11-unix/X" + std::to_string(number)) ||
         fs::exists("/tmp/.X" + std::to_string(number) + "-lock")) {
    ++number;
  }
  const std::string display = ":" + std::to_string(number);
  StartClient(display);
  // The bound only tells a hang: the client stops before any window.
  EXPECT_EQ(WaitForEnd(std::chrono::seconds(60)), 1);
  std::ifstream error(ErrorFile());
  const std::string said((std::istreambuf_iterator<char>(error)), std::istreambuf_iterator<char>());
  EXPECT_NE(said.find("display " + display + " cannot be opened"), std::string::npos) << said;
  EXPECT_TRUE(peer_.state().Requests().empty()) << "nothing reached the service";
}

TEST_P(ClientExitTest, TheProcessEndsWhileAReceivedFileIsStillComing) {
  // A hundred bytes a tenth of a second apart: ten seconds of sending,
  // long against an exit that waits for no transfer.
  peer::ScriptedFault trickle;
  trickle.fault = peer::ReplyFault::kTrickle;
  trickle.path_prefix = std::string("/lumora") + kHeldFile;
  trickle.media = true;
  trickle.delay_ms = 100;
  trickle.times = 1;
  peer_.state().AddFault(trickle);
  ASSERT_TRUE(peer_.PublishMedia(kHeldFile, std::string(100, 'x')));
  StartClient();
  ASSERT_TRUE(peer_.chat_socket().WaitUntil([this] { return peer_.chat_socket().OpenConnections() == 1; },
                                            milliseconds(30000)))
      << "the client signed in";
  peer::EnvelopeHead head;
  head.msg_id = "held-file";
  head.from_id = "20001";
  head.dest_id = "10001";
  head.from_type = 1;
  ASSERT_EQ(peer_.chat_socket().PushAll({peer::FileEnvelope(head, "held.bin", "100", kHeldFile, "顾客", "")}), 1);
  ASSERT_TRUE(peer_.chat_socket().WaitUntil([this] { return peer_.state().TricklesBegun() == 1; },
                                            milliseconds(30000)))
      << "the file's transfer began";

  if (GetParam() == Way::kQuitCommand) {
    std::ofstream(Trigger()) << "quit";
  } else {
    ASSERT_EQ(::kill(pid_, SIGTERM), 0);
  }
  // A bound long past the transfer's ten seconds: it only tells a hang.
  EXPECT_EQ(WaitForEnd(std::chrono::seconds(60)), 0);
  EXPECT_EQ(peer_.state().TricklesFinished(), 0u) << "the process waited for the transfer to end";
  EXPECT_EQ(OfflineReports(), 1u);
  // The client set the transfer libraries up before its threads ran.
  EXPECT_GT(LogLinesWith("download"), 0u) << "the client downloads and logs";
  EXPECT_EQ(LogLinesWith("before the transfer libraries were set up"), 0u);
}

INSTANTIATE_TEST_SUITE_P(Ways, ClientExitTest, ::testing::Values(Way::kQuitCommand, Way::kEndOfSession),
                         [](const ::testing::TestParamInfo<Way>& info) { return std::string(NameOf(info.param)); });

}  // namespace
