// The read receipts of an opened chat where many messages wait: marked read
// and receipted a batch at a time, with the window's turns between batches,
// each message once and in the order they came, also when another chat is
// opened meanwhile or the chat link is down.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "connection/websocket_client.h"
#include "connection/window_messages.h"
#include "core/app_context.h"
#include "core/service_settings.h"
#include "core/sqlite_db.h"
#include "core/user_date_db.h"
#include "framework/base/string_util.h"
#include "framework/base/thread_manager.h"
#include "main_window/pipeline_test_util.h"
#include "peer/peer_chat_socket.h"

namespace {

using std::chrono::milliseconds;

class MainWndReadReceiptsTest : public pipeline_test::PipelineTest {
 protected:
  // The read receipts the service has seen, by the chat they went to, in
  // the order they left.
  std::map<std::string, std::vector<std::string>> ReceiptsByChat() {
    std::map<std::string, std::vector<std::string>> chats;
    for (const auto& frame : FramesOf(33)) {
      for (const auto& element : pipeline_test::ContentOf(frame)) {
        chats[frame.get<std::string>("destId", "")].push_back(element.second.get<std::string>("id", ""));
      }
    }
    return chats;
  }
  // The customer's messages stored as read, through a connection of its own.
  static int ReadOf(const std::string& customer) {
    ndb::SQLiteDB db;
    if (!db.Open(AppContext::Instance().userDateDB->dbPath(), ui::ServiceSettings::Instance().user_db_key)) return -1;
    ndb::SQLiteStatement stmt(db, "SELECT count(*) FROM record WHERE fromId = ? AND isRead = 1");
    stmt.BindText(1, customer);
    return stmt.Step() == ndb::kSqliteRow ? stmt.ColumnInt(0) : -1;
  }
  // Runs task on the UI thread once what is queued there now has run.
  static void AfterQueued(std::function<void()> task) {
    ASSERT_TRUE(nbase::ThreadManager::PostTask(nbase::kThreadUI, std::move(task)));
  }
};

// The read states are stored as the service acknowledges their receipts,
// never before, while the window goes on (the badge is gone at its first
// turn), and in the end every waiting message is read and receipted once,
// in the order they came.
TEST_F(MainWndReadReceiptsTest, ManyWaitingMessagesAreReceiptedABatchAtATimeOnceEachInOrder) {
  StoreContacts(3);
  const std::vector<std::string> waiting = StoreWaiting("20001", 1000);
  SignInWith(0);
  ASSERT_EQ(Badge(L"20001"), L"1000");
  ClickRow(L"20001");
  int read_at_turn = -1;
  std::size_t acknowledged_at_turn = 0;
  std::wstring badge_at_turn = L"?";
  AfterQueued([&] {
    // Read first: a message is stored read only after its acknowledgement.
    read_at_turn = ReadOf("20001");
    acknowledged_at_turn = peer_.chat_socket().AcknowledgedReadMarks().size();
    badge_at_turn = Badge(L"20001");
  });
  ASSERT_TRUE(Settle());
  ASSERT_TRUE(WaitForFrames(33, waiting.size()));

  EXPECT_LE(read_at_turn, static_cast<int>(acknowledged_at_turn)) << "stored read before the service's word";
  EXPECT_EQ(badge_at_turn, L"");
  const auto receipts = ReceiptsByChat();
  ASSERT_EQ(receipts.size(), 1u);
  EXPECT_EQ(receipts.begin()->first, "20001");
  EXPECT_EQ(receipts.begin()->second, waiting);
  EXPECT_EQ(ReadOf("20001"), static_cast<int>(waiting.size()));
  EXPECT_EQ(Badge(L"20001"), L"");
}

// Chats opened one after another, each while the receipts of the one
// before still leave.
struct OpenedInTurn {
  const char* name;
  std::vector<std::wstring> opened;
};

void PrintTo(const OpenedInTurn& c, std::ostream* out) { *out << c.name; }

class MainWndReadSwitchTest : public MainWndReadReceiptsTest, public ::testing::WithParamInterface<OpenedInTurn> {};

// Each chat's receipts go to it, every waiting message of an opened chat is
// read and receipted once, in its chat's order; a chat not opened keeps its
// messages unread and its badge.
TEST_P(MainWndReadSwitchTest, EveryMessageOfAnOpenedChatIsReceiptedOnceToItsChat) {
  const std::vector<std::wstring>& opened = GetParam().opened;
  StoreContacts(3);
  // The third chat is never opened.
  std::map<std::string, std::vector<std::string>> waiting = {{"20001", StoreWaiting("20001", 2000, "a-")},
                                                             {"20002", StoreWaiting("20002", 200, "b-")},
                                                             {"20003", StoreWaiting("20003", 50, "c-")}};
  SignInWith(0);
  // Each chat opens in the window's next turn, while the first one's
  // receipts are still on their way: the service holds its
  // acknowledgements until the last one has opened.
  peer::ChatSocketServer& chat = peer_.chat_socket();
  chat.SetAckMode(peer::AckMode::kHeld);
  std::function<void(std::size_t)> open_from = [&](std::size_t i) {
    if (i >= opened.size()) {
      chat.SetAckMode(peer::AckMode::kImmediate);
      chat.ReleaseHeldAcks();
      return;
    }
    if (i > 0) {
      EXPECT_EQ(ReadOf("20001"), 0) << "stored read before the service's word";
    }
    ClickRow(opened[i]);
    AfterQueued([&open_from, i] { open_from(i + 1); });
  };
  open_from(0);
  ASSERT_TRUE(Settle());

  std::map<std::string, std::vector<std::string>> receipted;
  std::size_t count = 0;
  for (const std::wstring& id : opened) {
    const std::string customer = nbase::UTF16ToUTF8(id);
    if (receipted.count(customer) != 0) continue;
    receipted[customer] = waiting[customer];
    count += waiting[customer].size();
  }
  ASSERT_TRUE(WaitForFrames(33, count));
  ui::TestDriver::RunUntil([] { return false; }, milliseconds(300));
  EXPECT_EQ(ReceiptsByChat(), receipted);
  for (const auto& [customer, ids] : waiting) {
    SCOPED_TRACE(customer);
    const bool was_opened = receipted.count(customer) != 0;
    EXPECT_EQ(ReadOf(customer), was_opened ? static_cast<int>(ids.size()) : 0);
    EXPECT_EQ(Badge(nbase::UTF8ToUTF16(customer)), was_opened ? L"" : std::to_wstring(ids.size()));
  }
}

const OpenedInTurn kOpenedInTurn[] = {
    {"AnotherChatWithMessagesWaiting", {L"20001", L"20002"}},
    {"TheFirstChatAgainAfterAnother", {L"20001", L"20002", L"20001"}},
};

INSTANTIATE_TEST_SUITE_P(Turns, MainWndReadSwitchTest, ::testing::ValuesIn(kOpenedInTurn),
                         [](const ::testing::TestParamInfo<OpenedInTurn>& info) {
                           return std::string(info.param.name);
                         });

// A chat opened while the chat link is down: no message is kept as read
// whose receipt could not leave; once the link is up again they are read and
// receipted, once each, in order.
TEST_F(MainWndReadReceiptsTest, AChatOpenedWhileTheLinkIsDownIsReadOnlyOnceItsReceiptsCanLeave) {
  StoreContacts(3);
  const std::vector<std::string> waiting = StoreWaiting("20001", 150);
  SignInWith(0);
  ui::WebsocketClient* chat = wnd_->GetChatClient();
  peer_.chat_socket().SetRefuseConnections(true);
  peer_.chat_socket().DropConnections();
  ASSERT_TRUE(ui::TestDriver::RunUntil([chat] { return !chat->IsOpen(); }));
  Open(L"20001");
  ASSERT_TRUE(ui::TestDriver::RunUntil([this] { return wnd_->ReadReceiptsWaitForLink(); }, main_wnd_test::kHangGuard));
  EXPECT_EQ(ReadOf("20001"), 0);
  EXPECT_EQ(Badge(L"20001"), L"");

  peer_.chat_socket().SetRefuseConnections(false);
  // The window's tick dials the link again.
  wnd_->SendMessage(WM_TIMER, ui::WebsocketClient::kPingTimerId);
  ASSERT_TRUE(ui::TestDriver::RunUntil([chat] { return chat->IsOpen(); }, main_wnd_test::kHangGuard));
  ASSERT_TRUE(Settle());
  ASSERT_TRUE(WaitForFrames(33, waiting.size()));
  EXPECT_EQ(ReadReceiptIds(), waiting);
  EXPECT_EQ(ReadOf("20001"), static_cast<int>(waiting.size()));
}

// The chat link drops while the receipts are on their way (the service
// reads nothing, its socket takes little): only what the service
// acknowledged is stored as read, and the rest goes again once the link is
// up, so that every message is read and receipted, in the order they came.
TEST_F(MainWndReadReceiptsTest, ABatchWhoseReceiptsWereLostWithTheLinkGoesAgainOnceItIsUp) {
  StoreContacts(3);
  const std::vector<std::string> waiting = StoreWaiting("20001", 300);
  peer_.chat_socket().SetReceiveBuffer(4096);
  ASSERT_TRUE(peer_.chat_socket().Restart());
  SignInWith(0);
  ui::WebsocketClient* chat = wnd_->GetChatClient();
  const std::string file = AppContext::Instance().userDateDB->dbPath();
  peer_.chat_socket().SetReadPace(0);
  ClickRow(L"20001");
  ASSERT_TRUE(ui::TestDriver::RunUntil([this] { return peer_.chat_socket().FramesHeldBack() > 0; },
                                       main_wnd_test::kHangGuard));
  peer_.chat_socket().SetRefuseConnections(true);
  peer_.chat_socket().DropConnections();
  ASSERT_TRUE(ui::TestDriver::RunUntil([this] { return wnd_->ReadReceiptsWaitForLink(); }, main_wnd_test::kHangGuard));
  const std::set<std::string> read = ReadInFile(file);
  EXPECT_LT(read.size(), waiting.size());
  EXPECT_TRUE(ReadWithoutAcknowledgedReceipt(file).empty());
  const std::size_t receipted_before = ReadReceiptIds().size();

  peer_.chat_socket().SetReadPace(peer::ChatSocketServer::kFullSpeed);
  peer_.chat_socket().SetRefuseConnections(false);
  wnd_->SendMessage(WM_TIMER, ui::WebsocketClient::kPingTimerId);
  ASSERT_TRUE(ui::TestDriver::RunUntil([chat] { return chat->IsOpen(); }, main_wnd_test::kHangGuard));
  ASSERT_TRUE(Settle());
  std::vector<std::string> again;
  for (const std::string& id : waiting) {
    if (read.count(id) == 0) again.push_back(id);
  }
  ASSERT_TRUE(WaitForFrames(33, receipted_before + again.size()));
  // Those the service read from the dropped link come before them.
  const std::vector<std::string> receipted = ReadReceiptIds();
  ASSERT_GE(receipted.size(), again.size());
  EXPECT_EQ(std::vector<std::string>(receipted.end() - static_cast<std::ptrdiff_t>(again.size()), receipted.end()),
            again);
  EXPECT_EQ(ReadOf("20001"), static_cast<int>(waiting.size()));
}

// A customer's message that comes into the open chat is stored read only
// once the service has acknowledged its read receipt: with a service that
// has stopped reading, an end right after it came leaves it unread, by
// whichever way the client ends; with one that reads slowly it is read
// once the service's word has come.
struct ComingIn {
  const char* name;
  bool service_reads;
  pipeline_test::EndWay way;
};

void PrintTo(const ComingIn& c, std::ostream* out) { *out << c.name; }

class MainWndReadComingInTest : public MainWndReadReceiptsTest, public ::testing::WithParamInterface<ComingIn> {};

TEST_P(MainWndReadComingInTest, AMessageComingIntoTheOpenChatIsReadOnlyOnItsAcknowledgedReceipt) {
  SignInWith(3);
  Open(L"20001");
  ASSERT_TRUE(Settle());
  peer_.chat_socket().SetReadPace(GetParam().service_reads ? 300 : 0);
  ASSERT_EQ(peer_.chat_socket().Push(peer::TextEnvelope(From("20001", "live-1"), "在吗", "顾客", "")), 1);
  ui::RecordRow row;
  ASSERT_TRUE(ui::TestDriver::RunUntil([&] { return Stored("live-1", &row); }, main_wnd_test::kHangGuard));
  if (GetParam().service_reads) {
    ASSERT_TRUE(ui::TestDriver::RunUntil([&] { return Stored("live-1", &row) && row.isRead; }, main_wnd_test::kHangGuard));
  }
  const Ended ended = EndClient(GetParam().way);
  EXPECT_TRUE(ended.ReadWithoutReceipt().empty()) << "stored read without the service's word";
  EXPECT_EQ(ReadInFile(ended.file).count("live-1"), GetParam().service_reads ? 1u : 0u);
}

const ComingIn kComingIn[] = {
    {"ServiceStoppedQuit", false, pipeline_test::EndWay::kQuitCommand},
    {"ServiceStoppedSessionEnd", false, pipeline_test::EndWay::kEndOfSession},
    {"ServiceSlowQuit", true, pipeline_test::EndWay::kQuitCommand},
};

INSTANTIATE_TEST_SUITE_P(Ends, MainWndReadComingInTest, ::testing::ValuesIn(kComingIn),
                         [](const ::testing::TestParamInfo<ComingIn>& info) { return std::string(info.param.name); });

}  // namespace
