/*
 * Helpers for bubble tests. StartKit starts the test kit in a private home and remembers the
 * install folder. ChatWindow holds one ConList whose bubbled notify and click events are recorded
 * in order. Message builds a MessageInfo whose sender name, sender id, date and time depend only
 * on whether it is own. ChatListTest owns the window and the shown messages from SetUp to
 * TearDown.
 */
#include "chat_content/bubble_test_util.h"

#include <stdlib.h>

#include "chat_content/bubble_item.h"
#include "core/app_context.h"
#include "core/path_util.h"
#include "framework/ui/box.h"
#include "framework/ui/global_manager.h"
#include "framework/ui/test_driver.h"
#include "framework/ui/private_kit_test_util.h"
#include "platform/app_folders.h"

namespace bubble_test {

namespace {

// Empty until StartKit runs; InstallFolder returns it as is.
std::filesystem::path g_install;

}  // namespace

void StartKit() { g_install = kit_test::StartKitInPrivateHome("orv_chat_content_test"); }

std::filesystem::path InstallFolder() { return g_install; }

ChatWindow::ChatWindow(int width, int height) {
  Create(nullptr, L"chat", 0, 0, true, ui::UiRect(0, 0, width, height));
  auto* root = new ui::VBox;
  root->SetBkColor(L"bk_wnd");
  list = new ui::ConList;
  list->SetName(L"chat_news_List");
  list->SetPadding(ui::UiRect(16, 12, 16, 12));
  root->Add(list);
  AttachRoot(root);
  // Both handlers only record what they see and return true: notify codes come from wParam, clicks
  // from the sender's name.
  list->AttachBubbledEvent(ui::kEventNotify, [this](ui::EventArgs* args) {
    notified.push_back(static_cast<int>(args->wParam));
    return true;
  });
  list->AttachBubbledEvent(ui::kEventClick, [this](ui::EventArgs* args) {
    clicked.push_back(args->pSender->GetName());
    return true;
  });
  ShowWindow(true, false);
}

ui::MessageInfo Message(int kind, bool own, const std::wstring& msg_id, const std::wstring& content) {
  ui::MessageInfo m;
  m.msgType = kind;
  m.isOwn = own;
  m.MsgId = msg_id;
  m.content = content;
  m.senderName = own ? L"客服小欧" : L"顾客";
  // Own messages get "1001" and others "2001"; tests compare control data IDs against these.
  m.fromId = own ? L"1001" : L"2001";
  m.Date = L"26-05-03";
  m.Time = L"10:05";
  return m;
}

void ChatListTest::SetUp() {
  StartKit();
  window_ = new ChatWindow;
}

void ChatListTest::TearDown() {
  if (window_) window_->Destroy();
  // Destroy ends in OnFinalMessage deleting the window; pumping lets that happen before the
  // pointer is cleared.
  ui::TestDriver::Pump();
  window_ = nullptr;
}

ui::BubbleItem* ChatListTest::Show(const ui::MessageInfo& message) {
  // messages_ is a std::list, so the address handed to AddMessage stays valid as later messages
  // are appended.
  messages_.push_back(message);
  return window_->list->AddMessage(&messages_.back());
}

void ChatListTest::Layout() {
  window_->UpdateLayout();
  ui::TestDriver::Pump();
}

}  // namespace bubble_test
