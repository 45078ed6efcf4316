// The main window's keys on a real display, pressed through the X server
// as the agent presses them: Return sends and Ctrl+Return or Shift+Return
// break the line; the clipboard keys work in the three search boxes; Esc
// closes the face picker, the tool windows and the hand-over list.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

#include "chat_content/con_list.h"
#include "framework/ui/clipboard.h"
#include "framework/ui/list_box.h"
#include "framework/ui/rich_edit.h"
#include "framework/ui/window_host.h"
#include "main_window/main_wnd_xvfb_test_util.h"
#include "tools/order_info_wnd.h"

namespace {

using std::chrono::milliseconds;

using main_wnd_test::ClickAt;
using main_wnd_test::CountWindows;
using main_wnd_test::Viewable;
using main_wnd_test::Xdotool;

class MainWndKeysGtkTest : public main_wnd_test::MainWndGtkFixture {
 protected:
  void SetUp() override {
    main_wnd_test::MainWndGtkFixture::SetUp();
    if (HasFatalFailure()) return;
    StoreContacts(3);
    wnd_ = SignIn();
    ASSERT_NE(wnd_, nullptr);
    ASSERT_TRUE(ui::TestDriver::RunUntil([this] { return wnd_->GetHost()->GetNativeId() != 0 && Viewable(wnd_); }));
    ui::TestDriver::RunUntil([] { return false; }, milliseconds(300));  // mapped and drawn
  }
  void TearDown() override {
    if (wnd_) ui::TestDriver::RunUntil([this] { return wnd_->PendingChatWork() == 0; }, main_wnd_test::kHangGuard);
    MainWndTest::TearDown();
  }

  // The chat of the first customer, opened by a click on its row.
  void OpenChat() {
    ASSERT_TRUE(Click(L"user_list"));
    auto* all = static_cast<ui::ListBox*>(driver_->Find(L"user_list_item"));
    ui::Control* row = all->FindSubControl(L"20001");
    ASSERT_NE(row, nullptr);
    ASSERT_TRUE(ClickAt(wnd_, row));
    ASSERT_TRUE(ui::TestDriver::RunUntil([this] { return driver_->Visible(L"chat_news_List"); }));
    ui::TestDriver::RunUntil([] { return false; }, milliseconds(200));
  }
  bool Click(const std::wstring& name) {
    ui::Control* control = driver_->Find(name);
    if (!control || !ClickAt(wnd_, control)) return false;
    ui::TestDriver::RunUntil([] { return false; }, milliseconds(150));
    return true;
  }
  // Keys by their X names, e.g. "ctrl+v Return", one after the other.
  static void Keys(const std::string& keysyms) {
    ASSERT_EQ(Xdotool("key --delay 40 " + keysyms), 0);
    ui::TestDriver::RunUntil([] { return false; }, milliseconds(200));
  }
  static void TypeText(const std::string& text) {
    ASSERT_EQ(Xdotool("type --delay 40 '" + text + "'"), 0);
    ui::TestDriver::RunUntil([] { return false; }, milliseconds(200));
  }
  static void PutOnClipboard(const std::string& text) {
    ui::GetHostPlatform()->SetClipboardData(ui::kClipboardText, text);
  }
  static std::string Clipboard() {
    std::string bytes;
    return ui::GetHostPlatform()->GetClipboardData(ui::kClipboardText, &bytes) ? bytes : std::string("<none>");
  }
  ui::RichEdit* Box(const std::wstring& name) { return static_cast<ui::RichEdit*>(driver_->Find(name)); }
};

TEST_F(MainWndKeysGtkTest, ReturnSendsAndCtrlOrShiftReturnBreakTheLine) {
  OpenChat();
  ASSERT_FALSE(HasFatalFailure());
  ui::RichEdit* input = Box(L"input_edit");
  ASSERT_TRUE(Click(L"input_edit"));
  ASSERT_TRUE(input->IsFocused());
  const std::size_t rows = wnd_->GetChatList()->GetCount();

  TypeText("ab");
  Keys("ctrl+Return");
  TypeText("cd");
  Keys("shift+Return");
  TypeText("ef");
  EXPECT_EQ(input->GetText(), L"ab\rcd\ref");
  EXPECT_EQ(wnd_->GetChatList()->GetCount(), rows) << "nothing sent yet";

  Keys("Return");
  ASSERT_TRUE(ui::TestDriver::RunUntil([&] { return wnd_->GetChatList()->GetCount() == rows + 1; }));
  EXPECT_EQ(wnd_->GetRecentMessages().back().content, L"ab\rcd\ref");
  EXPECT_TRUE(input->GetText().empty());
}

TEST_F(MainWndKeysGtkTest, TheClipboardKeysWorkInTheSearchBoxes) {
  struct Case {
    const wchar_t* box;
    const wchar_t* tab;  // the right panel's tab that shows the box
  } cases[] = {{L"user_search_list", nullptr}, {L"order_search_in", L"trading_order"},
               {L"all_good_search_in", L"commodity_info"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.box, c.box + wcslen(c.box)));
    if (c.tab) {
      ASSERT_TRUE(Click(c.tab));
    }
    ASSERT_TRUE(Click(c.box));
    ASSERT_TRUE(driver_->Focused(c.box));
    ui::RichEdit* box = Box(c.box);

    // The order number a customer sent, pasted.
    PutOnClipboard("1208800042");
    Keys("ctrl+v");
    EXPECT_EQ(box->GetText(), L"1208800042");
    // Copied out again.
    PutOnClipboard("other");
    Keys("ctrl+a ctrl+c");
    EXPECT_EQ(Clipboard(), "1208800042");
    // And cut.
    PutOnClipboard("other");
    Keys("ctrl+a ctrl+x");
    EXPECT_EQ(box->GetText(), L"");
    EXPECT_EQ(Clipboard(), "1208800042");
  }
  EXPECT_EQ(Box(L"input_edit")->GetText(), L"") << "the input box took none of it";
}

TEST_F(MainWndKeysGtkTest, EscClosesThePickerTheToolWindowsAndTheHandOverList) {
  OpenChat();
  ASSERT_FALSE(HasFatalFailure());
  struct Case {
    const char* name;
    std::function<void()> open;
    std::function<bool()> shown;
  };
  auto window_of = [](const wchar_t* class_name) {
    return [class_name] {
      ui::WindowImplBase* w = main_wnd_test::FindWindowOfClass(class_name);
      return w && w->GetHost()->GetNativeId() != 0 && Viewable(w);
    };
  };
  const Case cases[] = {
      {"face picker", [this] { Click(L"btn_face"); }, window_of(L"EmojiForm")},
      {"聊天记录", [this] { Click(L"btn_msg_record"); }, window_of(L"CChatRecordWndUI")},
      {"常用语", [this] { Click(L"btn_common_phrases"); }, window_of(L"CommonPhrasesWnd")},
      {"自动回复", [this] { Click(L"btn_automatic_reply"); }, window_of(L"AutomaticReply")},
      {"订单详情", [] { ui::OrderInfoWnd::Open(L"1208800042"); }, window_of(L"OrderInfoWnd")},
      {"hand-over list", [this] { Click(L"btn_switch"); }, [this] { return driver_->Visible(L"switch_list_item"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.open();
    ASSERT_TRUE(ui::TestDriver::RunUntil(c.shown));
    ui::TestDriver::RunUntil([] { return false; }, milliseconds(300));  // mapped and focused
    Keys("Escape");
    EXPECT_TRUE(ui::TestDriver::RunUntil([&] { return !c.shown(); }));
    EXPECT_TRUE(wnd_->IsWindowEnabled()) << "the main window is given back";
    // What Esc left open goes, so that the next case starts as the first.
    for (const wchar_t* name : {L"EmojiForm", L"CChatRecordWndUI", L"CommonPhrasesWnd", L"AutomaticReply",
                                L"OrderInfoWnd"}) {
      if (ui::WindowImplBase* left = main_wnd_test::FindWindowOfClass(name)) left->Close();
    }
    driver_->Find(L"switch_list_item")->SetVisible(false);
    ui::TestDriver::RunUntil([] { return false; }, milliseconds(300));
  }
  // The main window itself stays open on Esc.
  Keys("Escape");
  EXPECT_TRUE(Viewable(wnd_));
}

}  // namespace
