// Start-up of the main window against the local service host: the sign-in
// opens it as the agent's window and dials the chat service's standard
// address; a refused address says so once and the sessions load anyway.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "connection/websocket_client.h"
#include "core/app_context.h"
#include "core/service_settings.h"
#include "framework/base/string_util.h"
#include "framework/ui/headless_host.h"
#include "framework/ui/list_box.h"
#include "framework/ui/surface_test_util.h"
#include "main_window/session_row.h"
#include "main_window/main_wnd_test_util.h"
#include "main_window/pipeline_test_util.h"
#include "messaging/message_envelope.h"
#include "peer/peer_chat_envelope.h"
#include "peer/peer_chat_socket.h"

namespace {

using main_wnd_test::MainWndTest;

constexpr const wchar_t* kConnectFailedText = L"聊天服务器链接失败!!";

int ConnectFailedBoxes() {
  int boxes = 0;
  for (const auto& call : ui::GetHeadlessPlatform()->GetMessageBoxCalls()) boxes += call.text == kConnectFailedText;
  return boxes;
}

TEST_F(MainWndTest, SignInOpensTheAgentsWindowAndDialsTheStandardAddress) {
  ui::MainWnd* wnd = SignIn();
  ASSERT_NE(wnd, nullptr);
  EXPECT_EQ(main_wnd_test::CountWindows(L"MainWnd"), 1);
  EXPECT_EQ(AppContext::Instance().mainWnd, wnd);
  EXPECT_FALSE(login_->IsWindowVisible());

  // Titled, visible, overlapped with a window edge, 1220 x 830, centred
  // in the work area.
  EXPECT_EQ(wnd->GetWindowText(), L"Orvanta客服系统");
  EXPECT_TRUE(wnd->IsWindowVisible());
  EXPECT_EQ(wnd->GetStyle(), static_cast<DWORD>(WS_VISIBLE | WS_OVERLAPPEDWINDOW));
  EXPECT_EQ(wnd->GetExStyle(), static_cast<DWORD>(WS_EX_WINDOWEDGE));
  EXPECT_EQ(wnd->GetClassStyle(), 11u);
  const ui::UiRect pos = wnd->GetWindowPos();
  const ui::UiRect work = ui::GetHeadlessPlatform()->GetWorkArea();
  EXPECT_EQ(pos.GetWidth(), 1220);
  EXPECT_EQ(pos.GetHeight(), 830);
  EXPECT_EQ(pos.left - work.left, work.right - pos.right);
  EXPECT_EQ(pos.top - work.top, work.bottom - pos.bottom);

  // Every control the window's work names is in the skin.
  EXPECT_EQ(wnd->GetMissingControls(), std::vector<std::wstring>());
  EXPECT_EQ(driver_->Text(L"btn_name"), L"客服小美");
  EXPECT_FALSE(driver_->Visible(L"groupNotice"));

  // The chat service sees the agent's token and the device in the standard form.
  ASSERT_TRUE(WaitForChatLinks(1));
  const std::string query = peer_.chat_socket().AcceptedQueries().front();
  auto agent = peer_.state().AgentByLogin("kefu01");
  ASSERT_TRUE(agent.has_value());
  EXPECT_EQ(query, "token=" + agent->token + "&uniqueId=0123456789ABCDEF&device=3&pc=1&clientBizType=1&mapId=0");
  EXPECT_EQ(AppContext::Instance().websocketClient, wnd->GetChatClient());

  // The goods-in-chat request names the agent's shop; it goes on a worker.
  EXPECT_TRUE(ui::TestDriver::RunUntil(
      [this] { return peer_.state().CountRequests("/lumora/mall/kefu/getGoodInChat") == 1u; }));
  EXPECT_EQ(ConnectFailedBoxes(), 0);

  // The window as the agent first sees it (no sessions yet), for review;
  // the documentation's picture shows one with chats (main_wnd_look_test).
  ASSERT_TRUE(ui::TestDriver::RunUntil([this] { return !driver_->Visible(L"web_loding"); }));
  const std::filesystem::path shot = std::filesystem::temp_directory_path() / "orv_main_window.png";
  ASSERT_TRUE(driver_->SavePng(shot));
}

// The agent's nickname comes from the service and a customer's name from
// the customer: their "<c ...>" is text, never a colour of ours.
TEST_F(MainWndTest, NamesFromTheServiceAndCustomersShowLiterally) {
  const std::string marked = "<c style=\"color:#ff0000;\">红</c>";
  peer_.state().SetAgentNickname("kefu01", marked);
  ui::SessionInfo customer;
  customer.Id = L"20001";
  customer.remark = nbase::UTF8ToUTF16(marked);
  StoreContacts({customer});
  ui::MainWnd* wnd = SignIn();
  ASSERT_NE(wnd, nullptr);
  ASSERT_TRUE(ui::TestDriver::RunUntil([this] { return driver_->Find(L"20001") != nullptr; }));
  wnd->PaintNow();
  const struct {
    const char* what;
    ui::Control* label;
  } shown[] = {
      {"the agent's nickname", driver_->Find(L"btn_name")},
      {"the customer's row", static_cast<ui::Box*>(driver_->Find(L"20001"))->FindSubControl(ui::kRowName)},
  };
  for (const auto& s : shown) {
    SCOPED_TRACE(s.what);
    ASSERT_NE(s.label, nullptr);
    EXPECT_EQ(s.label->GetText(), nbase::UTF8ToUTF16(marked));
    EXPECT_EQ(ui_test::CountColourIn(wnd, s.label->GetPos(), 0xFF0000), 0);
  }
  // Only our own colour reaches a search result: the match in blue, the
  // customer's markup around it as text.
  ASSERT_TRUE(driver_->Click(L"user_search_list"));
  driver_->Type(L"红");
  auto* results = static_cast<ui::ListBox*>(driver_->Find(L"searchList"));
  ASSERT_EQ(results->GetCount(), 1u);
  wnd->PaintNow();
  const ui::UiRect found = results->GetItemAt(0)->FindSubControl(ui::kRowName)->GetPos();
  EXPECT_EQ(ui_test::CountColourIn(wnd, found, 0xFF0000), 0);
  EXPECT_GT(ui_test::CountColourIn(wnd, found, 0x0000FF), 0);
}

TEST_F(MainWndTest, RefusedAddressShowsTheBoxOnceAndTheSessionsStillLoad) {
  StoreContacts(3);
  // A port no address can carry: the client refuses to dial it.
  ui::ServiceSettings::Instance().ws_port = 70000;
  const int boxes_before = ConnectFailedBoxes();
  ui::MainWnd* wnd = SignIn();
  ASSERT_NE(wnd, nullptr);
  // The refusal also reaches the window as WM_WS_CONNECT_FAILED; its
  // redial is refused too and must not bring a second box or notice.
  ui::TestDriver::RunUntil([] { return false; }, std::chrono::milliseconds(300));
  EXPECT_EQ(ConnectFailedBoxes() - boxes_before, 1);
  const auto& call = ui::GetHeadlessPlatform()->GetMessageBoxCalls().back();
  EXPECT_EQ(call.caption, L"提示");
  EXPECT_EQ(call.owner, nullptr);
  EXPECT_EQ(call.type & MB_ICONERROR, static_cast<UINT>(MB_ICONERROR));

  std::vector<std::wstring> ids;
  for (const ui::SessionInfo& session : wnd->GetSessions()) ids.push_back(session.Id);
  for (const wchar_t* id : {L"20001", L"20002", L"20003"}) {
    SCOPED_TRACE(id);
    EXPECT_NE(std::find(ids.begin(), ids.end(), id), ids.end());
  }
  EXPECT_TRUE(peer_.chat_socket().AcceptedQueries().empty());
}

class MainWndStartUpEnvelopeTest : public pipeline_test::PipelineTest {};

// The start-up envelope was never written: receipts sent before the
// agent's first message carried map id 0 rather than the agent's.
TEST_F(MainWndStartUpEnvelopeTest, IsWrittenNotSentAndLeavesTheAgentsMapIdForTheFirstReceipts) {
  // An agent with a map id of their own; the next sign-in has none again.
  AppContext::Instance().openMainWnd = [] {
    if (UserInfo* agent = AppContext::Instance().userInfo) agent->mapId = 77;
    return ui::MainWnd::OpenForSignedInAgent();
  };
  struct Reset {
    ~Reset() {
      if (UserInfo* agent = AppContext::Instance().userInfo) agent->mapId = 0;
    }
  } reset;
  SignInWith(2);

  const MessageEnvelope& envelope = wnd_->Envelope();
  EXPECT_EQ(envelope.messageType, 1);
  EXPECT_EQ(envelope.fromType, 4);
  EXPECT_EQ(envelope.destId, -1);
  EXPECT_EQ(envelope.mapId, 77);
  EXPECT_EQ(envelope.fromId, 10001);
  EXPECT_EQ(envelope.msgId.size(), 36u);
  EXPECT_TRUE(envelope.content.empty());

  // A customer writes before the agent has sent anything.
  Push(peer::TextEnvelope(From("20001", "m-first"), "在吗", "顾客", pipeline_test::kAvatar));
  ASSERT_TRUE(WaitForFrames(999, 1));
  EXPECT_EQ(FramesOf(999)[0].get<int>("mapId"), 77);
  EXPECT_TRUE(FramesOf(1).empty());
}

}  // namespace
