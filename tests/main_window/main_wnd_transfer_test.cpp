// Handing the open customer to another agent, against the local service
// host: the list of the shop's online agents, the hand-over the service
// takes or refuses, and what changes in the window and the store.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "framework/ui/doc_screenshot_test_util.h"
#include "framework/ui/headless_host.h"
#include "chat_content/con_list.h"
#include "core/app_context.h"
#include "core/head_image.h"
#include "core/path_util.h"
#include "core/user_date_db.h"
#include "framework/base/string_util.h"
#include "framework/ui/list_box.h"
#include "framework/ui/rich_edit.h"
#include "main_window/main_wnd_test_util.h"
#include "peer/peer_chat_socket.h"
#include "tools/tools_road.h"

namespace {

using std::chrono::milliseconds;

constexpr const char* kListPath = "/lumora/mall/kefu/getUserList";
constexpr const char* kSwitchPath = "/lumora/mall/kefu/kfSwitch";

// Opening a chat asks for the customer's orders: the chat fixture waits for
// them before the service goes.
class MainWndTransferTest : public main_wnd_test::MainWndChatTest {
 protected:
  // Signs in with three contacts, the first chatting in tourist_list_item
  // and open.
  ui::MainWnd* SignInWithOpenChat() {
    StoreContacts(3);
    ui::MainWnd* wnd = SignIn();
    EXPECT_NE(wnd, nullptr);
    if (!wnd) return nullptr;
    EXPECT_TRUE(WaitForTools());
    // The store outlives a test: every test starts from chatting contacts.
    for (const wchar_t* id : {L"20001", L"20002"}) {
      AppContext::Instance().userDateDB->UpdateContact(id, L"isTwoWay", 1);
      AppContext::Instance().userDateDB->UpdateContact(id, L"IsChat", 1);
    }
    ui::SessionInfo* session = wnd->FindSession(L"20001");
    session->IsChat = true;
    wnd->UpdateSessionItems(session);
    ui::Control* row = List(L"tourist_list_item")->FindSubControl(L"20001");
    EXPECT_NE(row, nullptr);
    wnd->SetSelectedRow(row);
    wnd->ShowSentMessage(L"您好，请问有什么可以帮您？", L"20001", "m-transfer-1");
    driver_->Find(L"bk_label")->SetVisible(false);
    driver_->Find(L"chatLabel")->SetVisible(true);
    driver_->Find(L"chat_label")->SetVisible(true);
    return wnd;
  }
  static bool WaitForTools() {
    return ui::TestDriver::RunUntil([] { return !ToolsRoadsBusy(); }, main_wnd_test::kHangGuard);
  }
  ui::ListBox* List(const wchar_t* name) { return dynamic_cast<ui::ListBox*>(driver_->Find(name)); }
  // Opens the agents list and waits for the service's answer.
  ui::ListBox* OpenAgents(ui::MainWnd* wnd) {
    wnd->LoadTransferAgents();
    EXPECT_TRUE(List(L"switch_list_item")->IsVisible());
    EXPECT_TRUE(WaitForTools());
    ui::TestDriver::Pump();
    return List(L"switch_list_item");
  }
  static std::vector<std::wstring> RowNames(ui::ListBox* list) {
    std::vector<std::wstring> names;
    for (ui::Control* row : list->GetItems()) names.push_back(row->GetName());
    return names;
  }
  static int TwoWay(const std::wstring& id) {
    int value = -1;
    AppContext::Instance().userDateDB->GetIsTwoWay(id, value);
    return value;
  }
  static int IsChat(const std::wstring& id) {
    std::vector<ui::SessionInfo> contacts;
    AppContext::Instance().userDateDB->SelectContacts(contacts);
    for (const auto& c : contacts) {
      if (c.Id == id) return c.IsChat;
    }
    return -1;
  }
  // Chat lines the client sent that carry the text.
  std::size_t LinesWith(const std::string& text) {
    std::size_t count = 0;
    for (const std::string& line : peer_.chat_socket().ReceivedTexts()) count += line.find(text) != std::string::npos;
    return count;
  }
  ui::RichEdit* Input() { return dynamic_cast<ui::RichEdit*>(driver_->Find(L"input_edit")); }
  // Selects the agent row as a click would, and waits for the service.
  void PickAgent(ui::ListBox* list, const std::wstring& agent_id) {
    ui::Control* row = list->FindSubControl(agent_id);
    ASSERT_NE(row, nullptr);
    ASSERT_TRUE(driver_->Click(row));
    ASSERT_TRUE(WaitForTools());
    ui::TestDriver::Pump();
  }
};

TEST_F(MainWndTransferTest, OnlineAgentsOfTheShopInReplyOrderWithoutTheAgent) {
  ui::MainWnd* wnd = SignInWithOpenChat();
  ASSERT_NE(wnd, nullptr);
  ui::ListBox* list = OpenAgents(wnd);
  EXPECT_EQ(peer_.state().LastRequest(kListPath)->target, kListPath);
  // kefu02 and kefu04 are online; the list also names kefu01, who asks.
  EXPECT_EQ(RowNames(list), (std::vector<std::wstring>{L"10002", L"10004"}));
  for (ui::Control* row : list->GetItems()) EXPECT_EQ(row->GetDataID(), L"SwitchList");
  auto* first = dynamic_cast<ui::Box*>(list->GetItemAt(0));
  auto* second = dynamic_cast<ui::Box*>(list->GetItemAt(1));
  EXPECT_EQ(first->FindSubControl(L"user_name")->GetText(), L"客服小刚");
  EXPECT_EQ(second->FindSubControl(L"user_name")->GetText(), L"售后小周");
  // No avatar: the default picture.
  const std::wstring default_picture = nbase::UTF8ToUTF16(
      (GetExeDir() / "resources" / "themes" / "default" / "SysFile" / "Image" / "default.jpg").u8string());
  EXPECT_EQ(second->FindSubControl(L"strPic")->GetBkImage(), default_picture);
  // The other's head picture is fetched for the sessions' head folder; the
  // next list shows it.
  ASSERT_TRUE(ui::TestDriver::RunUntil([] { return std::filesystem::exists(GetHeadImagePath("10002")); },
                                       main_wnd_test::kHangGuard));
  list = OpenAgents(wnd);
  const std::wstring picture = dynamic_cast<ui::Box*>(list->GetItemAt(0))->FindSubControl(L"strPic")->GetBkImage();
  EXPECT_NE(picture, default_picture);
  EXPECT_NE(picture.find(L"Head"), std::wstring::npos);
  ASSERT_TRUE(kit_test::SaveDocScreenshot(*driver_, "transfer-list.png"));
}

TEST_F(MainWndTransferTest, AHandOverTheServiceTakesEndsTheChatHere) {
  ui::MainWnd* wnd = SignInWithOpenChat();
  ASSERT_NE(wnd, nullptr);
  ASSERT_EQ(TwoWay(L"20001"), 1);
  ASSERT_GT(wnd->GetChatList()->GetCount(), 0u);
  PickAgent(OpenAgents(wnd), L"10004");
  EXPECT_FALSE(List(L"switch_list_item")->IsVisible());
  const auto transfers = peer_.state().Transfers();
  ASSERT_EQ(transfers.size(), 1u);
  EXPECT_EQ(transfers[0], std::make_pair(std::string("20001"), std::string("10004")));
  auto seen = peer_.state().LastRequest(kSwitchPath);
  EXPECT_EQ(seen->body, "mallUserId=20001&switchKefuId=10004");
  EXPECT_EQ(List(L"tourist_list_item")->FindSubControl(L"20001"), nullptr);
  EXPECT_EQ(wnd->GetChatList()->GetCount(), 0u);
  EXPECT_EQ(wnd->GetOpenSessionId(), L"");
  EXPECT_EQ(TwoWay(L"20001"), 0);
  EXPECT_EQ(IsChat(L"20001"), 0);
  EXPECT_FALSE(driver_->Find(L"chatLabel")->IsVisible());
  EXPECT_FALSE(driver_->Find(L"chat_label")->IsVisible());
  EXPECT_TRUE(driver_->Find(L"bk_label")->IsVisible());
}

// After 转接 the input box still took text, and Return sent it to the
// customer just handed over, whose row came back to the chat list.
TEST_F(MainWndTransferTest, AfterAHandOverNoChatIsOpenAndWhatWasTypedStaysWithThatCustomer) {
  ui::MainWnd* wnd = SignInWithOpenChat();
  ASSERT_NE(wnd, nullptr);
  // The agent opens the chat and answers with Return, as at the desk.
  wnd->SetSelectedRow(nullptr);
  ASSERT_TRUE(driver_->Click(List(L"tourist_list_item")->FindSubControl(L"20001")));
  ASSERT_EQ(wnd->GetOpenSessionId(), L"20001");
  wnd->SetFocus(Input());
  driver_->Type(L"orphan one");
  driver_->Key(VK_RETURN);
  ASSERT_TRUE(ui::TestDriver::RunUntil([&] { return wnd->PendingChatWork() == 0 && LinesWith("orphan one") == 1; },
                                       main_wnd_test::kHangGuard));
  driver_->Type(L"typed for A");

  PickAgent(OpenAgents(wnd), L"10004");
  ASSERT_EQ(peer_.state().Transfers().size(), 1u);
  EXPECT_EQ(wnd->GetOpenSessionId(), L"");
  EXPECT_FALSE(Input()->IsEnabled());
  EXPECT_EQ(Input()->GetText(), L"");
  const ui::DraftEntry* draft = wnd->FindDraft(L"20001");
  ASSERT_NE(draft, nullptr);
  ASSERT_EQ(draft->draft.size(), 1u);
  EXPECT_EQ(draft->draft[0].text, L"typed for A");

  // Return, the send button and the phrases send nothing until a chat opens.
  wnd->DoBtnSend();
  driver_->Key(VK_RETURN);
  driver_->Click(L"btn_send");
  wnd->SendTextToOpenChat("orphan two");

  // Another chat opens with the box free again; a line to it comes after
  // anything sent before, so what has not come by then was never sent.
  ui::EventArgs click;
  click.Type = ui::kEventClick;
  click.pSender = List(L"user_list_item")->FindSubControl(L"20002");
  ASSERT_NE(click.pSender, nullptr);
  wnd->OnSessionRowClick(&click);
  ASSERT_EQ(wnd->GetOpenSessionId(), L"20002");
  EXPECT_TRUE(Input()->IsEnabled());
  EXPECT_EQ(Input()->GetText(), L"");
  wnd->SendTextToOpenChat("to the next customer");
  ASSERT_TRUE(ui::TestDriver::RunUntil([&] { return LinesWith("to the next customer") == 1; }, main_wnd_test::kHangGuard));
  EXPECT_EQ(LinesWith("orphan two"), 0u);
  EXPECT_EQ(LinesWith("typed for A"), 0u);
  EXPECT_EQ(List(L"tourist_list_item")->FindSubControl(L"20001"), nullptr);
  EXPECT_EQ(TwoWay(L"20001"), 0);
  EXPECT_NE(wnd->FindDraft(L"20001"), nullptr);
}

// A hand-over answered after the agent opened another chat hid that
// chat's header and showed the background of no chat.
TEST_F(MainWndTransferTest, AnAnswerActsOnTheCustomerItWasAskedForNotOnTheChatOpenWhenItComes) {
  ui::MainWnd* wnd = SignInWithOpenChat();
  ASSERT_NE(wnd, nullptr);
  ui::ListBox* agents = OpenAgents(wnd);
  ASSERT_NE(agents->FindSubControl(L"10004"), nullptr);
  ASSERT_TRUE(driver_->Click(agents->FindSubControl(L"10004")));
  // The agent opens the next customer before the service answers.
  ui::EventArgs click;
  click.Type = ui::kEventClick;
  click.pSender = List(L"user_list_item")->FindSubControl(L"20002");
  ASSERT_NE(click.pSender, nullptr);
  wnd->OnSessionRowClick(&click);
  ASSERT_EQ(wnd->GetOpenSessionId(), L"20002");
  wnd->ShowSentMessage(L"您好，在的", L"20002", "m-transfer-2");
  ASSERT_TRUE(WaitForTools());
  ui::TestDriver::Pump();

  ASSERT_EQ(peer_.state().Transfers().size(), 1u);
  EXPECT_EQ(peer_.state().Transfers()[0].first, "20001");
  EXPECT_EQ(TwoWay(L"20001"), 0);
  EXPECT_EQ(List(L"tourist_list_item")->FindSubControl(L"20001"), nullptr);
  // The chat open now stays open and usable.
  EXPECT_EQ(wnd->GetOpenSessionId(), L"20002");
  EXPECT_TRUE(driver_->Find(L"chatLabel")->IsVisible());
  EXPECT_TRUE(driver_->Find(L"chat_label")->IsVisible());
  EXPECT_FALSE(driver_->Find(L"bk_label")->IsVisible());
  EXPECT_TRUE(Input()->IsEnabled());
  EXPECT_NE(wnd->GetChatList()->FindBubble(L"m-transfer-2"), nullptr);
}

// Two clicks on 转接 before the list came listed every agent twice.
TEST_F(MainWndTransferTest, TwoClicksBeforeTheListComesListEachAgentOnce) {
  ui::MainWnd* wnd = SignInWithOpenChat();
  ASSERT_NE(wnd, nullptr);
  wnd->LoadTransferAgents();
  ui::ListBox* list = OpenAgents(wnd);
  EXPECT_EQ(RowNames(list), (std::vector<std::wstring>{L"10002", L"10004"}));
  EXPECT_EQ(peer_.state().CountRequests(kListPath), 2u);
}

TEST_F(MainWndTransferTest, ARefusedHandOverChangesNothingAndSaysWhy) {
  ui::MainWnd* wnd = SignInWithOpenChat();
  ASSERT_NE(wnd, nullptr);
  peer_.state().SetRefuseSwitch(std::string("对方客服不在线"));
  PickAgent(OpenAgents(wnd), L"10002");
  EXPECT_EQ(peer_.state().CountRequests(kSwitchPath), 1u);
  EXPECT_TRUE(peer_.state().Transfers().empty());
  EXPECT_NE(List(L"tourist_list_item")->FindSubControl(L"20001"), nullptr);
  EXPECT_EQ(wnd->GetOpenSessionId(), L"20001");
  EXPECT_GT(wnd->GetChatList()->GetCount(), 0u);
  EXPECT_EQ(TwoWay(L"20001"), 1);
  EXPECT_TRUE(driver_->Find(L"chatLabel")->IsVisible());
  EXPECT_FALSE(driver_->Find(L"bk_label")->IsVisible());
  // The box says what the service said, and holds the window until the
  // agent closes it: it never closes by itself.
  // (a box over the window, answered by the agent, not the notice that
  // closes itself after three seconds).
  auto expect_refusal_box = [wnd](const std::wstring& text) {
    const auto& boxes = ui::GetHeadlessPlatform()->GetMessageBoxCalls();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back().owner, wnd->GetHWND());
    EXPECT_EQ(boxes.back().caption, L"提示");
    EXPECT_EQ(boxes.back().text, text);
    for (ui::Window* w : ui::GetAllWindows()) {
      auto* impl = dynamic_cast<ui::WindowImplBase*>(w);
      EXPECT_FALSE(impl && impl->GetWindowClassName() == L"MsgBox");
    }
  };
  expect_refusal_box(L"对方客服不在线");
  ASSERT_TRUE(ui::TestDriver::RunUntil([&] { return wnd->IsWindowEnabled(); }));

  // An answer that is no JSON is no hand-over either.
  peer_.state().SetRefuseSwitch(std::nullopt);
  peer::ScriptedFault raw{peer::ReplyFault::kRaw, kSwitchPath};
  raw.raw_reply = "HTTP/1.1 200 OK\r\nContent-Length: 7\r\nConnection: close\r\n\r\nbusy...";
  raw.times = 1;
  peer_.state().AddFault(raw);
  PickAgent(OpenAgents(wnd), L"10002");
  EXPECT_EQ(peer_.state().CountRequests(kSwitchPath), 2u);
  EXPECT_NE(List(L"tourist_list_item")->FindSubControl(L"20001"), nullptr);
  EXPECT_EQ(TwoWay(L"20001"), 1);
  expect_refusal_box(L"转接失败，请稍后再试");
}

TEST_F(MainWndTransferTest, WithoutAnOpenChatNothingIsSent) {
  ui::MainWnd* wnd = SignInWithOpenChat();
  ASSERT_NE(wnd, nullptr);
  wnd->SetSelectedRow(nullptr);
  PickAgent(OpenAgents(wnd), L"10002");
  EXPECT_FALSE(List(L"switch_list_item")->IsVisible());
  EXPECT_EQ(peer_.state().CountRequests(kSwitchPath), 0u);
  EXPECT_NE(List(L"tourist_list_item")->FindSubControl(L"20001"), nullptr);
  EXPECT_EQ(TwoWay(L"20001"), 1);
}

TEST_F(MainWndTransferTest, ACustomerOutsideTheChattingListKeepsItsRowsButNotItsFlags) {
  ui::MainWnd* wnd = SignInWithOpenChat();
  ASSERT_NE(wnd, nullptr);
  // The open chat is that of a row in the all-sessions list only.
  ui::Control* row = List(L"user_list_item")->FindSubControl(L"20002");
  ASSERT_NE(row, nullptr);
  wnd->SetSelectedRow(row);
  PickAgent(OpenAgents(wnd), L"10002");
  EXPECT_EQ(peer_.state().Transfers().back(), std::make_pair(std::string("20002"), std::string("10002")));
  EXPECT_EQ(TwoWay(L"20002"), 0);
  EXPECT_EQ(IsChat(L"20002"), 0);
  EXPECT_NE(List(L"user_list_item")->FindSubControl(L"20002"), nullptr);
  EXPECT_NE(List(L"tourist_list_item")->FindSubControl(L"20001"), nullptr);
  EXPECT_GT(wnd->GetChatList()->GetCount(), 0u);
  EXPECT_TRUE(driver_->Find(L"bk_label")->IsVisible());
}

TEST_F(MainWndTransferTest, AgentListsTheWindowCannotUseStayEmpty) {
  ui::MainWnd* wnd = SignInWithOpenChat();
  ASSERT_NE(wnd, nullptr);
  struct Case {
    const char* name;
    std::string raw;  // empty: the host's own reply with code
    int code;
  } cases[] = {
      {"another code", "", 0},
      {"no brace", "service busy", 1},
      {"broken JSON", "{\"code\":1,\"data\":[{\"userId\":", 1},
      {"data not a list", "{\"code\":1,\"data\":{\"userId\":\"10002\"}}", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    peer_.state().SetAgentListCode(c.code);
    if (!c.raw.empty()) {
      peer::ScriptedFault raw{peer::ReplyFault::kRaw, kListPath};
      raw.raw_reply = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(c.raw.size()) +
                      "\r\nConnection: close\r\n\r\n" + c.raw;
      raw.times = 1;
      peer_.state().AddFault(raw);
    }
    ui::ListBox* list = OpenAgents(wnd);
    EXPECT_TRUE(list->IsVisible());
    EXPECT_EQ(list->GetCount(), 0u);
  }
  // A list the test gives: the signed-in agent is left out wherever it is.
  peer_.state().SetAgentListCode(1);
  peer_.state().SetAgentList(std::vector<peer::PeerState::ListedAgent>{
      {"10003", "客服小琳", ""}, {"10001", "客服小美", ""}, {"10002", "客服小刚", "/images/avatar/kefu02.png"}});
  ui::ListBox* list = OpenAgents(wnd);
  EXPECT_EQ(RowNames(list), (std::vector<std::wstring>{L"10003", L"10002"}));
  EXPECT_EQ(dynamic_cast<ui::Box*>(list->GetItemAt(0))->FindSubControl(L"user_name")->GetText(), L"客服小琳");
}

}  // namespace
