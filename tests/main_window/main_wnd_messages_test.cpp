// The main window's message hub: closing keeps the client and its link,
// the connecting indicator follows the link, received texts reach their
// handler one per notice and in order, and a double click on a session row
// is routed by the session's id.

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "connection/receive_queue.h"
#include "connection/websocket_client.h"
#include "connection/window_messages.h"
#include "framework/base/logger.h"
#include "framework/base/string_util.h"
#include "framework/ui/list_box.h"
#include "framework/ui/list_container_element.h"
#include "main_window/main_wnd_test_util.h"
#include "main_window/message_payload.h"
#include "peer/peer_chat_socket.h"

namespace {

using main_wnd_test::MainWndTest;
using std::chrono::milliseconds;

class MainWndHubTest : public MainWndTest {
 protected:
  void SetUp() override {
    MainWndTest::SetUp();
    ASSERT_NE(SignIn(), nullptr);
    ASSERT_TRUE(WaitForChatLinks(1));
    ASSERT_TRUE(ui::TestDriver::RunUntil([this] { return wnd_->GetChatClient()->IsOpen(); }));
  }
};

TEST_F(MainWndHubTest, ClosingHidesAndTheLinkStays) {
  const HWND hwnd = wnd_->GetHWND();
  ASSERT_TRUE(driver_->Click(L"closebtna"));
  ui::TestDriver::Pump();
  EXPECT_FALSE(wnd_->IsWindowVisible()) << "hidden to the tray";
  wnd_->PostMessage(WM_CLOSE);
  ui::TestDriver::RunUntil([] { return false; }, milliseconds(200));
  ASSERT_TRUE(ui::IsWindow(hwnd));
  EXPECT_EQ(main_wnd_test::CountWindows(L"MainWnd"), 1);
  EXPECT_TRUE(wnd_->GetChatClient()->IsOpen());
  EXPECT_EQ(peer_.chat_socket().OpenConnections(), 1u);
  EXPECT_EQ(peer_.chat_socket().AcceptedQueries().size(), 1u);
}

TEST_F(MainWndHubTest, ConnectingIndicatorFollowsTheLinkState) {
  // The open link has hidden it.
  EXPECT_TRUE(ui::TestDriver::RunUntil([this] { return !driver_->Visible(L"web_loding"); }));

  // The presence never says 在线 while the link is down.
  struct Step {
    LPARAM state;
    bool shown;
    const wchar_t* presence;
  };
  const Step steps[] = {{1, true, L"离线"}, {1, true, L"离线"}, {0, false, L"在线"},
                        {0, false, L"在线"}, {1, true, L"离线"}, {0, false, L"在线"}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.state);
    EXPECT_EQ(wnd_->SendMessage(ui::WM_LINK_STATE, 0, step.state), 1);
    EXPECT_EQ(driver_->Visible(L"web_loding"), step.shown);
    EXPECT_EQ(driver_->Text(L"btn_on_line"), step.presence);
  }

  // A link the service drops, and will not take back, shows it.
  peer_.chat_socket().SetRefuseConnections(true);
  peer_.chat_socket().DropConnections();
  EXPECT_TRUE(ui::TestDriver::RunUntil([this] { return driver_->Visible(L"web_loding"); }));
  ui::TestDriver::RunUntil([] { return false; }, milliseconds(300));
  EXPECT_TRUE(driver_->Visible(L"web_loding"));
}

TEST_F(MainWndHubTest, ReceivedTextsReachTheHandlerInOrderOnePerNotice) {
  std::vector<std::wstring> seen;
  wnd_->SetReceivedTextHandler([&seen](const std::wstring& text) {
    seen.push_back(text);
    return true;
  });
  const std::uint64_t notices_before = ui::ReceiveQueue::Instance().NoticesPosted();
  std::vector<std::string> texts;
  for (int i = 0; i < 1000; ++i) texts.push_back("{\"messageType\":34,\"seq\":" + std::to_string(i) + "}");
  ASSERT_EQ(peer_.chat_socket().PushAll(texts), 1);
  ASSERT_TRUE(ui::TestDriver::RunUntil([&seen] { return seen.size() >= 1000; }, main_wnd_test::kHangGuard));
  ui::TestDriver::Pump();
  ASSERT_EQ(seen.size(), 1000u);
  for (int i = 0; i < 1000; ++i) {
    if (seen[i] != L"{\"messageType\":34,\"seq\":" + std::to_wstring(i) + L"}") {
      ADD_FAILURE() << "text " << i << " out of order";
      break;
    }
  }
  EXPECT_EQ(ui::ReceiveQueue::Instance().Size(), 0u);
  // Never more notices than texts: each one hands over exactly one text.
  EXPECT_LE(ui::ReceiveQueue::Instance().NoticesPosted() - notices_before, 1000u);

  // Without a handler texts are dropped, and the queue still drains.
  wnd_->SetReceivedTextHandler(nullptr);
  ASSERT_EQ(peer_.chat_socket().PushAll({"{\"a\":1}", "{\"a\":2}"}), 1);
  EXPECT_TRUE(ui::TestDriver::RunUntil([] { return ui::ReceiveQueue::Instance().Size() == 0; }));
}

class MainWndDoubleClickTest : public MainWndTest {};

TEST_F(MainWndDoubleClickTest, SessionRowsAreRoutedByTheSessionsId) {
  StoreContacts(3);
  ASSERT_NE(SignIn(), nullptr);

  struct Case {
    const char* name;
    const wchar_t* row;
    const wchar_t* data_id;
    bool opens;
  };
  const Case cases[] = {
      {"a session row", L"20002", L"sortList", true},
      {"a group row", L"20003", L"groupList", true},
      {"a contact row opens nothing", L"20001", L"contactList", false},
      {"a row without a session", L"99999", L"sortList", false},
  };
  auto* list = dynamic_cast<ui::ListBox*>(wnd_->FindControl(L"tourist_list_item"));
  ASSERT_NE(list, nullptr);
  list->RemoveAll();
  for (const Case& c : cases) {
    auto* row = new ui::ListContainerElement;
    row->SetName(c.row);
    row->SetDataID(c.data_id);
    row->SetFixedHeight(60);
    ASSERT_TRUE(list->Add(row));
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    wnd_->PaintNow();
    // The all-sessions list has rows of these names too: aim at this one.
    ui::Control* row = list->FindSubControl(c.row);
    ASSERT_NE(row, nullptr);
    const ui::CPoint pt = driver_->CenterOf(row);
    wnd_->SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(pt.x, pt.y));
    ui::TestDriver::Pump();
    EXPECT_EQ(wnd_->GetOpenSessionId() == c.row, c.opens) << nbase::UTF16ToUTF8(wnd_->GetOpenSessionId());
  }
}

// The order the hub gives the sessions for a message forwarded to several
// of them: chatting sessions newest first, pinned ones in front; the rows
// follow.
class MainWndForwardTest : public MainWndTest {};

TEST_F(MainWndForwardTest, AForwardOrdersTheChattingSessionsNewestFirstWithThePinnedInFront) {
  StoreContacts(4);
  ASSERT_NE(SignIn(), nullptr);
  struct Setting {
    const wchar_t* id;
    std::int64_t last;
    bool pinned;
  };
  const Setting settings[] = {
      {L"20001", 100, false}, {L"20002", 400, false}, {L"20003", 300, true}, {L"20004", 200, false}};
  for (const Setting& setting : settings) {
    ui::SessionInfo* session = wnd_->FindSession(setting.id);
    ASSERT_NE(session, nullptr);
    // Chatting, with its row in the chat list.
    session->IsChat = true;
    wnd_->UpdateSessionItems(session);
    session->lastMsgTime = setting.last;
    session->IsTop = setting.pinned;
  }
  auto customers = [this] {
    std::vector<std::wstring> ids;
    for (const ui::SessionInfo& session : wnd_->GetSessions()) {
      if (session.Id != L"10001") ids.push_back(session.Id);
    }
    return ids;
  };
  ASSERT_EQ(customers(), (std::vector<std::wstring>{L"20001", L"20002", L"20003", L"20004"}));

  ASSERT_TRUE(wnd_->PostMessage(ui::WM_FORWARD_TO_SESSIONS));
  ui::TestDriver::Pump();
  const std::vector<std::wstring> order{L"20003", L"20002", L"20004", L"20001"};
  EXPECT_EQ(customers(), order);
  // The chatting sessions are numbered in their new order.
  int index = 0;
  for (const ui::SessionInfo& session : wnd_->GetSessions()) {
    if (session.IsChat) {
      EXPECT_EQ(session.listIndex, index++) << nbase::UTF16ToUTF8(session.Id);
    }
  }
  for (const wchar_t* name : {L"tourist_list_item", L"user_list_item"}) {
    SCOPED_TRACE(nbase::UTF16ToUTF8(name));
    auto* list = dynamic_cast<ui::ListBox*>(wnd_->FindControl(name));
    ASSERT_NE(list, nullptr);
    std::vector<std::wstring> rows;
    for (ui::Control* row : list->GetItems()) rows.push_back(row->GetName());
    EXPECT_EQ(rows, order);
  }
}

}  // namespace

namespace {

// Texts posted with a message belong to the window once posted; run under
// AddressSanitizer a text left behind is reported as a leak.
TEST_F(MainWndHubTest, PostedTextsAreTakenByTheWindow) {
  const HWND hwnd = wnd_->GetHWND();
  const std::wstring picture = L"/tmp/" + std::wstring(240, L'p') + L".png";
  ASSERT_TRUE(ui::PostOwnedText(hwnd, ui::WM_CAPTURE_DONE, picture));
  ASSERT_TRUE(ui::PostOwnedText(hwnd, ui::WM_DELETE_TEMP_FILE, std::wstring(L"/tmp/orv_nothing_here.png")));
  ASSERT_TRUE(ui::PostOwnedText(hwnd, ui::WM_SEND_TIMEOUT, std::string("0f8e1c2a-0000-4000-8000-000000000000")));
  ASSERT_TRUE(ui::PostOwnedText(hwnd, ui::WM_OPEN_SESSION_DBLCLK, std::wstring(L"no-such-session")));
  ui::TestDriver::Pump();
  // The screenshot's path arrives whole and the input box takes the focus.
  EXPECT_TRUE(driver_->Focused(L"input_edit"));
  // A post to a window that is gone is refused, and the text freed at once.
  EXPECT_FALSE(ui::PostOwnedText(reinterpret_cast<HWND>(~std::uintptr_t{0}), ui::WM_CAPTURE_DONE, picture));
}

}  // namespace

namespace {

TEST_F(MainWndHubTest, KeysTheWindowTreatsItself) {
  // Shift+2 (the at-sign) brings the focus to the input box.
  ASSERT_TRUE(driver_->Click(L"user_search_list"));
  ASSERT_FALSE(driver_->Focused(L"input_edit"));
  driver_->Key('2', false, true);
  EXPECT_TRUE(driver_->Focused(L"input_edit"));

  // Ctrl+Z undoes once in the focused rich edit, and the key goes no further.
  driver_->Type(L"ab");
  driver_->Click(L"input_edit");
  driver_->Type(L"cd");
  ASSERT_EQ(driver_->Text(L"input_edit"), L"abcd");
  driver_->Key('Z', true, false);
  EXPECT_EQ(driver_->Text(L"input_edit"), L"ab");
}

}  // namespace
