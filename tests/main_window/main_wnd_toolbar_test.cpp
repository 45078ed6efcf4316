// The main window's toolbar and rows as the agent clicks them: each name
// reaches its command, the tool windows hold the main window until they
// close, quitting posts its two messages in order, and buttons that do
// nothing (or names nobody knows) leave everything as it was.

#include <gtest/gtest.h>

#include <algorithm>
#include <cwchar>
#include <string>
#include <vector>

#include "framework/ui/button.h"
#include "framework/ui/headless_host.h"
#include "framework/ui/list_box.h"
#include "framework/ui/rich_edit.h"
#include "main_window/main_wnd_notify.h"
#include "main_window/main_wnd_test_util.h"

namespace {

using main_wnd_test::CountWindows;

class MainWndToolbarTest : public main_wnd_test::MainWndTest {
 protected:
  void SetUp() override {
    MainWndTest::SetUp();
    StoreContacts(3);
    wnd_ = SignIn();
  }
  void OpenChat() {
    auto* all = static_cast<ui::ListBox*>(driver_->Find(L"user_list_item"));
    wnd_->SetSelectedRow(all->FindSubControl(L"20001"));
    wnd_->OpenSession();
  }
  ui::RichEdit* Input() { return static_cast<ui::RichEdit*>(driver_->Find(L"input_edit")); }
  // A click on a control of that name and data id, raised where the skin
  // has no such control (order cards, buttons other skins have).
  bool ClickNamed(const std::wstring& name, const std::wstring& data_id = L"") {
    auto* button = new ui::Button;
    button->SetName(name);
    button->SetDataID(data_id);
    static_cast<ui::Box*>(driver_->Find(L"editLabel"))->Add(button);
    ui::EventArgs args;
    args.Type = ui::kEventClick;
    args.pSender = button;
    button->SendEvent(args);
    return true;
  }
  ui::Window* FindWindow(const std::wstring& class_name) {
    for (ui::Window* w : ui::GetAllWindows()) {
      auto* impl = dynamic_cast<ui::WindowImplBase*>(w);
      if (impl && impl->GetWindowClassName() == class_name && !impl->IsClosing()) return impl;
    }
    return nullptr;
  }
};

TEST_F(MainWndToolbarTest, EachToolWindowHoldsTheMainWindowUntilItCloses) {
  ASSERT_NE(wnd_, nullptr);
  struct Case {
    const wchar_t* button;
    const wchar_t* window;
    const wchar_t* title;
    bool input_focused;
  } cases[] = {
      {L"btn_common_phrases", L"CommonPhrasesWnd", L"常用语", true},
      {L"btn_on_line", L"online_state_wnd", L"在线状态", false},
      {L"btn_automatic_reply", L"AutomaticReply", L"自动回复", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.button, c.button + std::wcslen(c.button)));
    wnd_->SetFocus(nullptr);
    ASSERT_TRUE(driver_->Click(c.button));
    ui::Window* tool = FindWindow(c.window);
    ASSERT_NE(tool, nullptr);
    EXPECT_EQ(CountWindows(c.window), 1);
    EXPECT_EQ(tool->GetWindowText(), c.title);
    EXPECT_FALSE(wnd_->IsWindowEnabled());
    EXPECT_EQ(driver_->Focused(L"input_edit"), c.input_focused);
    tool->Close();
    ui::TestDriver::Pump();
    EXPECT_EQ(CountWindows(c.window), 0);
    EXPECT_TRUE(wnd_->IsWindowEnabled());
  }
}

// The tools of the input area, in the skin's order.
constexpr const wchar_t* kTools[] = {L"btn_face",           L"btn_image",           L"btn_file",
                                     L"btn_video",          L"btn_capture",         L"btn_common_phrases",
                                     L"btn_automatic_reply", L"btn_switch",          L"btn_msg_record"};

// At the window's smallest size the tools take a second line rather than
// run off the input area; at its usual size they keep one line with the
// transfer and the history at its right end. Either way each tool lies
// wholly inside the input area, no two overlap, and a click at its middle
// reaches it.
TEST_F(MainWndToolbarTest, EveryToolStaysWithinReachAtEachSize) {
  ASSERT_NE(wnd_, nullptr);
  OpenChat();
  const ui::CSize smallest = wnd_->GetMinInfo();
  ASSERT_EQ(smallest, ui::CSize(960, 640));
  struct Case {
    const char* name;
    ui::CSize size;
    bool one_line;
  } cases[] = {
      {"smallest", smallest, false},
      {"usual", ui::CSize(1220, 830), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    wnd_->Resize(c.size.cx, c.size.cy, false, false);
    wnd_->PaintNow();
    const ui::UiRect area = driver_->Find(L"editLabel")->GetPos();
    std::vector<ui::UiRect> placed;
    for (const wchar_t* name : kTools) {
      SCOPED_TRACE(std::string(name, name + std::wcslen(name)));
      ui::Control* tool = driver_->Find(name);
      ASSERT_NE(tool, nullptr);
      ASSERT_TRUE(tool->IsVisible());
      const ui::UiRect r = tool->GetPos();
      EXPECT_GT(r.GetWidth(), 0);
      EXPECT_TRUE(r.left >= area.left && r.right <= area.right && r.top >= area.top && r.bottom <= area.bottom)
          << r.left << "," << r.top << "," << r.right << "," << r.bottom;
      for (const ui::UiRect& other : placed) EXPECT_FALSE(r.Intersects(other));
      EXPECT_EQ(wnd_->FindControl(driver_->CenterOf(tool)), tool);
      placed.push_back(r);
    }
    const int first_top = placed.front().top;
    const bool one_line = std::all_of(placed.begin(), placed.end(), [&](const ui::UiRect& r) { return r.top == first_top; });
    EXPECT_EQ(one_line, c.one_line);
    // The history stays at the right end of its line, as at every size.
    EXPECT_GE(placed.back().right, driver_->Find(L"input_edit")->GetPos().right);
    // The box keeps room to write in.
    EXPECT_GE(driver_->Find(L"input_edit")->GetPos().GetHeight(), 80);
  }
}

// What the window goes through: hidden (the close command) and destroyed
// (the exit).
class ShownAndDestroyed : public ui::IUIMessageFilter {
 public:
  LRESULT MessageHandler(UINT msg, WPARAM wparam, LPARAM, bool&) override {
    if (msg == WM_SHOWWINDOW && wparam == 0) seen.push_back("hidden");
    if (msg == WM_DESTROY) seen.push_back("destroyed");
    return 0;
  }
  std::vector<std::string> seen;
};

TEST_F(MainWndToolbarTest, QuitPostsTheExitBeforeTheClose) {
  ASSERT_NE(wnd_, nullptr);
  ShownAndDestroyed messages;
  wnd_->AddMessageFilter(&messages);
  ASSERT_TRUE(driver_->Click(L"quit_login"));
  EXPECT_TRUE(messages.seen.empty()) << "posted, not sent";
  EXPECT_EQ(CountWindows(L"MainWnd"), 1);
  ui::TestDriver::Pump();
  // The exit came first and ended the window: the close that followed found
  // no window to hide.
  EXPECT_EQ(messages.seen, std::vector<std::string>{"destroyed"});
  EXPECT_EQ(CountWindows(L"MainWnd"), 0);
}

TEST_F(MainWndToolbarTest, ClicksReachTheirCommandsAndTheRestDoNothing) {
  ASSERT_NE(wnd_, nullptr);
  OpenChat();
  ui::HeadlessPlatform* host = ui::GetHeadlessPlatform();

  // Send: what the box holds goes to the open chat.
  const std::size_t shown = wnd_->GetRecentMessages().size();
  Input()->SetText(L"马上发货");
  ASSERT_TRUE(driver_->Click(L"btn_send"));
  ASSERT_TRUE(ui::TestDriver::RunUntil([&] { return wnd_->PendingChatWork() == 0; }));
  ASSERT_EQ(wnd_->GetRecentMessages().size(), shown + 1);
  EXPECT_EQ(wnd_->GetRecentMessages().back().content, L"马上发货");

  // The order card: the button's data id is the card.
  ClickNamed(L"send_order", LR"({"orderNo":"NO-1","goodTitle":"杯子","msgString":"[订单]"})");
  ASSERT_TRUE(ui::TestDriver::RunUntil([&] { return wnd_->PendingChatWork() == 0; }));
  ASSERT_EQ(wnd_->GetRecentMessages().size(), shown + 2);
  EXPECT_NE(wnd_->GetRecentMessages().back().content.find(L"NO-1"), std::wstring::npos);

  // The transfer button lists the shop's other agents.
  ASSERT_TRUE(driver_->Click(L"btn_switch"));
  EXPECT_TRUE(driver_->Find(L"switch_list_item")->IsVisible());

  // A new to-do item for the open chat: its editor.
  wnd_->RefreshToDoList();
  ASSERT_TRUE(driver_->Click(L"customer_info"));
  wnd_->PaintNow();
  ASSERT_TRUE(driver_->Click(L"create_to_do_item"));
  EXPECT_EQ(CountWindows(L"ToDoWnd"), 1);
  if (ui::Window* editor = FindWindow(L"ToDoWnd")) editor->Close();
  ui::TestDriver::Pump();

  // Buttons that do nothing, and names nobody knows.
  Input()->SetText(L"留着");
  const std::size_t dialogs = host->GetFileDialogCalls().size();
  const std::size_t boxes = host->GetMessageBoxCalls().size();
  const std::size_t windows = ui::GetAllWindows().size();
  for (const wchar_t* name : {L"btn_audio", L"btn_rts", L"btn_tip", L"add_msglog", L"btn_team_ack_msg",
                              L"no_such_button", L"BTN_SEND"}) {
    SCOPED_TRACE(std::string(name, name + std::wcslen(name)));
    ClickNamed(name);
    ui::TestDriver::Pump();
    EXPECT_EQ(Input()->GetText(), L"留着");
    EXPECT_EQ(wnd_->GetRecentMessages().size(), shown + 2);
    EXPECT_EQ(host->GetFileDialogCalls().size(), dialogs);
    EXPECT_EQ(host->GetMessageBoxCalls().size(), boxes);
    EXPECT_EQ(ui::GetAllWindows().size(), windows);
  }

  // A session row goes by its data id: its chat opens.
  ui::Control* row = static_cast<ui::ListBox*>(driver_->Find(L"user_list_item"))->FindSubControl(L"20002");
  ASSERT_NE(row, nullptr);
  ASSERT_EQ(row->GetDataID(), L"contactList");
  ui::EventArgs click;
  click.Type = ui::kEventClick;
  click.pSender = row;
  row->SendEvent(click);
  EXPECT_EQ(wnd_->GetOpenSessionId(), L"20002");
}

}  // namespace
