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
    options.ack_wait = kAckWait;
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
    return WaitFor([&] { return owner.LastLinkState() == 0 && client->IsOpen() && peer.OpenConnections() > 0; }, kLong);
  }
  std::string url;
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
      ASSERT_TRUE(WaitFor([&] { return rig.owner.SigninEnded() == 1; }, kLong));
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
    ASSERT_TRUE(WaitFor([&] { return refused() == 2; }, kLong));

    rig.peer.SetRefuseConnections(false);
    ASSERT_TRUE(WaitFor(
        [&] {
          rig.Tick();
          return rig.client->IsOpen();
        },
        kLong));
    EXPECT_EQ(rig.owner.SigninEnded(), 0);

    rig.peer.SetRefuseConnections(true, 503);
    rig.peer.DropConnections();
    // A tick while an attempt is under way dials nothing.
    ASSERT_TRUE(WaitFor(
        [&] {
          rig.Tick();
          return rig.owner.SigninEnded() == 1;
        },
        kLong * 2));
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
    EXPECT_TRUE(WaitFor([&] { return rig.owner.TextCount() == 1; }, kLong)) << "text waits unannounced";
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
    ASSERT_TRUE(WaitFor([&] { return rig.owner.TextCount() == 2; }, kLong));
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

    ASSERT_TRUE(WaitFor([&] { return rig.owner.Timeouts().size() >= 2; }, kLong));
    // Let the late acknowledgement arrive; it must change nothing.
    ASSERT_TRUE(WaitFor([&] { return rig.peer.AcksSent() == 3; }, kLong));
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

// What a tracked send told, as the network thread told it.
class Told {
 public:
  WebsocketClient::FramesTold Callback() {
    return [this](bool left) {
      std::lock_guard<std::mutex> guard(lock_);
      outcomes_.push_back(left);
    };
  }
  std::vector<bool> Outcomes() const {
    std::lock_guard<std::mutex> guard(lock_);
    return outcomes_;
  }

 private:
  mutable std::mutex lock_;
  std::vector<bool> outcomes_;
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

// Frames sent together are told once, once the service has every one:
// they arrive whole and in order, each watched for its acknowledgement
// like any sent text; a group refused for want of a link is never told.
TEST(WebsocketClient, TrackedFramesAreToldLeftOnceTheServiceHasThemAll) {
  RunWithUiLoop([] {
    Rig rig;
    rig.MakeClient();
    Told told;
    EXPECT_FALSE(rig.client->SendTracked({Sent("before-the-link")}, told.Callback()));
    ASSERT_TRUE(rig.ConnectAndWaitOpen());
    const std::vector<std::string> texts = TrackedTexts("tracked-", 64);
    ASSERT_TRUE(rig.client->TrackedSender()(texts, told.Callback()));
    ASSERT_TRUE(WaitFor([&] { return !told.Outcomes().empty(); }, kLong));
    EXPECT_EQ(told.Outcomes(), std::vector<bool>{true});
    // The service's host has them; the service reads them a moment later.
    EXPECT_TRUE(WaitFor([&] { return rig.peer.ReceivedTexts() == texts; }, kLong))
        << "frames lost, changed or out of order";
    EXPECT_TRUE(WaitFor([&] { return rig.client->PendingAcks() == 0; }, kLong));
    EXPECT_EQ(told.Outcomes(), std::vector<bool>{true}) << "told more than once";
  });
}

// A service that reads nothing: the frames cannot leave, and are not told
// left while its socket holds them back; once it reads they leave, and are
// told left only once its host has every one of them, also when there are
// more than the sockets on both ends take at once.
TEST(WebsocketClient, TrackedFramesAreNotToldLeftBeforeTheServicesHostHasThemAll) {
  RunWithUiLoop([] {
    Rig rig;
    rig.peer.SetReadPace(0);
    rig.MakeClient();
    ASSERT_TRUE(rig.ConnectAndWaitOpen());
    const std::vector<std::string> texts = TrackedTexts("held-", 400, 20000);
    std::size_t bytes = 0;
    for (const std::string& text : texts) bytes += text.size();
    // What the service had read and what waited in its socket when they
    // were told: its host had them all, but for the part of a frame read.
    std::mutex lock;
    std::vector<bool> told;
    std::size_t service_had = 0;
    ASSERT_TRUE(rig.client->SendTracked(texts, [&](bool left) {
      // In this order: what is read meanwhile counts twice, never not at all.
      const std::size_t waiting = rig.peer.BytesWaiting();
      std::size_t read = 0;
      for (const std::string& text : rig.peer.ReceivedTexts()) read += text.size();
      std::lock_guard<std::mutex> guard(lock);
      told.push_back(left);
      service_had = read + waiting;
    }));
    auto outcomes = [&] {
      std::lock_guard<std::mutex> guard(lock);
      return told;
    };
    // Its first read is over: the frames are on their way and stay there.
    ASSERT_TRUE(WaitFor([&] { return !rig.peer.ReceivedTexts().empty(); }, kLong));
    EXPECT_TRUE(outcomes().empty());
    EXPECT_LT(rig.peer.ReceivedTexts().size(), texts.size());

    rig.peer.SetReadPace(peer::ChatSocketServer::kFullSpeed);
    ASSERT_TRUE(WaitFor([&] { return !outcomes().empty(); }, kLong));
    EXPECT_EQ(outcomes(), std::vector<bool>{true});
    {
      std::lock_guard<std::mutex> guard(lock);
      // Neither read nor waiting: a read whose handler has not run yet (16
      // kB at most) and a frame read in part.
      EXPECT_GE(service_had + 40000, bytes) << "told left while frames were still on this host";
    }
    EXPECT_TRUE(WaitFor([&] { return rig.peer.ReceivedTexts() == texts; }, kLong));
  });
}

// Frames that have not left when their link ends, or when the client shuts
// down, are told lost, once; a client that is gone sends nothing more.
TEST(WebsocketClient, TrackedFramesAreToldLostWhenTheirLinkEndsFirst) {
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
      rig.peer.SetReadPace(0);
      rig.MakeClient();
      ASSERT_TRUE(rig.ConnectAndWaitOpen());
      Told told;
      ASSERT_TRUE(rig.client->SendTracked(TrackedTexts("cut-", 100, 20000), told.Callback()));
      ASSERT_TRUE(WaitFor([&] { return !rig.peer.ReceivedTexts().empty(); }, kLong));
      const WebsocketClient::TrackedSend sender = rig.client->TrackedSender();
      c.end(rig);
      ASSERT_TRUE(WaitFor([&] { return !told.Outcomes().empty(); }, kLong));
      EXPECT_EQ(told.Outcomes(), std::vector<bool>{false});
      rig.client.reset();
      EXPECT_FALSE(sender({Sent("after")}, told.Callback()));
      EXPECT_EQ(told.Outcomes(), std::vector<bool>{false});
    });
  }
}

TEST(WebsocketClient, AMessageSentWhileTheLinkIsDownIsMarkedForResending) {
  RunWithUiLoop([] {
    Rig rig;
    rig.MakeClient();
    EXPECT_FALSE(rig.client->Send(Sent("offline")));
    ASSERT_TRUE(WaitFor([&] { return !rig.owner.Timeouts().empty(); }, kLong));
    EXPECT_EQ(rig.store.Marks(), (std::vector<std::string>{"offline"}));
    EXPECT_EQ(rig.owner.Timeouts(), (std::vector<std::string>{"offline"}));
  });
}

TEST(WebsocketClient, ARestartedServiceIsReconnectedAndPingedAgain) {
  RunWithUiLoop([] {
    Rig rig;
    rig.MakeClient();
    ASSERT_TRUE(rig.ConnectAndWaitOpen());
    ASSERT_TRUE(WaitFor([&] { return rig.peer.PingsSeen() >= 1; }, kLong));

    ASSERT_TRUE(rig.peer.Restart());
    ASSERT_TRUE(WaitFor([&] { return rig.peer.AcceptedQueries().size() == 2; }, kLong));
    const std::size_t pings = rig.peer.PingsSeen();
    EXPECT_TRUE(WaitFor([&] { return rig.peer.PingsSeen() > pings; }, kLong));
    EXPECT_TRUE(WaitFor([&] { return rig.owner.LastLinkState() == 0; }, kLong));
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
    EXPECT_TRUE(WaitFor([&] { return rig.peer.PingsSeen() >= 2; }, kLong));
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
    EXPECT_TRUE(WaitFor([&] { return rig.owner.LastLinkState() == 0 && rig.client->IsOpen(); }, kLong));
    EXPECT_EQ(rig.peer.AcceptedQueries().size(), 1u);
  });
}

TEST(WebsocketClient, TheOwnersCloseStaysClosedButADroppedLinkComesBack) {
  RunWithUiLoop([] {
    Rig rig;
    rig.MakeClient();
    ASSERT_TRUE(rig.ConnectAndWaitOpen());
    EXPECT_TRUE(rig.client->Close(""));
    ASSERT_TRUE(WaitFor([&] { return rig.peer.OpenConnections() == 0; }, kLong));
    std::this_thread::sleep_for(kTick * 3);
    EXPECT_EQ(rig.peer.AcceptedQueries().size(), 1u);
    EXPECT_EQ(rig.owner.LastLinkState(), 1);

    ASSERT_TRUE(rig.ConnectAndWaitOpen());
    rig.peer.DropConnections();
    EXPECT_TRUE(WaitFor([&] { return rig.peer.AcceptedQueries().size() == 3; }, kLong));
    EXPECT_TRUE(WaitFor([&] { return rig.client->IsOpen(); }, kLong));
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
    ASSERT_TRUE(WaitFor([&] { return rig.peer.AcceptedQueries().size() == 2; }, kLong));
    EXPECT_TRUE(WaitFor([&] { return rig.client->IsOpen() && rig.peer.OpenConnections() == 1; }, kLong))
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
    ASSERT_TRUE(WaitFor([&] { return handshakes() == 2; }, kLong));
    std::this_thread::sleep_for(rig.stable_link * 2);
    EXPECT_EQ(handshakes(), 2u);

    // The tick dials again, and this link stays.
    rig.peer.SetCloseOnOpen(false);
    rig.Tick();
    ASSERT_TRUE(WaitFor([&] { return rig.client->IsOpen(); }, kLong));
    EXPECT_EQ(handshakes(), 3u);
    std::this_thread::sleep_for(rig.stable_link * 2);

    // Closed after staying up: redialled at once, without a tick.
    rig.peer.CloseConnections();
    EXPECT_TRUE(WaitFor([&] { return handshakes() == 4; }, kLong));
    EXPECT_TRUE(WaitFor([&] { return rig.client->IsOpen(); }, kLong));
  });
}

TEST(WebsocketClient, AMissingPongStartsAReconnect) {
  RunWithUiLoop([] {
    Rig rig;
    rig.peer.SetAnswerPings(false);
    rig.MakeClient(kToken, 0, milliseconds(100));
    ASSERT_TRUE(rig.ConnectAndWaitOpen());
    EXPECT_TRUE(WaitFor([&] { return rig.peer.AcceptedQueries().size() >= 2; }, kLong));
  });
}

TEST(WebsocketClient, QuittingWithAHundredWatchesPendingMarksNothingAfterwards) {
  RunWithUiLoop([] {
    Rig rig;
    rig.peer.SetAckMode(peer::AckMode::kDropped);
    rig.MakeClient();
    ASSERT_TRUE(rig.ConnectAndWaitOpen());
    for (int i = 0; i < 100; ++i) rig.client->Send(Sent("pending-" + std::to_string(i)));
    ASSERT_TRUE(WaitFor([&] { return rig.peer.ReceivedTexts().size() == 100; }, kLong));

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
    ASSERT_TRUE(WaitFor([&] { return rig.owner.Timeouts().size() == 1; }, kLong));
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
