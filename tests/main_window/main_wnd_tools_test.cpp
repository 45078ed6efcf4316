// The agent tools over the signed-in main window and the service host: the
// presence picker with its automatic-reply window, quick phrases sent to
// the open chat, and common phrases put into the input box.

#include <gtest/gtest.h>

#include "connection/websocket_client.h"
#include "framework/ui/list_box.h"
#include "framework/ui/rich_edit.h"
#include "main_window/main_wnd_test_util.h"
#include "tools/tools_road.h"
#include "peer/peer_chat_socket.h"
#include "tools/automatic_reply.h"
#include "tools/common_phrases_form.h"
#include "tools/online_state_wnd.h"
#include "tools/phrase_file.h"

#include <cstdlib>
#include <fstream>

#include "core/user_date_db.h"
#include "tools/online_state.h"

namespace {

using main_wnd_test::CountWindows;
using main_wnd_test::FindWindowOfClass;
using std::chrono::milliseconds;

class MainWndToolsTest : public main_wnd_test::MainWndChatTest {
 protected:
  static void WritePhrases(const std::filesystem::path& file, const std::string& bytes) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
  }
};

// The presence is the agent's own display: picking busy or away opens the
// automatic-reply window over the masked popup, and the service hears
// nothing of it.
TEST_F(MainWndToolsTest, BusyAndAwayOpenTheAutomaticReplyWindowAndNothingIsSent) {
  ASSERT_NE(SignIn(), nullptr);
  ASSERT_TRUE(WaitForChatLinks(1));
  // The pick shows while the link is up.
  ASSERT_TRUE(ui::TestDriver::RunUntil([this] { return !driver_->Visible(L"web_loding"); }));
  // What the start asks of the service (goods, pictures) is over first.
  ui::TestDriver::RunUntil([] { return !ToolsRoadsBusy(); }, main_wnd_test::kHangGuard);
  ui::TestDriver::RunUntil([] { return false; }, std::chrono::milliseconds(300));
  const std::size_t requests = peer_.state().Requests().size();
  const std::size_t frames = peer_.chat_socket().ReceivedTexts().size();
  const struct {
    const wchar_t* button;
    const wchar_t* text;
    const wchar_t* picture;
  } cases[] = {{L"btn_busy", L"忙碌", L"online\\on_busy.png"}, {L"btn_away", L"离开", L"online\\on_away.png"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ui::OnlineStateWnd* popup = ui::OnlineStateWnd::Open(wnd_->GetHWND());
    ASSERT_NE(popup, nullptr);
    EXPECT_FALSE(wnd_->IsWindowEnabled());
    ui::TestDriver picker(popup);
    ui::TestDriver::Pump();
    ASSERT_TRUE(picker.Click(c.button));
    ui::TestDriver::Pump();
    auto* reply = FindWindowOfClass(L"AutomaticReply");
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(reply->GetOwner(), popup->GetHWND());
    EXPECT_FALSE(popup->IsWindowEnabled());
    EXPECT_TRUE(picker.Visible(L"mask_layer"));
    EXPECT_EQ(driver_->Text(L"btn_on_line"), c.text);
    EXPECT_NE(driver_->Find(L"btn_on_line")->GetBkImage().find(c.picture), std::wstring::npos);
    reply->Close();
    popup->Close();
    ui::TestDriver::Pump();
    EXPECT_TRUE(wnd_->IsWindowEnabled());
  }
  ui::TestDriver::RunUntil([] { return false; }, std::chrono::milliseconds(300));
  EXPECT_EQ(peer_.state().Requests().size(), requests);
  EXPECT_EQ(peer_.chat_socket().ReceivedTexts().size(), frames);
}

// The presence says nothing the link does not: 离线 while it is down or
// being re-established, whatever the agent picked; the pick comes back with
// the link.
TEST_F(MainWndToolsTest, ThePresenceSaysOfflineWhileTheLinkIsDownAndThePickComesBackWithIt) {
  ASSERT_NE(SignIn(), nullptr);
  ASSERT_TRUE(ui::TestDriver::RunUntil([this] { return !driver_->Visible(L"web_loding"); }));
  EXPECT_EQ(driver_->Text(L"btn_on_line"), L"在线");

  peer_.chat_socket().SetRefuseConnections(true);
  peer_.chat_socket().DropConnections();
  ASSERT_TRUE(ui::TestDriver::RunUntil(
      [this] { return driver_->Visible(L"web_loding") && peer_.chat_socket().RefusedHandshakes() >= 1; }));
  EXPECT_EQ(driver_->Text(L"btn_on_line"), L"离线");
  EXPECT_NE(driver_->Find(L"btn_on_line")->GetBkImage().find(L"online\\on_offline.png"), std::wstring::npos);

  // Busy picked while the link is down.
  ui::OnlineStateWnd* popup = ui::OnlineStateWnd::Open(wnd_->GetHWND());
  ASSERT_NE(popup, nullptr);
  ui::TestDriver picker(popup);
  ui::TestDriver::Pump();
  ASSERT_TRUE(picker.Click(L"btn_busy"));
  ui::TestDriver::Pump();
  ASSERT_NE(FindWindowOfClass(L"AutomaticReply"), nullptr);
  FindWindowOfClass(L"AutomaticReply")->Close();
  ui::TestDriver::Pump();
  popup->Close();
  ui::TestDriver::Pump();
  EXPECT_EQ(driver_->Text(L"btn_on_line"), L"离线");

  // The window's tick, run at once, dials again.
  peer_.chat_socket().SetRefuseConnections(false);
  ASSERT_TRUE(ui::TestDriver::RunUntil(
      [this] {
        wnd_->SendMessage(WM_TIMER, ui::WebsocketClient::kPingTimerId);
        return !driver_->Visible(L"web_loding");
      }));
  EXPECT_EQ(driver_->Text(L"btn_on_line"), L"忙碌");
  EXPECT_NE(driver_->Find(L"btn_on_line")->GetBkImage().find(L"online\\on_busy.png"), std::wstring::npos);
}

TEST_F(MainWndToolsTest, AQuickPhraseGoesToTheOpenChatsCustomer) {
  WritePhrases(PhraseFile::AutomaticReplyPath(), "您好，请问有什么可以帮您？\r\n");
  StoreContacts(2);
  ASSERT_NE(SignIn(), nullptr);
  ASSERT_TRUE(WaitForChatLinks(1));
  ASSERT_EQ(wnd_->OpenChat(wnd_->FindSession(L"20002")), 1);
  ui::TestDriver::Pump();
  ui::AutomaticReply* reply = ui::AutomaticReply::Open(wnd_->GetHWND(), wnd_->GetHWND());
  ASSERT_NE(reply, nullptr);
  ui::TestDriver driver(reply);
  ui::TestDriver::Pump();
  auto* list = dynamic_cast<ui::ListBox*>(driver.Find(L"list_auto_phrases"));
  ASSERT_EQ(list->GetCount(), 1u);
  driver.Click(list->GetItemAt(0));
  ui::TestDriver::Pump();
  EXPECT_EQ(CountWindows(L"AutomaticReply"), 0);
  ASSERT_TRUE(peer_.chat_socket().WaitUntil(
      [this] {
        for (const auto& text : peer_.chat_socket().ReceivedTexts()) {
          if (text.find("请问有什么可以帮您") != std::string::npos) return true;
        }
        return false;
      },
      std::chrono::seconds(5)));
  bool to_customer = false;
  for (const auto& text : peer_.chat_socket().ReceivedTexts()) {
    if (text.find("请问有什么可以帮您") != std::string::npos) to_customer = text.find("20002") != std::string::npos;
  }
  EXPECT_TRUE(to_customer);
}

TEST_F(MainWndToolsTest, ACommonPhraseLandsInTheInputBoxAfterTheTypedText) {
  WritePhrases(PhraseFile::CommonPhrasesPath(), "稍等，马上为您查询。\r\n");
  ASSERT_NE(SignIn(), nullptr);
  auto* input = dynamic_cast<ui::RichEdit*>(driver_->Find(L"input_edit"));
  input->SetText(L"亲，");
  ui::CommonPhrasesForm* form = ui::CommonPhrasesForm::Open(wnd_->GetHWND());
  ASSERT_NE(form, nullptr);
  ui::TestDriver driver(form);
  ui::TestDriver::Pump();
  auto* list = dynamic_cast<ui::ListBox*>(driver.Find(L"list_phrases"));
  ASSERT_EQ(list->GetCount(), 1u);
  driver.Click(list->GetItemAt(0));
  ui::TestDriver::Pump();
  EXPECT_EQ(input->GetText(), L"亲，稍等，马上为您查询。");
  EXPECT_TRUE(wnd_->IsWindowEnabled());
}


// The main window as the agent sees it with the tools in use: busy, and
// the open customer's to-do items beside the chat (ORV_UPDATE_SCREENSHOTS=1
// copies the picture into docs/screenshots).
TEST_F(MainWndToolsTest, TheWindowWithAPresenceAndToDoItems) {
  StoreContacts(2);
  ASSERT_NE(SignIn(), nullptr);
  for (const wchar_t* fid : {L"20001"}) {
    std::vector<ui::ToDoItem> items;
    ui::UserDateDB::Instance().SelectToDos(fid, items);
    for (const auto& item : items) ui::UserDateDB::Instance().DeleteToDo(fid, item.id);
  }
  ui::UserDateDB::Instance().InsertToDo({1, L"20001", L"周五前补发赠品"});
  ui::UserDateDB::Instance().InsertToDo({2, L"20001", L"客户希望改为顺丰快递，运费差价已确认由店铺承担，发货前再电话确认一次收货地址。"});
  ui::UserDateDB::Instance().InsertToDo({3, L"20001", L"开具电子发票"});
  ASSERT_EQ(wnd_->OpenChat(wnd_->FindSession(L"20001")), 1);
  wnd_->SetOnlineState(kOnlineStateBusy);
  ui::TestDriver::Pump();
  EXPECT_EQ(driver_->Text(L"to_do_tip"), L"3");
  const std::filesystem::path shot = std::filesystem::temp_directory_path() / "orv_main_window_tools.png";
  ASSERT_TRUE(driver_->SavePng(shot));
  if (std::getenv("ORV_UPDATE_SCREENSHOTS")) {
    std::filesystem::copy_file(shot, std::filesystem::path(ORV_SOURCE_DIR) / "docs/screenshots/main-window-tools.png",
                               std::filesystem::copy_options::overwrite_existing);
  }
}

}  // namespace
