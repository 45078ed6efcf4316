// The input area's height: the agent drags the bar above the input box,
// the window's height bounds it, and the quit command keeps what was chosen.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "chat_content/con_list.h"
#include "core/config_ini.h"
#include "framework/base/string_util.h"
#include "framework/ui/clipboard.h"
#include "framework/ui/list_box.h"
#include "framework/ui/rich_edit.h"
#include "framework/ui/window_host.h"
#include "main_window/main_wnd_test_util.h"
#include "peer/peer_chat_socket.h"
#include "platform/ini_file.h"

namespace {

using std::chrono::milliseconds;

class MainWndInputTest : public main_wnd_test::MainWndTest {
 protected:
  // Signs in, opens a chat and fills it past one screen.
  ui::MainWnd* OpenLongChat() {
    StoreContacts(2);
    ui::MainWnd* wnd = SignIn();
    if (!wnd) return nullptr;
    auto* all = static_cast<ui::ListBox*>(driver_->Find(L"user_list_item"));
    wnd->SetSelectedRow(all ? all->FindSubControl(L"20001") : nullptr);
    wnd->OpenSession();
    driver_->Find(L"chatLabel")->SetVisible(true);
    for (int i = 0; i < 40; ++i) {
      wnd->ShowSentMessage(L"第 " + std::to_wstring(i) + L" 条", L"20001", "long-" + std::to_string(i), 0);
    }
    wnd->PaintNow();
    return wnd;
  }
  // Drags the bar's top edge by dy (negative is up).
  void DragBar(int dy) {
    const ui::UiRect pos = driver_->Find(L"editLabel")->GetPos();
    const ui::CPoint from(pos.left + 200, pos.top + 2);
    driver_->Drag(from, ui::CPoint(from.x, from.y + dy));
    wnd_->PaintNow();
  }
  int BarHeight() { return driver_->Find(L"editLabel")->GetFixedHeight(); }
};

TEST_F(MainWndInputTest, DraggingTheBarResizesTheInputAreaAndKeepsTheChatAtItsEnd) {
  ui::MainWnd* wnd = OpenLongChat();
  ASSERT_NE(wnd, nullptr);
  ui::ConList* chat = wnd->GetChatList();
  ASSERT_NE(chat, nullptr);
  ASSERT_GT(chat->GetScrollRange().cy, 0);
  ASSERT_EQ(BarHeight(), 240);
  const int chat_height = chat->GetPos().GetHeight();

  chat->SetScrollPos(ui::CSize(0, 0));
  DragBar(-60);
  EXPECT_EQ(BarHeight(), 300);
  EXPECT_EQ(driver_->Find(L"editLabel")->GetPos().GetHeight(), 300);
  EXPECT_EQ(chat->GetPos().GetHeight(), chat_height - 60);
  // The list was laid out for its new height before it went to its end.
  EXPECT_EQ(chat->GetScrollPos().cy, chat->GetScrollRange().cy);

  // Below its least height the bar stops.
  DragBar(400);
  EXPECT_EQ(BarHeight(), 140);

  // A drag that does not start on the bar leaves the list where it is.
  chat->SetScrollPos(ui::CSize(0, 0));
  ASSERT_TRUE(driver_->Click(L"input_edit"));
  const ui::CPoint in_box = driver_->CenterOf(driver_->Find(L"input_edit"));
  wnd->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(in_box.x, in_box.y - 30));
  EXPECT_EQ(chat->GetScrollPos().cy, 0);
  EXPECT_EQ(BarHeight(), 140);
}

TEST_F(MainWndInputTest, TheWindowsHeightBoundsTheInputArea) {
  ui::MainWnd* wnd = OpenLongChat();
  ASSERT_NE(wnd, nullptr);
  wnd->Resize(1220, 830, false, false);
  wnd->PaintNow();
  struct Case {
    const char* name;
    int window_height;  // reported during a drag of the bottom frame
    int drag;
    int bar;
  } cases[] = {
      {"tall window", 830, -1000, 600},
      {"shorter window", 700, -1000, 470},
      {"down again", 700, 100, 370},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ui::UiRect client = wnd->GetClientRect();
    wnd->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(client.right / 2, client.bottom - 1));
    ASSERT_EQ(wnd->GetFrameDragEdge(), HTBOTTOM);
    wnd->OnHostResized(client.GetWidth(), c.window_height);
    wnd->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(client.right / 2, client.bottom - 1));
    EXPECT_EQ(driver_->Find(L"editLabel")->GetMaxHeight(), c.window_height - 230);
    DragBar(c.drag);
    EXPECT_EQ(BarHeight(), c.bar);
  }
}

// The box holds 5,000 UTF-16 units; what goes past them is cut, and the
// line under the box says how much until the box has room again.
TEST_F(MainWndInputTest, TextPastTheLimitIsCutAndTheAgentIsToldHowMuch) {
  ui::MainWnd* wnd = OpenLongChat();
  ASSERT_NE(wnd, nullptr);
  auto* input = static_cast<ui::RichEdit*>(driver_->Find(L"input_edit"));
  const std::wstring hint = driver_->Text(L"enter");
  ASSERT_EQ(hint, L"Enter 发送，Ctrl+Enter 换行");
  ASSERT_TRUE(driver_->Click(L"input_edit"));
  auto paste = [&](const std::wstring& text) {
    ui::GetHostPlatform()->SetClipboardData(ui::kClipboardText, nbase::UTF16ToUTF8(text));
    driver_->Key('V', true);
  };
  struct Case {
    const char* name;
    std::function<void()> act;
    int length;
    std::wstring line;  // under the box
  } cases[] = {
      {"a paste far past the limit", [&] { paste(std::wstring(85000, L'字')); }, 5000,
       L"超出 5000 字，已截去 80000 字"},
      {"one more typed", [&] { driver_->Type(L"x"); }, 5000, L"超出 5000 字，已截去 1 字"},
      {"a deletion makes room", [&] { driver_->Key(VK_BACK); }, 4999, hint},
      {"a paste that fits", [&] { paste(L"好"); }, 5000, hint},
      {"a text put in by pieces, cut in two places", [&] {
         input->SetText(L"");
         // An unknown face code goes; the runs around it are inserts of their own.
         paste(std::wstring(4990, L'a') + L"f[999999]" + std::wstring(30, L'b') + L"f[999999]" +
               std::wstring(5, L'c'));
       },
       5000, L"超出 5000 字，已截去 25 字"},
      {"a copy text's separators are text too", [&] {
         input->SetText(L"");
         paste(std::wstring(4990, L'a') + L"\x1f" + std::wstring(30, L'b') + L"\x1f" + std::wstring(5, L'c'));
       },
       5000, L"超出 5000 字，已截去 27 字"},
      {"the box sent and emptied", [&] { input->SetText(L""); }, 0, hint},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.act();
    EXPECT_EQ(input->GetTextLength(), c.length);
    EXPECT_EQ(driver_->Text(L"enter"), c.line);
  }
}

TEST_F(MainWndInputTest, QuitKeepsTheDraggedHeight) {
  ui::MainWnd* wnd = SignIn();
  ASSERT_NE(wnd, nullptr);
  ASSERT_TRUE(WaitForChatLinks(1));
  wnd->PaintNow();
  DragBar(-45);
  ASSERT_EQ(BarHeight(), 285);
  ASSERT_TRUE(driver_->Click(L"quit_login"));
  driver_.reset();
  ui::TestDriver::Pump();
  EXPECT_EQ(platform::GetPrivateProfileString(L"config", L"RechEditSize", L"<none>", GetConfigIniPath()), L"285");
  EXPECT_TRUE(peer_.chat_socket().WaitUntil([this] { return peer_.chat_socket().OpenConnections() == 0; },
                                            milliseconds(3000)));
}

}  // namespace
