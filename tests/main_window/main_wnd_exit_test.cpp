// Exit and reconnection of the main window: the quit command writes the
// window settings and reports the agent offline, a refused chat link is
// dialled again in the mobile form once per notice, no acknowledgement
// watch outlives the exit into the closed user database, no transfer on
// the window's roads holds the exit, and no message is left read without
// its read receipt.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "connection/websocket_client.h"
#include "connection/window_messages.h"
#include "core/app_context.h"
#include "core/config_ini.h"
#include "core/path_util.h"
#include "core/service_settings.h"
#include "core/sqlite_db.h"
#include "core/user_date_db.h"
#include "framework/base/string_util.h"
#include "framework/ui/headless_host.h"
#include "main_window/main_wnd_test_util.h"
#include "main_window/pipeline_test_util.h"
#include "peer/peer_chat_socket.h"
#include "platform/ini_file.h"
#include "tools/tools_road.h"

namespace {

using main_wnd_test::MainWndTest;
using std::chrono::milliseconds;
namespace fs = std::filesystem;

std::wstring ConfigValue(const wchar_t* key) {
  return platform::GetPrivateProfileString(L"config", key, L"<none>", GetConfigIniPath());
}

TEST_F(MainWndTest, QuitWritesTheWindowSettingsAndReportsTheAgentOffline) {
  struct Case {
    const char* name;
    bool maximised;
    const wchar_t* is_max;
  };
  const Case cases[] = {{"normal", false, L"0"}, {"maximised", true, L"1"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::WritePrivateProfileString(L"config", L"WndSize", L"", GetConfigIniPath());
    ui::MainWnd* wnd = SignIn();
    ASSERT_NE(wnd, nullptr);
    ASSERT_TRUE(WaitForChatLinks(1));
    EXPECT_EQ(peer_.state().AgentByLogin("kefu01")->status, "1");
    wnd->Resize(1280, 860, false, false);
    if (c.maximised) wnd->Maximize();
    ASSERT_EQ(wnd->IsZoomed(), c.maximised);

    ASSERT_TRUE(driver_->Click(L"quit_login"));
    driver_.reset();
    ui::TestDriver::Pump();

    EXPECT_EQ(main_wnd_test::CountWindows(L"MainWnd"), 0);
    EXPECT_EQ(AppContext::Instance().mainWnd, nullptr);
    EXPECT_EQ(AppContext::Instance().userDateDB, nullptr);
    EXPECT_EQ(peer_.state().AgentByLogin("kefu01")->status, "2");
    EXPECT_EQ(ConfigValue(L"user_name"), L"kefu01");
    EXPECT_EQ(ConfigValue(L"RechEditSize"), L"240");
    // The restored size, also when maximised.
    EXPECT_EQ(ConfigValue(L"WndSize"), L"1280,860");
    EXPECT_EQ(ConfigValue(L"IsMaxWnd"), c.is_max);
    EXPECT_EQ(ConfigValue(L"pass_ward"), L"<none>");
    EXPECT_TRUE(peer_.chat_socket().WaitUntil([this] { return peer_.chat_socket().OpenConnections() == 0; },
                                              milliseconds(3000)));
    peer_.chat_socket().Restart();
  }
}

// The service never acknowledges; the exit comes while the watches wait.
// The window is not pumped after the exit, so the chat client would live
// on past its watches' time-out if the exit left it running.
TEST_F(MainWndTest, ExitEndsPendingAcknowledgementWatchesBeforeTheDatabaseCloses) {
  ui::MainWnd* wnd = SignIn();
  ASSERT_NE(wnd, nullptr);
  ui::WebsocketClient* chat = wnd->GetChatClient();
  ASSERT_TRUE(ui::TestDriver::RunUntil([chat] { return chat->IsOpen(); }));
  peer_.chat_socket().SetAckMode(peer::AckMode::kDropped);
  std::atomic<int> marks{0};
  chat->SetMarkResend([&marks](const std::string&) {
    ++marks;
    return true;
  });
  for (int i = 0; i < 100; ++i) {
    ASSERT_TRUE(chat->Send("{\"msgId\":\"pending-" + std::to_string(i) + "\",\"messageType\":34}"));
  }
  // Each is watched as it leaves, on the network thread.
  ASSERT_TRUE(ui::TestDriver::RunUntil([chat] { return chat->PendingAcks() == 100u; }));

  EXPECT_EQ(wnd->SendMessage(ui::WM_EXIT_APP), 0);
  EXPECT_EQ(AppContext::Instance().userDateDB, nullptr);
  // Past the watches' five seconds.
  std::this_thread::sleep_for(milliseconds(5600));
  EXPECT_EQ(marks.load(), 0);
  ui::TestDriver::Pump();
  EXPECT_EQ(main_wnd_test::CountWindows(L"MainWnd"), 0);
}

// How many times the service heard the agent go offline.
std::size_t OfflineReports(peer::PeerHost& peer) {
  std::size_t reports = 0;
  for (const peer::SeenRequest& seen : peer.state().Requests()) {
    reports += seen.path == "/lumora/mall/kefu/setUserStatus" && seen.FormValue("status") == "2";
  }
  return reports;
}

// The quit command and the end of the desktop session each leave in order,
// and the service hears of it once.
TEST_F(MainWndTest, EveryWayOutReportsTheAgentOfflineOnce) {
  struct Case {
    const char* name;
    UINT message;
    WPARAM wparam;
  };
  const Case cases[] = {{"quit command", ui::WM_EXIT_APP, 0}, {"end of the desktop session", WM_ENDSESSION, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    peer_.state().ClearRequests();
    ui::MainWnd* wnd = SignIn();
    ASSERT_NE(wnd, nullptr);
    ASSERT_TRUE(ui::TestDriver::RunUntil([wnd] { return wnd->GetChatClient()->IsOpen(); }));
    EXPECT_EQ(OfflineReports(peer_), 0u);

    EXPECT_EQ(wnd->SendMessage(c.message, c.wparam, 0), 0);
    driver_.reset();
    ui::TestDriver::Pump();
    EXPECT_EQ(main_wnd_test::CountWindows(L"MainWnd"), 0);
    EXPECT_EQ(OfflineReports(peer_), 1u);
    EXPECT_EQ(peer_.state().AgentByLogin("kefu01")->status, "2");
    for (ui::Window* w : ui::GetAllWindows()) w->Destroy();
    ui::TestDriver::Pump();
  }
}

// The updater replaces the client's files and ends what still runs: the
// client must have left in order before it starts.
TEST_F(MainWndTest, TheUpdateButtonExitsInOrderThenStartsTheUpdater) {
  // A stand-in updater that keeps the settings file as it found it.
  const std::filesystem::path updater = GetExeDir() / "Update";
  const std::filesystem::path seen = GetExeDir() / "config_seen_by_updater.ini";
  std::filesystem::create_directories(GetExeDir());
  std::ofstream(updater) << "#!/bin/sh\ncp '" << GetConfigIniPath().string() << "' '" << seen.string() << "'\n";
  std::filesystem::permissions(updater, std::filesystem::perms::owner_all);
  platform::WritePrivateProfileString(L"config", L"WndSize", L"", GetConfigIniPath());
  peer::PeerVersion version;
  version.code = "2";
  peer_.state().SetVersion(version);

  ui::MainWnd* wnd = SignIn();
  ASSERT_NE(wnd, nullptr);
  ASSERT_TRUE(WaitForChatLinks(1));
  ui::Window* prompt = nullptr;
  ASSERT_TRUE(ui::TestDriver::RunUntil([&] {
    for (ui::Window* w : ui::GetAllWindows()) {
      auto* impl = dynamic_cast<ui::WindowImplBase*>(w);
      if (impl && impl->GetWindowClassName() == L"CUpdataTipWndUI") prompt = w;
    }
    return prompt != nullptr;
  }));
  const HWND main_window = wnd->GetHWND();
  ASSERT_TRUE(ui::TestDriver(prompt).Click(L"updata"));
  driver_.reset();
  ui::TestDriver::Pump();

  EXPECT_FALSE(ui::IsWindow(main_window));
  EXPECT_EQ(main_wnd_test::CountWindows(L"MainWnd"), 0);
  EXPECT_EQ(main_wnd_test::CountWindows(L"CUpdataTipWndUI"), 0);
  EXPECT_EQ(AppContext::Instance().userDateDB, nullptr);
  EXPECT_EQ(peer_.state().AgentByLogin("kefu01")->status, "2");
  ASSERT_TRUE(ui::TestDriver::RunUntil([&] { return std::filesystem::exists(seen); }))
      << "the updater started";
  std::ifstream in(seen);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("WndSize=1220,830"), std::string::npos) << "the settings were written before:\n"
                                                                    << text.str();
  wnd_ = nullptr;
}

TEST_F(MainWndTest, EveryConnectFailedNoticeRedialsOnceInTheMobileForm) {
  ui::MainWnd* wnd = SignIn();
  ASSERT_NE(wnd, nullptr);
  ASSERT_TRUE(WaitForChatLinks(1));
  ASSERT_TRUE(ui::TestDriver::RunUntil([wnd] { return wnd->GetChatClient()->IsOpen(); }));
  wnd->PostMessage(ui::WM_WS_CONNECT_FAILED);
  ASSERT_TRUE(WaitForChatLinks(2));
  wnd->PostMessage(ui::WM_WS_CONNECT_FAILED);
  ASSERT_TRUE(WaitForChatLinks(3));
  ui::TestDriver::RunUntil([] { return false; }, milliseconds(300));

  const std::vector<std::string> queries = peer_.chat_socket().AcceptedQueries();
  ASSERT_EQ(queries.size(), 3u);
  auto agent = peer_.state().AgentByLogin("kefu01");
  ASSERT_TRUE(agent.has_value());
  EXPECT_EQ(queries[0], "token=" + agent->token + "&uniqueId=0123456789ABCDEF&device=3&pc=1&clientBizType=1&mapId=0");
  for (int round : {1, 2}) {
    SCOPED_TRACE(round);
    EXPECT_EQ(queries[round], "token=" + agent->token + "&uniqueId=0123456789ABCDEF&device=3&pc=1&mobile=&mapId=0");
  }
  // Each round closed the link before it: one stays open. A closing
  // handshake on a loaded machine can take a few seconds.
  EXPECT_TRUE(peer_.chat_socket().WaitUntil([this] { return peer_.chat_socket().OpenConnections() == 1; },
                                            main_wnd_test::kHangGuard))
      << "open links: " << peer_.chat_socket().OpenConnections();
}

// The redial belongs to the failure it answers: when the service turns it
// away the client waits for its tick instead of dialling again at once.
TEST_F(MainWndTest, ARedialTheServiceTurnsAwayIsNotRepeatedAtOnce) {
  ui::MainWnd* wnd = SignIn();
  ASSERT_NE(wnd, nullptr);
  ASSERT_TRUE(ui::TestDriver::RunUntil([wnd] { return wnd->GetChatClient()->IsOpen(); }));
  peer_.chat_socket().SetRefuseConnections(true);
  wnd->PostMessage(ui::WM_WS_CONNECT_FAILED);
  ASSERT_TRUE(ui::TestDriver::RunUntil([this] { return peer_.chat_socket().RefusedHandshakes() >= 1; }));
  ui::TestDriver::RunUntil([] { return false; }, milliseconds(500));
  EXPECT_EQ(peer_.chat_socket().RefusedHandshakes(), 1u);
  EXPECT_FALSE(wnd->GetChatClient()->IsOpen());
}

// The sign-in the service no longer takes: told once, in a message box over
// the main window; the presence and the indicator say the link is gone.
class MainWndSignInEndedTest : public MainWndTest {
 protected:
  static constexpr const wchar_t* kEndedText = L"登录已失效，收不到客户消息，请退出后重新登录。";

  void SetUp() override {
    MainWndTest::SetUp();
    wnd_ = SignIn();
    ASSERT_NE(wnd_, nullptr);
    ASSERT_TRUE(ui::TestDriver::RunUntil([this] { return wnd_->GetChatClient()->IsOpen(); }));
    ASSERT_TRUE(ui::TestDriver::RunUntil([this] { return !driver_->Visible(L"web_loding"); }));
    ASSERT_EQ(driver_->Text(L"btn_on_line"), L"在线");
    boxes_before_ = ui::GetHeadlessPlatform()->GetMessageBoxCalls().size();
  }
  // The boxes of this test (the platform keeps those of the program's run).
  int EndedBoxes() const {
    const auto& calls = ui::GetHeadlessPlatform()->GetMessageBoxCalls();
    return static_cast<int>(std::count_if(calls.begin() + boxes_before_, calls.end(),
                                          [](const auto& call) { return call.text == kEndedText; }));
  }
  // What the window shows once the sign-in has ended, and that nothing
  // dials again: not the tick, not a second notice.
  void ExpectEnded(std::size_t refused) {
    const auto& calls = ui::GetHeadlessPlatform()->GetMessageBoxCalls();
    auto box = std::find_if(calls.begin() + boxes_before_, calls.end(),
                            [](const auto& call) { return call.text == kEndedText; });
    ASSERT_NE(box, calls.end());
    EXPECT_EQ(box->owner, wnd_->GetHWND());
    EXPECT_EQ(box->caption, L"提示");
    EXPECT_EQ(driver_->Text(L"btn_on_line"), L"离线");
    EXPECT_NE(driver_->Find(L"btn_on_line")->GetBkImage().find(L"online\\on_offline.png"), std::wstring::npos);
    EXPECT_TRUE(driver_->Visible(L"web_loding"));
    EXPECT_EQ(driver_->Text(L"web_loding"), kEndedText);

    for (int i = 0; i < 3; ++i) wnd_->SendMessage(WM_TIMER, ui::WebsocketClient::kPingTimerId);
    wnd_->PostMessage(ui::WM_WS_SIGNIN_ENDED);
    ui::TestDriver::RunUntil([] { return false; }, milliseconds(500));
    EXPECT_EQ(peer_.chat_socket().RefusedHandshakes(), refused);
    EXPECT_EQ(peer_.chat_socket().AcceptedQueries().size(), 1u);
    EXPECT_EQ(EndedBoxes(), 1);
    EXPECT_EQ(driver_->Text(L"btn_on_line"), L"离线");
  }

  std::size_t boxes_before_ = 0;
};

// The service restarted and forgot the agent's token: the redial of the
// dropped link is refused as unauthorised.
TEST_F(MainWndSignInEndedTest, AHandshakeRefusedAsUnauthorisedEndsTheRoundsAndTellsTheAgentOnce) {
  peer_.state().RenewTokens();
  peer_.chat_socket().DropConnections();
  ASSERT_TRUE(ui::TestDriver::RunUntil([this] { return EndedBoxes() == 1; }));
  ExpectEnded(1);
}

// Refused with another status, the link is dialled again round after round
// (here the window's tick, run at once) until that many refusals in a row.
TEST_F(MainWndSignInEndedTest, RefusalsRoundAfterRoundEndTheSignInAfterSeveralInARow) {
  peer_.chat_socket().SetRefuseConnections(true, 400);
  peer_.chat_socket().DropConnections();
  ASSERT_TRUE(ui::TestDriver::RunUntil([this] { return peer_.chat_socket().RefusedHandshakes() >= 1; }));
  EXPECT_EQ(driver_->Text(L"btn_on_line"), L"离线") << "not 在线 while the link is down";
  EXPECT_EQ(driver_->Text(L"web_loding"), L"连接中…");
  // A tick while an attempt is under way dials nothing.
  ASSERT_TRUE(ui::TestDriver::RunUntil(
      [this] {
        wnd_->SendMessage(WM_TIMER, ui::WebsocketClient::kPingTimerId);
        return EndedBoxes() == 1;
      },
      main_wnd_test::kHangGuard));
  ExpectEnded(ui::WebsocketClient::kRefusedRoundsToEnd);
}

// A transfer the service keeps going a byte at a time, so no stall limit
// of the client ends it, on one road of the window; and what sets it off.
class MainWndExitRoadsTest;
struct HeldRoad {
  const char* name;
  const char* path;  // where the service trickles
  bool media;        // on the media server, not the REST port
  void (*start)(MainWndExitRoadsTest& test);
  // The agent tools' roads outlive the window; the client's end stops them.
  bool tools_road = false;
};

void PrintTo(const HeldRoad& road, std::ostream* out) { *out << road.name; }

class MainWndExitRoadsTest : public pipeline_test::PipelineTest, public ::testing::WithParamInterface<HeldRoad> {
 public:
  // Pushed without waiting for the window to settle: it will not while the
  // transfer lasts.
  void PushNow(const std::string& text) { ASSERT_EQ(peer_.chat_socket().PushAll({text}), 1); }
  std::string PublishHeld(const std::string& address) { return Publish(address, std::string(100, 'x')); }
  using pipeline_test::PipelineTest::From;
  using pipeline_test::PipelineTest::Open;
  fs::path ScratchFile() {
    const fs::path file = fs::temp_directory_path() / ("orv_exit_upload_" + std::to_string(::getpid()) + ".pdf");
    std::ofstream(file, std::ios::binary) << "%PDF-1.4";
    return file;
  }
};

// The exit is over, the window gone, while the service is still sending:
// it waited for none of them.
TEST_P(MainWndExitRoadsTest, TheExitEndsATransferUnderWayWhileTheServiceStillSends) {
  const HeldRoad& road = GetParam();
  peer::ScriptedFault trickle;
  trickle.fault = peer::ReplyFault::kTrickle;
  trickle.path_prefix = road.path;
  trickle.media = road.media;
  trickle.delay_ms = 100;
  trickle.times = 1;
  peer_.state().AddFault(trickle);
  SignInWith(3);
  road.start(*this);
  ASSERT_TRUE(ui::TestDriver::RunUntil([this] { return peer_.state().TricklesBegun() == 1; }, main_wnd_test::kHangGuard));

  EXPECT_EQ(wnd_->SendMessage(ui::WM_EXIT_APP), 0);
  wnd_ = nullptr;
  driver_.reset();
  ui::TestDriver::Pump();
  EXPECT_EQ(main_wnd_test::CountWindows(L"MainWnd"), 0);
  if (road.tools_road) {
    EXPECT_TRUE(StopToolsRoads(std::chrono::seconds(30)));
  }
  EXPECT_EQ(peer_.state().TricklesFinished(), 0u) << "the exit waited for the transfer to end";
}

const HeldRoad kHeldRoads[] = {
    {"ReceivedFile", "/lumora/files/held.bin", true,
     [](MainWndExitRoadsTest& t) {
       const std::string address = t.PublishHeld("/files/held.bin");
       t.PushNow(peer::FileEnvelope(t.From("20001", "held-file"), "held.bin", "100", address, "顾客",
                                    pipeline_test::kAvatar));
     }},
    {"SendersAvatar", "/lumora/head/held.png", true,
     [](MainWndExitRoadsTest& t) {
       const std::string avatar = t.PublishHeld("/head/held.png");
       t.PushNow(peer::TextEnvelope(t.From("20002", "held-text"), "你好", "顾客", avatar));
     }},
    {"AssignedCustomersHistory", "/lumora/mall/kefu/getMsgs", false,
     [](MainWndExitRoadsTest& t) {
       t.PushNow(peer::CustomerAssignedEnvelope(t.From("20040", "held-assign"), "20040", pipeline_test::kAgent));
     }},
    {"OpenChatsOrders", "/lumora/mall/kefu/getUserOrders", false, [](MainWndExitRoadsTest& t) { t.Open(L"20001"); }},
    {"SentFilesUpload", "/lumora/chat/uploadImage", false,
     [](MainWndExitRoadsTest& t) {
       t.Open(L"20001");
       t.wnd_->SendFile(nbase::UTF8ToUTF16(t.ScratchFile().u8string()));
     }},
    {"ShopGoods", "/lumora/mall/kefu/getGoods", false, [](MainWndExitRoadsTest&) {}, true},
};

INSTANTIATE_TEST_SUITE_P(Roads, MainWndExitRoadsTest, ::testing::ValuesIn(kHeldRoads),
                         [](const ::testing::TestParamInfo<HeldRoad>& info) { return std::string(info.param.name); });

using Way = pipeline_test::EndWay;

class MainWndExitReadTest : public pipeline_test::PipelineTest {
 protected:
  // Little waits unread on the service's side, so that a service that
  // reads nothing holds the first batches of receipts back.
  void HoldBackFirstBatch() {
    peer_.chat_socket().SetReceiveBuffer(4096);
    ASSERT_TRUE(peer_.chat_socket().Restart());
  }
  // The service reads what its socket still holds, until the link is gone.
  void ReadToTheEnd() {
    peer_.chat_socket().SetReadPace(peer::ChatSocketServer::kFullSpeed);
    ASSERT_TRUE(peer_.chat_socket().WaitUntil([this] { return peer_.chat_socket().OpenConnections() == 0; },
                                              main_wnd_test::kHangGuard));
  }
};

// The agent quits while the read road's receipts cannot get through (the
// service reads nothing): the exit waits a moment for their
// acknowledgements, then gives up and ends. Only what the service
// acknowledged is read; the next sign-in finds the rest waiting and
// receipts them, in the order they came.
TEST_F(MainWndExitReadTest, QuittingWhileAnOpenedChatIsMarkedReadLeavesNoReadMessageWithoutItsReceipt) {
  StoreContacts(3);
  const std::vector<std::string> waiting = StoreWaiting("20001", 10000);
  HoldBackFirstBatch();
  SignInWith(0);
  ASSERT_EQ(Badge(L"20001"), L"10000");
  const std::string file = AppContext::Instance().userDateDB->dbPath();
  peer_.chat_socket().SetReadPace(0);
  ClickRow(L"20001");
  // The first receipts are on their way, and stay there.
  ASSERT_TRUE(ui::TestDriver::RunUntil([this] { return peer_.chat_socket().FramesHeldBack() > 0; },
                                       main_wnd_test::kHangGuard));
  EXPECT_TRUE(ReadWithoutAcknowledgedReceipt(file).empty()) << "stored as read before the service had the receipt";

  const Ended ended = EndClient(Way::kQuitCommand);
  RecordProperty("quit_ms", static_cast<int>(ended.took.count()));
  const std::set<std::string> read = ReadInFile(file);
  EXPECT_TRUE(ended.ReadWithoutReceipt().empty());
  ReadToTheEnd();
  EXPECT_LT(read.size(), waiting.size());

  // The next sign-in finds every message not read waiting and receipts it.
  for (ui::Window* w : ui::GetAllWindows()) w->Destroy();
  ui::TestDriver::Pump();
  peer_.chat_socket().SetReceiveBuffer(0);
  ASSERT_TRUE(peer_.chat_socket().Restart());
  SignInWith(0);
  std::vector<std::string> unread;
  for (const std::string& id : waiting) {
    if (read.count(id) == 0) unread.push_back(id);
  }
  EXPECT_EQ(Badge(L"20001"), std::to_wstring(unread.size()));
  const std::size_t receipted_before = ReadReceiptIds().size();
  Open(L"20001");
  ASSERT_TRUE(Settle());
  ASSERT_TRUE(WaitForFrames(33, receipted_before + unread.size()));
  const std::vector<std::string> all = ReadReceiptIds();
  EXPECT_TRUE(std::equal(unread.begin(), unread.end(), all.end() - static_cast<std::ptrdiff_t>(unread.size())))
      << "the second sign-in receipted them out of order";
  EXPECT_EQ(ReadInFile(file).size(), waiting.size());
}

// A service that reads the chat link slowly, as a busy one does, or not at
// all, a chat where 20,000 messages wait, and the agent ending the client
// at several moments of its opening, by the quit command or with the
// desktop session: however far the receipts have got, no message is left
// read whose read receipt the service did not acknowledge, and the end
// waits a moment, not for the receipts still to come. The figures go to
// the test's record.
struct EndMoment {
  const char* name;
  // Frames a second the service reads.
  std::size_t pace;
  // The end comes once the service has read that many frames.
  std::size_t frames_read;
  Way way;
};

void PrintTo(const EndMoment& moment, std::ostream* out) { *out << moment.name; }

class MainWndSlowServiceQuitTest : public MainWndExitReadTest, public ::testing::WithParamInterface<EndMoment> {};

TEST_P(MainWndSlowServiceQuitTest, NoMessageIsLeftReadWithoutItsAcknowledgedReceipt) {
  const EndMoment& moment = GetParam();
  StoreContacts(3);
  const std::vector<std::string> waiting = StoreWaiting("20001", 20000);
  SignInWith(0);
  const std::string file = AppContext::Instance().userDateDB->dbPath();
  const std::size_t before = peer_.chat_socket().ReceivedTexts().size();
  // A service that reads nothing still reads what its first read took.
  peer_.chat_socket().SetReadPace(moment.pace == 0 ? peer::ChatSocketServer::kFullSpeed : moment.pace);
  ClickRow(L"20001");
  ASSERT_TRUE(ui::TestDriver::RunUntil(
      [&] { return peer_.chat_socket().ReceivedTexts().size() >= before + moment.frames_read; },
      main_wnd_test::kHangGuard));
  if (moment.pace == 0) peer_.chat_socket().SetReadPace(0);

  const Ended ended = EndClient(moment.way);
  const std::size_t read_at_end = ReadInFile(file).size();
  const std::vector<std::string> missing = ended.ReadWithoutReceipt();
  ReadToTheEnd();
  EXPECT_TRUE(missing.empty()) << missing.size() << " stored as read without their acknowledged receipt, the first "
                               << missing.front();
  EXPECT_LT(read_at_end, waiting.size()) << "every message was read before the end: it tested nothing";
  RecordProperty("stored_read", static_cast<int>(read_at_end));
  RecordProperty("acknowledged", static_cast<int>(ended.acknowledged.size()));
  RecordProperty("read_without_receipt", static_cast<int>(missing.size()));
  RecordProperty("quit_ms", static_cast<int>(ended.took.count()));
}

const EndMoment kEndMoments[] = {
    {"SlowAsTheChatOpensByQuit", 300, 0, Way::kQuitCommand},
    {"SlowAfterAFewBatchesBySessionEnd", 300, 150, Way::kEndOfSession},
    {"SlowAfterASecondByQuit", 300, 300, Way::kQuitCommand},
    {"SlowAfterThreeSecondsBySessionEnd", 300, 900, Way::kEndOfSession},
    {"StoppedAfterAFewBatchesByQuit", 0, 150, Way::kQuitCommand},
    {"StoppedAfterABurstBySessionEnd", 0, 1200, Way::kEndOfSession},
};

INSTANTIATE_TEST_SUITE_P(Moments, MainWndSlowServiceQuitTest, ::testing::ValuesIn(kEndMoments),
                         [](const ::testing::TestParamInfo<EndMoment>& info) { return std::string(info.param.name); });

// The chat link drops while the opened chat's receipts are on their way,
// and the agent quits before it is up again: only what the service
// acknowledged before the drop is read.
TEST_F(MainWndExitReadTest, QuittingWhileTheLinkIsDownLeavesNoReadMessageWithoutItsReceipt) {
  StoreContacts(3);
  StoreWaiting("20001", 300);
  HoldBackFirstBatch();
  SignInWith(0);
  const std::string file = AppContext::Instance().userDateDB->dbPath();
  ui::WebsocketClient* chat = wnd_->GetChatClient();
  peer_.chat_socket().SetReadPace(0);
  ClickRow(L"20001");
  ASSERT_TRUE(ui::TestDriver::RunUntil([this] { return peer_.chat_socket().FramesHeldBack() > 0; },
                                       main_wnd_test::kHangGuard));
  peer_.chat_socket().SetRefuseConnections(true);
  peer_.chat_socket().DropConnections();
  ASSERT_TRUE(ui::TestDriver::RunUntil([chat] { return !chat->IsOpen(); }, main_wnd_test::kHangGuard));
  // The batches came back from the road: their receipts were lost with the link.
  ASSERT_TRUE(ui::TestDriver::RunUntil([this] { return wnd_->ReadReceiptsWaitForLink(); }, main_wnd_test::kHangGuard));
  EXPECT_TRUE(ReadWithoutAcknowledgedReceipt(file).empty());

  const Ended ended = EndClient(Way::kQuitCommand);
  EXPECT_LT(ReadInFile(file).size(), 300u);
  EXPECT_TRUE(ended.ReadWithoutReceipt().empty());
}

}  // namespace
