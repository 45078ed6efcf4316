// The client's program in a process of its own (a probe program running
// its start and end as main does) against the local service host. Its end
// while a received file is still coming: the service sends the file a
// byte at a time so that no stall limit of the client ends it, and the
// process must be gone, having told the service once that the agent left,
// while the service is still sending. Its start on a display that cannot
// be opened: an error and an end, not a client without windows.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "apps/client_process_test_util.h"
#include "framework/base/sanitizer_slowdown.h"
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

using client_test::ClientProcessTest;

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
  EXPECT_EQ(WaitForEnd(std::chrono::seconds(60 * nbase::kSanitizerSlowdown)), 1);
  const std::string said = client_.Errors();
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
    ASSERT_EQ(::kill(client_.pid(), SIGTERM), 0);
  }
  // A bound long past the transfer's ten seconds: it only tells a hang.
  EXPECT_EQ(WaitForEnd(std::chrono::seconds(60 * nbase::kSanitizerSlowdown)), 0);
  EXPECT_EQ(peer_.state().TricklesFinished(), 0u) << "the process waited for the transfer to end";
  EXPECT_EQ(OfflineReports(), 1u);
  // The client set the transfer libraries up before its threads ran.
  EXPECT_GT(LogLinesWith("download"), 0u) << "the client downloads and logs";
  EXPECT_EQ(LogLinesWith("before the transfer libraries were set up"), 0u);
}

INSTANTIATE_TEST_SUITE_P(Ways, ClientExitTest, ::testing::Values(Way::kQuitCommand, Way::kEndOfSession),
                         [](const ::testing::TestParamInfo<Way>& info) { return std::string(NameOf(info.param)); });

}  // namespace
