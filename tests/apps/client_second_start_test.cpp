// A second start of the client's program on the data folder of one that
// runs: refused with a message and an exit status of its own before it
// reaches the service, while the first goes on and is asked for its
// window. Once the first has ended, by its quit command or by kill -9, the
// next start runs.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <string>

#include "apps/client_process_test_util.h"
#include "framework/base/sanitizer_slowdown.h"
#include "orvanta_app.h"
#include "peer/peer_chat_socket.h"
#include "peer/peer_state.h"

namespace {

using client_test::ClientProcess;
using client_test::ClientProcessTest;

// Each wait's bound only tells a hang.
constexpr std::chrono::seconds kHangGuard{60 * nbase::kSanitizerSlowdown};
constexpr const char* kLoginPath = "/lumora/mall/kefu/login";

enum class FirstEnd { kQuitCommand, kKilled };

const char* NameOf(FirstEnd end) { return end == FirstEnd::kQuitCommand ? "QuitCommand" : "Killed"; }
void PrintTo(FirstEnd end, std::ostream* out) { *out << NameOf(end); }

class ClientSecondStartTest : public ClientProcessTest, public ::testing::WithParamInterface<FirstEnd> {
 protected:
  bool WaitUntil(const std::function<bool()>& ready) { return peer_.chat_socket().WaitUntil(ready, kHangGuard); }
  std::size_t SignIns() { return peer_.state().CountRequests(kLoginPath); }
  std::size_t Links() { return peer_.chat_socket().OpenConnections(); }
};

TEST_P(ClientSecondStartTest, IsRefusedWhileTheFirstRunsAndRunsOnceTheFirstHasEnded) {
  StartClient();
  ASSERT_TRUE(WaitUntil([this] { return Links() == 1; })) << "the first client signed in";

  ClientProcess second;
  StartClient(second, "second");
  EXPECT_EQ(second.WaitForEnd(kHangGuard), orvanta::kStatusRunningElsewhere);
  const std::string said = second.Errors();
  EXPECT_NE(said.find("the client runs already on " + (DataHome() / "LumoraZel").string() + " (process " +
                      std::to_string(client_.pid()) + ")"),
            std::string::npos)
      << said;
  EXPECT_EQ(SignIns(), 1u) << "the refused start reached no service";
  EXPECT_TRUE(client_.Running()) << "the first goes on";
  EXPECT_EQ(Links(), 1u);
  EXPECT_TRUE(WaitUntil([this] { return LogLinesWith("this client's window comes to the front") == 1; }))
      << "the first was asked for its window";

  if (GetParam() == FirstEnd::kQuitCommand) {
    std::ofstream(Trigger()) << "quit";
    EXPECT_EQ(WaitForEnd(kHangGuard), 0);
  } else {
    client_.Kill();
  }

  ClientProcess third;
  StartClient(third, "third");
  EXPECT_TRUE(WaitUntil([this] { return SignIns() == 2 && Links() == 1; })) << "the next start signed in";
  std::ofstream(Trigger("third")) << "quit";
  EXPECT_EQ(third.WaitForEnd(kHangGuard), 0) << third.Errors();
}

INSTANTIATE_TEST_SUITE_P(Ends, ClientSecondStartTest, ::testing::Values(FirstEnd::kQuitCommand, FirstEnd::kKilled),
                         [](const ::testing::TestParamInfo<FirstEnd>& info) {
                           return std::string(NameOf(info.param));
                         });

}  // namespace
