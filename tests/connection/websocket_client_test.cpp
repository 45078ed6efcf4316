#include "connection/websocket_client.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "connection/file_test_util.h"
#include "connection/receive_queue.h"
#include "core/records.h"
#include "core/user_date_db.h"
#include "connection/websocket_test_util.h"
#include "framework/base/sanitizer_slowdown.h"
#include "framework/base/string_util.h"
#include "peer/peer_chat_envelope.h"
#include "peer/peer_chat_socket.h"

namespace ui {
namespace {

using std::chrono::milliseconds;
using wstest::RunOnUi;
using wstest::RunWithUiLoop;
using wstest::WaitFor;

const char kToken[] = "tok-1";
const char kUniqueId[] = "0123456789ABCDEF";
constexpr milliseconds kTick{200};
constexpr milliseconds kAckWait{400};
constexpr milliseconds kLong{5000};
// Only tell a hang from a busy machine, or a sanitizer build on one:
// nothing waits for them to pass.
constexpr milliseconds kGuard{kLong * nbase::kSanitizerSlowdown};
constexpr milliseconds kHangGuard{60000 * nbase::kSanitizerSlowdown};

std::string Sent(const std::string& id) {
  return "{\"msgId\":\"" + id + "\",\"fromId\":7,\"fromType\":1,\"destId\":9,\"content\":\"\",\"messageType\":34}";
}

// One client against one service host, with an owner on the UI loop. Lives
// inside the script; the client goes first, then what it posted is drained.
struct Rig {
  peer::ChatSocketServer peer;
  ReceiveQueue queue;
  wstest::TestOwner owner;
  wstest::FakeResendStore store;
  std::unique_ptr<WebsocketClient> client;

  Rig() {
    peer.SetTokenCheck([](const std::string& token) { return token == kToken; });
    EXPECT_TRUE(peer.Start(0));
  }
  ~Rig() {
    client.reset();
    RunOnUi([] {});
  }

  void MakeClient(const std::string& token = kToken, int port = 0, milliseconds pong_timeout = kLong) {
    WebsocketClient::Options options;
    options.ping_period = ping_period;
    // Only a pong time-out shorter than the tick can expire (each ping
    // restarts it); a burst would hold a short one up.
    options.pong_timeout = pong_timeout;
    options.ack_wait = ack_wait;
    options.stable_link = stable_link;
    options.queue = &queue;
    client = std::make_unique<WebsocketClient>(options);
    owner.Attach(client.get(), owner_timer);
    if (manual_tick) {
      client->SetOwner(owner.Poster(), [this](unsigned, milliseconds, std::function<void()> tick_proc) {
        tick = std::move(tick_proc);
      });
    }
    client->SetMarkResend([this](const std::string& id) { return store.Mark(id); });
    ChatAddress address;
    address.host = "127.0.0.1";
    address.port = port ? port : peer.port();
    address.token = token;
    address.unique_id = kUniqueId;
    client->SetAddress(address);
    RunOnUi([this] { client->InitHandlers(); });
    url = address.Standard();
  }
  // Open on both ends: the client reads the handshake's answer before the
  // server has taken the link in, and a push before that reaches nobody.
  bool ConnectAndWaitOpen() {
    if (!client->Connect(url)) return false;
    return WaitFor([&] { return owner.LastLinkState() == 0 && client->IsOpen() && peer.OpenConnections() > 0; }, kGuard);
  }
  std::string url;
  milliseconds ack_wait = kAckWait;
  bool owner_timer = true;
  milliseconds ping_period = kTick;
  milliseconds stable_link = kLong * 2;
  // The test runs the owner's tick itself (Tick()) instead of a timer.
  bool manual_tick = false;
  std::function<void()> tick;
  void Tick() {
    RunOnUi([this] { tick(); });
  }
};

TEST(WebsocketClient, ConnectsWithTheChatQueryOnceWhileWanted) {
  RunWithUiLoop([] {
    Rig rig;
    rig.MakeClient();
    ASSERT_TRUE(rig.ConnectAndWaitOpen());
    // A connect while one is wanted starts nothing.
    EXPECT_TRUE(rig.client->Connect(rig.url));
    std::this_thread::sleep_for(kTick);
    EXPECT_EQ(rig.peer.AcceptedQueries(),
              (std::vector<std::string>{"token=tok-1&uniqueId=0123456789ABCDEF&device=3&pc=1&clientBizType=1&mapId=0"}));
    EXPECT_EQ(rig.peer.OpenConnections(), 1u);
  });
}

TEST(WebsocketClient, ARefusedAddressIsReportedOncePerEpisode) {
  RunWithUiLoop([] {
    Rig rig;
    rig.MakeClient();
    EXPECT_FALSE(rig.client->Connect("not an address"));
    EXPECT_FALSE(rig.client->Connect("ws://[::1"));
    RunOnUi([] {});
    EXPECT_EQ(rig.owner.ConnectFailed(), 1);
    // The owner's answer, a connect with a good address, opens the link and
    // ends the episode.
    ASSERT_TRUE(rig.ConnectAndWaitOpen());
    rig.client->Close("");
    EXPECT_FALSE(rig.client->Connect("not an address"));
    RunOnUi([] {});
    EXPECT_EQ(rig.owner.ConnectFailed(), 2);
  });
}

TEST(WebsocketClient, TheTraceShowsTheChatAddressWithoutItsToken) {
  connection_test::TraceCapture trace("ws_trace");
  RunWithUiLoop([] {
    Rig rig;
    rig.MakeClient();
    ASSERT_TRUE(rig.ConnectAndWaitOpen());
  });
  const std::string text = trace.Text();
  EXPECT_NE(text.find("WebSocket Connect:ws://127.0.0.1:"), std::string::npos) << text;
  EXPECT_NE(text.find("WebSocket Open"), std::string::npos);
  EXPECT_EQ(text.find(kToken), std::string::npos) << text;
}

// A handshake refused as unauthorised (a token the service no longer takes)
// ends the rounds at once: the owner is told once, and neither the tick nor
// a failed send dials again.
TEST(WebsocketClient, AHandshakeRefusedAsUnauthorisedEndsTheRoundsAndIsToldOnce) {
  const struct {
    const char* name;
    const char* token;
    int refusal;  // 0: the token check refuses (401)
  } cases[] = {
      {"401: a wrong token", "stolen", 0},
      {"403", kToken, 403},
  };
  RunWithUiLoop([&cases] {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      Rig rig;
      if (c.refusal) rig.peer.SetRefuseConnections(true, c.refusal);
      rig.MakeClient(c.token);
      EXPECT_TRUE(rig.client->Connect(rig.url));
      ASSERT_TRUE(WaitFor([&] { return rig.owner.SigninEnded() == 1; }, kGuard));
      EXPECT_FALSE(rig.client->Send(Sent("after-the-end")));
      std::this_thread::sleep_for(kTick * 4);
      EXPECT_EQ(rig.peer.RefusedHandshakes(), 1u);
      EXPECT_TRUE(rig.peer.AcceptedQueries().empty());
      EXPECT_EQ(rig.owner.SigninEnded(), 1);
      const std::vector<int> states = rig.owner.LinkStates();
      EXPECT_EQ(std::count(states.begin(), states.end(), 0), 0);
      EXPECT_FALSE(rig.client->IsOpen());
    }
  });
}

// Other refusals keep their rounds: the connect, its redial at once, then
// one a tick. Only kRefusedRoundsToEnd of them in a row end the rounds and
// are told; a link that opened between them starts the count again.
TEST(WebsocketClient, OtherRefusalsKeepTheirRoundsUntilSeveralInARow) {
  RunWithUiLoop([] {
    Rig rig;
    rig.peer.SetRefuseConnections(true, 503);
    rig.manual_tick = true;
    rig.MakeClient();
    auto refused = [&] { return rig.peer.RefusedHandshakes(); };
    EXPECT_TRUE(rig.client->Connect(rig.url));
    ASSERT_TRUE(WaitFor([&] { return refused() == 2; }, kGuard));

    rig.peer.SetRefuseConnections(false);
    ASSERT_TRUE(WaitFor(
        [&] {
          rig.Tick();
          return rig.client->IsOpen();
        },
        kGuard));
    EXPECT_EQ(rig.owner.SigninEnded(), 0);

    rig.peer.SetRefuseConnections(true, 503);
    rig.peer.DropConnections();
    // A tick while an attempt is under way dials nothing.
    ASSERT_TRUE(WaitFor(
        [&] {
          rig.Tick();
          return rig.owner.SigninEnded() == 1;
        },
        kGuard * 2));
    EXPECT_EQ(refused(), 2 + WebsocketClient::kRefusedRoundsToEnd);
    for (int i = 0; i < 3; ++i) rig.Tick();
    std::this_thread::sleep_for(kTick);
    EXPECT_EQ(refused(), 2 + WebsocketClient::kRefusedRoundsToEnd);
    EXPECT_EQ(rig.owner.SigninEnded(), 1);
  });
}

TEST(WebsocketClient, ABurstReachesTheUiLoopInOrderWithOneNoticeOutstanding) {
  constexpr int kEnvelopes = 10000;
  RunWithUiLoop([] {
    Rig rig;
    rig.MakeClient();
    ASSERT_TRUE(rig.ConnectAndWaitOpen());
    std::vector<std::string> lines;
    for (int i = 0; i < kEnvelopes; ++i) {
      peer::EnvelopeHead head;
      head.from_id = "9";
      head.dest_id = "7";
      lines.push_back(peer::TextEnvelope(head, "第" + std::to_string(i) + "条", "客户", "/a.png"));
    }
    ASSERT_EQ(rig.peer.PushAll(lines), 1);
    EXPECT_TRUE(WaitFor([&] { return rig.owner.TextCount() == static_cast<std::size_t>(kEnvelopes); },
                        milliseconds(30000)));
    const std::vector<std::wstring> texts = rig.owner.Texts();
    ASSERT_EQ(texts.size(), static_cast<std::size_t>(kEnvelopes));
    for (int i = 0; i < kEnvelopes; ++i) ASSERT_EQ(texts[i], nbase::UTF8ToUTF16(lines[i])) << i;
    EXPECT_LE(rig.owner.MaxOutstandingNotices(), 1);
    EXPECT_EQ(rig.queue.Size(), 0u);
  });
}

TEST(WebsocketClient, EndingOneClientLeavesTheNoticesOfAnotherOnTheSameQueue) {
  RunWithUiLoop([] {
    Rig rig;
    wstest::TestOwner first_owner;
    WebsocketClient::Options options;
    options.ping_period = kTick;
    options.queue = &rig.queue;
    auto first = std::make_unique<WebsocketClient>(options);
    first_owner.Attach(first.get());
    RunOnUi([&] { first->InitHandlers(); });
    // The second client takes the queue's notices over.
    rig.MakeClient();
    ASSERT_TRUE(rig.ConnectAndWaitOpen());
    first.reset();
    RunOnUi([] {});

    ASSERT_EQ(rig.peer.Push("after the first client ended"), 1);
    EXPECT_TRUE(WaitFor([&] { return rig.owner.TextCount() == 1; }, kGuard)) << "text waits unannounced";
    EXPECT_EQ(first_owner.TextCount(), 0u);
  });
}

TEST(WebsocketClient, NonTextFramesArriveAsHexText) {
  RunWithUiLoop([] {
    Rig rig;
    rig.MakeClient();
    ASSERT_TRUE(rig.ConnectAndWaitOpen());
    rig.peer.PushBinary(std::string("\x7B\x0A", 2));
    rig.peer.Push(std::string("cut\0here", 8));
    ASSERT_TRUE(WaitFor([&] { return rig.owner.TextCount() == 2; }, kGuard));
    EXPECT_EQ(rig.owner.Texts(), (std::vector<std::wstring>{L"7B 0A ", L"cut"}));
  });
}

TEST(WebsocketClient, OnlyMessagesAcknowledgedLateOrNeverGetTheResendMarkOnce) {
  RunWithUiLoop([] {
    Rig rig;
    rig.peer.SetAckFor("quick", peer::AckMode::kDelayed, milliseconds(50));
    rig.peer.SetAckFor("late", peer::AckMode::kDelayed, kAckWait * 3);
    rig.peer.SetAckFor("lost", peer::AckMode::kDropped);
    rig.MakeClient();
    ASSERT_TRUE(rig.ConnectAndWaitOpen());
    for (const char* id : {"fine", "quick", "late", "lost"}) EXPECT_TRUE(rig.client->Send(Sent(id)));

    ASSERT_TRUE(WaitFor([&] { return rig.owner.Timeouts().size() >= 2; }, kGuard));
    // Let the late acknowledgement arrive; it must change nothing.
    ASSERT_TRUE(WaitFor([&] { return rig.peer.AcksSent() == 3; }, kGuard));
    std::this_thread::sleep_for(kAckWait);
    std::vector<std::string> marks = rig.store.Marks();
    std::vector<std::string> timeouts = rig.owner.Timeouts();
    std::sort(marks.begin(), marks.end());
    std::sort(timeouts.begin(), timeouts.end());
    EXPECT_EQ(marks, (std::vector<std::string>{"late", "lost"}));
    EXPECT_EQ(timeouts, (std::vector<std::string>{"late", "lost"}));
    EXPECT_EQ(rig.client->PendingAcks(), 0u);
  });
}

// What tracked sends told, in the order the network thread told them, and
// what the service had acknowledged at that moment.
class Told {
 public:
  explicit Told(const peer::ChatSocketServer* peer = nullptr) : peer_(peer) {}
  WebsocketClient::FramesTold Callback(std::string name = std::string()) {
    return [this, name](WebsocketClient::FramesOutcome outcome) {
      std::vector<std::string> acknowledged;
      if (peer_) acknowledged = peer_->AcknowledgedIds();
      std::lock_guard<std::mutex> guard(lock_);
      outcomes_.push_back(Outcome{name, std::move(outcome), std::move(acknowledged)});
    };
  }
  struct Outcome {
    std::string name;
    WebsocketClient::FramesOutcome told;
    // The ids the service had acknowledged when it was told.
    std::vector<std::string> service_acknowledged;
  };
  std::vector<Outcome> Outcomes() const {
    std::lock_guard<std::mutex> guard(lock_);
    return outcomes_;
  }
  std::size_t Count() const { return Outcomes().size(); }

 private:
  const peer::ChatSocketServer* peer_;
  mutable std::mutex lock_;
  std::vector<Outcome> outcomes_;
};

// Texts of `count` frames; all but the first `bytes` long, so that a few
// fill the sockets on both ends.
std::vector<std::string> TrackedTexts(const std::string& prefix, int count, std::size_t bytes = 0) {
  std::vector<std::string> texts;
  for (int i = 0; i < count; ++i) {
    std::string text = Sent(prefix + std::to_string(i));
    if (i > 0 && text.size() < bytes) text.insert(text.find("\"content\":\"") + 11, bytes - text.size(), 'x');
    texts.push_back(std::move(text));
  }
  return texts;
}

std::vector<bool> All(std::size_t count, bool value) { return std::vector<bool>(count, value); }

bool Has(const std::vector<std::string>& ids, const std::string& id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// Frames sent together are told once, and only once the service has
// acknowledged every one of them: the service's host holding them, or the
// service reading them, is not its word. They arrive whole and in order,
// each watched for its acknowledgement like any sent text; a group refused
// for want of a link is never told.
TEST(WebsocketClient, TrackedFramesAreToldOnceTheServiceHasAcknowledgedThemAll) {
  RunWithUiLoop([] {
    Rig rig;
    rig.MakeClient();
    Told told(&rig.peer);
    EXPECT_FALSE(rig.client->SendTracked({Sent("before-the-link")}, told.Callback()));
    ASSERT_TRUE(rig.ConnectAndWaitOpen());
    // The service reads them and holds its acknowledgements back.
    rig.peer.SetAckMode(peer::AckMode::kHeld);
    const std::vector<std::string> texts = TrackedTexts("tracked-", 64);
    ASSERT_TRUE(rig.client->TrackedSender()(texts, told.Callback()));
    ASSERT_TRUE(WaitFor([&] { return rig.peer.ReceivedTexts() == texts; }, kHangGuard))
        << "frames lost, changed or out of order";
    EXPECT_EQ(told.Count(), 0u) << "told before the service acknowledged them";

    EXPECT_EQ(rig.peer.ReleaseHeldAcks(), 64);
    ASSERT_TRUE(WaitFor([&] { return told.Count() > 0; }, kHangGuard));
    const Told::Outcome outcome = told.Outcomes().front();
    EXPECT_EQ(outcome.told.acknowledged, All(64, true));
    EXPECT_FALSE(outcome.told.link_ended);
    EXPECT_TRUE(WaitFor([&] { return rig.client->PendingAcks() == 0; }, kHangGuard));
    EXPECT_EQ(told.Count(), 1u) << "told more than once";
  });
}

// A frame whose acknowledgement never comes is given up once the service
// has let the wait pass without acknowledging more of its group, and holds
// no group but its own: the group behind it is told as soon as its own
// acknowledgements are in. A service that reads slowly, acknowledging
// each frame long after the group was sent but never pausing for the
// wait, has its group waited for whole.
TEST(WebsocketClient, AMissingAcknowledgementHoldsOnlyItsOwnGroupAndOnlyForTheWait) {
  RunWithUiLoop([] {
    Rig rig;
    // Longer than the service's pauses between the frames it reads at its
    // pace below.
    rig.ack_wait = milliseconds(1500 * nbase::kSanitizerSlowdown);
    rig.MakeClient();
    ASSERT_TRUE(rig.ConnectAndWaitOpen());
    Told told(&rig.peer);
    rig.peer.SetAckFor("first-3", peer::AckMode::kDropped);
    ASSERT_TRUE(rig.client->SendTracked(TrackedTexts("first-", 8), told.Callback("first")));
    ASSERT_TRUE(rig.client->SendTracked(TrackedTexts("second-", 8), told.Callback("second")));
    ASSERT_TRUE(WaitFor([&] { return told.Count() == 2; }, kHangGuard));
    const std::vector<Told::Outcome> outcomes = told.Outcomes();
    EXPECT_EQ(outcomes[0].name, "second") << "the group behind waited for the missing acknowledgement";
    EXPECT_EQ(outcomes[0].told.acknowledged, All(8, true));
    std::vector<bool> first = All(8, true);
    first[3] = false;
    EXPECT_EQ(outcomes[1].name, "first");
    EXPECT_EQ(outcomes[1].told.acknowledged, first);
    EXPECT_FALSE(outcomes[1].told.link_ended);
    // Told by its group, the frame has no resend mark of a chat record's.
    ASSERT_TRUE(WaitFor([&] { return rig.client->PendingAcks() == 0; }, kHangGuard));
    EXPECT_TRUE(rig.store.Marks().empty());
    EXPECT_TRUE(rig.owner.Timeouts().empty());

    // A hundred frames a second: the group takes twice the wait, a read
    // (a few frames of this size) at a time.
    rig.peer.SetReadPace(100);
    ASSERT_TRUE(rig.client->SendTracked(TrackedTexts("slow-", 300, 2000), told.Callback("slow")));
    ASSERT_TRUE(WaitFor([&] { return told.Count() == 3; }, kHangGuard));
    EXPECT_EQ(told.Outcomes()[2].told.acknowledged, All(300, true)) << "given up while the service worked on it";
  });
}

// Frames whose link ends, or whose client shuts down, before the service
// acknowledged them are told so, once, with what the service had
// acknowledged; a client that is gone sends nothing more. A service that
// reads nothing holds the frames, and also more than the sockets on both
// ends take at once, without their being told.
TEST(WebsocketClient, TrackedFramesAreToldTheirLinkEndedWhenItEndsFirst) {
  struct Case {
    const char* name;
    void (*end)(Rig& rig);
  };
  const Case cases[] = {
      {"the service drops the link", [](Rig& rig) { rig.peer.DropConnections(); }},
      {"the client shuts down", [](Rig& rig) { rig.client->Shutdown(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunWithUiLoop([&c] {
      Rig rig;
      // The link ends first, however slow the build: the wait is not what
      // ends the group here.
      rig.ack_wait = kHangGuard;
      rig.MakeClient();
      ASSERT_TRUE(rig.ConnectAndWaitOpen());
      Told told(&rig.peer);
      // Its first frames handled and acknowledged, then the service stops:
      // the rest are left waiting, more than the sockets take.
      rig.peer.SetReadPace(50);
      const std::vector<std::string> texts = TrackedTexts("cut-", 400, 20000);
      ASSERT_TRUE(rig.client->SendTracked(texts, told.Callback()));
      ASSERT_TRUE(WaitFor([&] { return !rig.peer.ReceivedTexts().empty(); }, kHangGuard));
      rig.peer.SetReadPace(0);
      const std::size_t read = rig.peer.ReceivedTexts().size();
      ASSERT_LT(read, texts.size());
      ASSERT_TRUE(WaitFor([&] { return rig.peer.AcksSent() == read; }, kHangGuard));
      EXPECT_EQ(told.Count(), 0u);
      const WebsocketClient::TrackedSend sender = rig.client->TrackedSender();
      c.end(rig);
      ASSERT_TRUE(WaitFor([&] { return told.Count() > 0; }, kHangGuard));
      const Told::Outcome outcome = told.Outcomes().front();
      EXPECT_TRUE(outcome.told.link_ended);
      ASSERT_EQ(outcome.told.acknowledged.size(), texts.size());
      for (std::size_t i = 0; i < texts.size(); ++i) {
        // Told acknowledged only what the service acknowledged; its own
        // acknowledgements of the first frames may still be on their way.
        if (outcome.told.acknowledged[i]) {
          EXPECT_TRUE(Has(outcome.service_acknowledged, "cut-" + std::to_string(i))) << i;
        }
      }
      EXPECT_FALSE(outcome.told.acknowledged.back());
      rig.client.reset();
      EXPECT_FALSE(sender({Sent("after")}, told.Callback()));
      EXPECT_EQ(told.Count(), 1u);
    });
  }
}

TEST(WebsocketClient, AMessageSentWhileTheLinkIsDownIsMarkedForResending) {
  RunWithUiLoop([] {
    Rig rig;
    rig.MakeClient();
    EXPECT_FALSE(rig.client->Send(Sent("offline")));
    ASSERT_TRUE(WaitFor([&] { return !rig.owner.Timeouts().empty(); }, kGuard));
    EXPECT_EQ(rig.store.Marks(), (std::vector<std::string>{"offline"}));
    EXPECT_EQ(rig.owner.Timeouts(), (std::vector<std::string>{"offline"}));
  });
}

TEST(WebsocketClient, ARestartedServiceIsReconnectedAndPingedAgain) {
  RunWithUiLoop([] {
    Rig rig;
    rig.MakeClient();
    ASSERT_TRUE(rig.ConnectAndWaitOpen());
    ASSERT_TRUE(WaitFor([&] { return rig.peer.PingsSeen() >= 1; }, kGuard));

    ASSERT_TRUE(rig.peer.Restart());
    ASSERT_TRUE(WaitFor([&] { return rig.peer.AcceptedQueries().size() == 2; }, kGuard));
    const std::size_t pings = rig.peer.PingsSeen();
    EXPECT_TRUE(WaitFor([&] { return rig.peer.PingsSeen() > pings; }, kGuard));
    EXPECT_TRUE(WaitFor([&] { return rig.owner.LastLinkState() == 0; }, kGuard));
    const std::vector<int> states = rig.owner.LinkStates();
    EXPECT_NE(std::find(states.begin(), states.end(), 1), states.end());
  });
}

TEST(WebsocketClient, WithoutAnOwnerTimerTheTickRunsAsAUiTask) {
  RunWithUiLoop([] {
    Rig rig;
    rig.owner_timer = false;
    rig.MakeClient();
    ASSERT_TRUE(rig.ConnectAndWaitOpen());
    EXPECT_TRUE(WaitFor([&] { return rig.peer.PingsSeen() >= 2; }, kGuard));
  });
}

TEST(WebsocketClient, AServiceDownAtStartIsReachedOnceItComesUp) {
  RunWithUiLoop([] {
    Rig rig;
    const int port = rig.peer.port();
    rig.peer.Stop();
    rig.MakeClient(kToken, port);
    EXPECT_TRUE(rig.client->Connect(rig.url));
    // Several ticks with nobody listening: more failed rounds than refused
    // ones would end the sign-in, and it goes on.
    std::this_thread::sleep_for(kTick * (WebsocketClient::kRefusedRoundsToEnd + 1));
    EXPECT_FALSE(rig.client->IsOpen());
    EXPECT_EQ(rig.owner.ConnectFailed(), 0);
    EXPECT_EQ(rig.owner.SigninEnded(), 0);

    ASSERT_TRUE(rig.peer.Start(port));
    EXPECT_TRUE(WaitFor([&] { return rig.owner.LastLinkState() == 0 && rig.client->IsOpen(); }, kGuard));
    EXPECT_EQ(rig.peer.AcceptedQueries().size(), 1u);
  });
}

TEST(WebsocketClient, TheOwnersCloseStaysClosedButADroppedLinkComesBack) {
  RunWithUiLoop([] {
    Rig rig;
    rig.MakeClient();
    ASSERT_TRUE(rig.ConnectAndWaitOpen());
    EXPECT_TRUE(rig.client->Close(""));
    ASSERT_TRUE(WaitFor([&] { return rig.peer.OpenConnections() == 0; }, kGuard));
    std::this_thread::sleep_for(kTick * 3);
    EXPECT_EQ(rig.peer.AcceptedQueries().size(), 1u);
    EXPECT_EQ(rig.owner.LastLinkState(), 1);

    ASSERT_TRUE(rig.ConnectAndWaitOpen());
    rig.peer.DropConnections();
    EXPECT_TRUE(WaitFor([&] { return rig.peer.AcceptedQueries().size() == 3; }, kGuard));
    EXPECT_TRUE(WaitFor([&] { return rig.client->IsOpen(); }, kGuard));
  });
}

// A redial replaces the link it finds. A close can miss a link that is
// still opening and opens just before the redial; that link must not stay
// open beside the new one.
TEST(WebsocketClient, ARedialClosesTheLinkItReplaces) {
  RunWithUiLoop([] {
    Rig rig;
    rig.MakeClient();
    ASSERT_TRUE(rig.ConnectAndWaitOpen());
    EXPECT_TRUE(rig.client->Redial(rig.url));
    ASSERT_TRUE(WaitFor([&] { return rig.peer.AcceptedQueries().size() == 2; }, kGuard));
    EXPECT_TRUE(WaitFor([&] { return rig.client->IsOpen() && rig.peer.OpenConnections() == 1; }, kGuard))
        << "open links: " << rig.peer.OpenConnections();
  });
}

TEST(WebsocketClient, ALinkClosedRightAfterItOpensIsRedialledOnceThenOnlyByTheTick) {
  // A service that turns every link away after its handshake (the account
  // signed in elsewhere) once drew well over a thousand handshakes a second.
  RunWithUiLoop([] {
    Rig rig;
    rig.peer.SetCloseOnOpen(true);
    rig.ping_period = milliseconds(1000);
    rig.MakeClient();
    EXPECT_TRUE(rig.client->Connect(rig.url));
    std::this_thread::sleep_for(milliseconds(5000));
    const std::size_t handshakes = rig.peer.AcceptedQueries().size();
    // The first connect, one redial at once, then about one a tick.
    EXPECT_LE(handshakes, 9u);
    EXPECT_GE(handshakes, 3u) << "the tick keeps trying";
  });
}

TEST(WebsocketClient, OnlyALinkThatStayedUpEndsTheFailureEpisode) {
  RunWithUiLoop([] {
    Rig rig;
    rig.peer.SetCloseOnOpen(true);
    rig.manual_tick = true;
    rig.stable_link = milliseconds(300);
    rig.MakeClient();
    auto handshakes = [&] { return rig.peer.AcceptedQueries().size(); };
    // Turned away twice: the connect and its one redial; no tick, no more.
    EXPECT_TRUE(rig.client->Connect(rig.url));
    ASSERT_TRUE(WaitFor([&] { return handshakes() == 2; }, kGuard));
    std::this_thread::sleep_for(rig.stable_link * 2);
    EXPECT_EQ(handshakes(), 2u);

    // The tick dials again, and this link stays.
    rig.peer.SetCloseOnOpen(false);
    rig.Tick();
    ASSERT_TRUE(WaitFor([&] { return rig.client->IsOpen(); }, kGuard));
    EXPECT_EQ(handshakes(), 3u);
    std::this_thread::sleep_for(rig.stable_link * 2);

    // Closed after staying up: redialled at once, without a tick.
    rig.peer.CloseConnections();
    EXPECT_TRUE(WaitFor([&] { return handshakes() == 4; }, kGuard));
    EXPECT_TRUE(WaitFor([&] { return rig.client->IsOpen(); }, kGuard));
  });
}

TEST(WebsocketClient, AMissingPongStartsAReconnect) {
  RunWithUiLoop([] {
    Rig rig;
    rig.peer.SetAnswerPings(false);
    rig.MakeClient(kToken, 0, milliseconds(100));
    ASSERT_TRUE(rig.ConnectAndWaitOpen());
    EXPECT_TRUE(WaitFor([&] { return rig.peer.AcceptedQueries().size() >= 2; }, kGuard));
  });
}

TEST(WebsocketClient, QuittingWithAHundredWatchesPendingMarksNothingAfterwards) {
  RunWithUiLoop([] {
    Rig rig;
    rig.peer.SetAckMode(peer::AckMode::kDropped);
    rig.MakeClient();
    ASSERT_TRUE(rig.ConnectAndWaitOpen());
    for (int i = 0; i < 100; ++i) rig.client->Send(Sent("pending-" + std::to_string(i)));
    ASSERT_TRUE(WaitFor([&] { return rig.peer.ReceivedTexts().size() == 100; }, kGuard));

    // The exit order: the client goes, then the user database closes.
    // Watches that ran out before the reset (a slow machine) may have
    // marked; nothing may follow it.
    rig.client.reset();
    const std::vector<std::string> marks_at_exit = rig.store.Marks();
    rig.store.Close();
    RunOnUi([] {});
    const std::size_t timeouts_at_exit = rig.owner.Timeouts().size();
    std::this_thread::sleep_for(kAckWait * 2);
    EXPECT_EQ(rig.store.MarksAfterClose(), 0);
    EXPECT_EQ(rig.store.Marks(), marks_at_exit);
    RunOnUi([] {});
    EXPECT_EQ(rig.owner.Timeouts().size(), timeouts_at_exit);
  });
}

TEST(WebsocketClient, TheResendMarkReachesTheUserDatabaseAndStopsBeforeItCloses) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("ws_db_" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  RunWithUiLoop([&] {
    Rig rig;
    rig.peer.SetAckMode(peer::AckMode::kDropped);
    auto db = std::make_unique<UserDateDB>(folder / "user.db", "test-key");
    ASSERT_TRUE(db->Open());
    RecordRow row;
    row.MsgId = "stored";
    row.fromId = "7";
    row.destId = "9";
    row.content = "hello";
    row.isSend = true;
    ASSERT_TRUE(db->InsertRecord(row));

    rig.MakeClient();
    UserDateDB* raw_db = db.get();
    rig.client->SetMarkResend([raw_db](const std::string& id) { return raw_db->UpdateIsResend(id, true); });
    ASSERT_TRUE(rig.ConnectAndWaitOpen());
    rig.client->Send(Sent("stored"));
    ASSERT_TRUE(WaitFor([&] { return rig.owner.Timeouts().size() == 1; }, kGuard));
    RecordRow read;
    ASSERT_TRUE(db->SelectRecordByMsgId(L"stored", read));
    EXPECT_TRUE(read.isResend);

    // The exit: a hundred watches pending, the client goes, then the
    // database is closed and destroyed while their time runs out.
    for (int i = 0; i < 100; ++i) rig.client->Send(Sent("exit-" + std::to_string(i)));
    rig.client.reset();
    db->Close();
    db.reset();
    std::this_thread::sleep_for(kAckWait * 2);
  });
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace ui
