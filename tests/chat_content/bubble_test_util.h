#pragma once
// Bubbles without the main window: the kit on the repository's skins
// (strict, headless), an installation and a data folder of this test
// program's own, and a plain window holding a chat list.

#include <gtest/gtest.h>

#include <filesystem>
#include <list>
#include <string>
#include <vector>

#include "chat_content/con_list.h"
#include "framework/ui/window.h"
#include "main_window/message_info.h"

namespace bubble_test {

// Once per program; the calling thread becomes the UI thread.
void StartKit();
std::filesystem::path InstallFolder();

// A window with one chat list filling it.
class ChatWindow : public ui::Window {
 public:
  explicit ChatWindow(int width = 720, int height = 600);
  ui::ConList* list = nullptr;  // "chat_news_List"
  // Notify events (53) that reached the list: their codes, in order.
  std::vector<int> notified;
  // Clicks that reached the list, by the clicked control's name.
  std::vector<std::wstring> clicked;

 protected:
  // Destroy() ends here: the window goes with its controls.
  void OnFinalMessage(HWND) override { delete this; }
};

// A message as the chat list gets it; texts are placeholders unless set.
ui::MessageInfo Message(int kind, bool own, const std::wstring& msg_id, const std::wstring& content = L"hello");

class ChatListTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Appends the message to messages_ and shows it.
  ui::BubbleItem* Show(const ui::MessageInfo& message);
  // Lays the window out as painting would.
  void Layout();

  ChatWindow* window_ = nullptr;
  std::list<ui::MessageInfo> messages_;
};

}  // namespace bubble_test
