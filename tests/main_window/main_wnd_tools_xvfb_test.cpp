// The automatic-reply window on a real display: mapped over the main
// window, centred on it, and fake-modal: the X server's clicks on the main
// window do nothing until the tool's close box is clicked. The presence
// popup under it closes once it has gone, and gives the main window back.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "framework/base/string_util.h"
#include "main_window/main_wnd_xvfb_test_util.h"
#include "tools/automatic_reply.h"
#include "tools/tools_road.h"

namespace {

using std::chrono::milliseconds;

using main_wnd_test::ClickAt;
using main_wnd_test::Viewable;

class MainWndToolsGtkTest : public main_wnd_test::MainWndGtkFixture {};

TEST_F(MainWndToolsGtkTest, TheAutomaticReplyWindowIsFakeModalOverTheMainWindow) {
  ui::MainWnd* wnd = SignIn();
  ASSERT_NE(wnd, nullptr);
  ASSERT_TRUE(ui::TestDriver::RunUntil([wnd] { return wnd->GetHost()->GetNativeId() != 0; }));
  ui::TestDriver::RunUntil([] { return false; }, milliseconds(300));  // mapped and drawn
  ui::Control* input = driver_->Find(L"input_edit");
  wnd->KillFocus();

  ui::AutomaticReply* reply = ui::AutomaticReply::Open(wnd->GetHWND(), wnd->GetHWND());
  ASSERT_NE(reply, nullptr);
  ASSERT_TRUE(ui::TestDriver::RunUntil([reply] { return reply->GetHost()->GetNativeId() != 0 && Viewable(reply); }));
  ui::TestDriver::RunUntil([] { return false; }, milliseconds(300));
  EXPECT_TRUE(Viewable(wnd)) << "the main window stays shown under it";
  const ui::UiRect main = wnd->GetWindowPos();
  const ui::UiRect tool = reply->GetWindowPos();
  EXPECT_NEAR(tool.left + tool.GetWidth() / 2, main.left + main.GetWidth() / 2, 2);
  EXPECT_NEAR(tool.top + tool.GetHeight() / 2, main.top + main.GetHeight() / 2, 2);
  EXPECT_FALSE(wnd->IsWindowEnabled());
  if (std::getenv("ORV_UPDATE_SCREENSHOTS")) {
    const std::string shot = std::string(ORV_SOURCE_DIR) + "/docs/screenshots/automatic-reply-over-main-gtk.png";
    std::system(("import -window root -crop 1220x830+" + std::to_string(main.left) + "+" + std::to_string(main.top) +
                 " " + shot + " >/dev/null 2>&1")
                    .c_str());
  }

  // A click on the main window's input box, outside the tool, is refused.
  ASSERT_TRUE(ClickAt(wnd, input));
  ui::TestDriver::RunUntil([] { return false; }, milliseconds(300));
  EXPECT_FALSE(driver_->Focused(L"input_edit"));

  // The tool's close box gives the main window back.
  ASSERT_TRUE(ClickAt(reply, ui::TestDriver(reply).Find(L"closebtn")));
  ASSERT_TRUE(ui::TestDriver::RunUntil([] { return main_wnd_test::CountWindows(L"AutomaticReply") == 0; }));
  EXPECT_TRUE(wnd->IsWindowEnabled());
  ASSERT_TRUE(ClickAt(wnd, input));
  EXPECT_TRUE(ui::TestDriver::RunUntil([this] { return driver_->Focused(L"input_edit"); }));
}

}  // namespace

namespace {

using main_wnd_test::Xdotool;

// The presence popup opens 自动回复 over itself when the agent picks busy or
// away; once that window is closed the popup closes as any other (its close
// box, Esc) and gives the main window back.
class MainWndPresenceGtkTest : public main_wnd_test::MainWndGtkFixture {
 protected:
  void TearDown() override {
    if (wnd_) {
      ui::TestDriver::RunUntil([this] { return wnd_->PendingChatWork() == 0 && !ToolsRoadsBusy(); },
                               main_wnd_test::kHangGuard);
    }
    main_wnd_test::MainWndGtkFixture::TearDown();
  }
  // Waits until the window is mapped and drawn on the X server.
  static bool Shown(ui::Window* wnd) {
    if (!ui::TestDriver::RunUntil([wnd] { return wnd->GetHost()->GetNativeId() != 0 && Viewable(wnd); })) {
      return false;
    }
    ui::TestDriver::RunUntil([] { return false; }, milliseconds(300));
    return true;
  }
  // The screen's picture of a window's place, into docs/screenshots when
  // asked for.
  static void Shoot(ui::Window* wnd, const char* name) {
    if (!std::getenv("ORV_UPDATE_SCREENSHOTS")) return;
    const ui::UiRect at = wnd->GetWindowPos();
    const std::string shot = std::string(ORV_SOURCE_DIR) + "/docs/screenshots/" + name;
    EXPECT_EQ(std::system(("import -window root -crop " + std::to_string(at.GetWidth()) + "x" +
                           std::to_string(at.GetHeight()) + "+" + std::to_string(at.left) + "+" +
                           std::to_string(at.top) + " " + shot + " >/dev/null 2>&1")
                              .c_str()),
              0);
  }
  // A real key, to the window under the pointer (no window manager gives
  // the focus here).
  static bool PressOver(ui::Window* wnd, ui::Control* control, const std::string& key) {
    const ui::CPoint pt = wnd->ClientToScreen(ui::TestDriver(wnd).CenterOf(control));
    return Xdotool("mousemove --sync " + std::to_string(pt.x) + " " + std::to_string(pt.y) + " key " + key) == 0;
  }
};

TEST_F(MainWndPresenceGtkTest, AfterAutomaticReplyClosesThePopupClosesAndTheMainWindowTakesClicks) {
  const struct {
    const wchar_t* state;
    const wchar_t* text;
    bool by_esc;  // else the popup's close box
    const wchar_t* row;
    const char* shot_open;
    const char* shot_closed;
  } cases[] = {
      {L"btn_busy", L"忙碌", false, L"20001", "online-state-busy-gtk.png", "online-state-busy-after-reply-gtk.png"},
      {L"btn_away", L"离开", true, L"20002", nullptr, nullptr},
  };
  StoreContacts(2);
  ui::MainWnd* wnd = SignIn();
  ASSERT_NE(wnd, nullptr);
  ASSERT_TRUE(Shown(wnd));
  ASSERT_TRUE(ui::TestDriver::RunUntil([this] { return !driver_->Visible(L"web_loding"); }));
  // The stored customers are listed under 全部会话.
  ASSERT_TRUE(ClickAt(wnd, driver_->Find(L"user_list")));
  ASSERT_TRUE(ui::TestDriver::RunUntil([this] { return driver_->Visible(L"20001"); }));
  for (const auto& c : cases) {
    SCOPED_TRACE(nbase::UTF16ToUTF8(c.text));
    ASSERT_TRUE(ClickAt(wnd, driver_->Find(L"btn_on_line")));
    ASSERT_TRUE(ui::TestDriver::RunUntil([] { return main_wnd_test::CountWindows(L"online_state_wnd") == 1; }));
    auto* popup = main_wnd_test::FindWindowOfClass(L"online_state_wnd");
    ASSERT_TRUE(Shown(popup));
    EXPECT_FALSE(wnd->IsWindowEnabled());
    ui::TestDriver picker(popup);

    ASSERT_TRUE(ClickAt(popup, picker.Find(c.state)));
    ASSERT_TRUE(ui::TestDriver::RunUntil([] { return main_wnd_test::CountWindows(L"AutomaticReply") == 1; }));
    auto* reply = main_wnd_test::FindWindowOfClass(L"AutomaticReply");
    ASSERT_TRUE(Shown(reply));
    EXPECT_TRUE(picker.Visible(L"mask_layer")) << "masked while 自动回复 is open";
    EXPECT_EQ(driver_->Text(L"btn_on_line"), c.text);
    if (c.shot_open) Shoot(wnd, c.shot_open);

    ASSERT_TRUE(ClickAt(reply, ui::TestDriver(reply).Find(L"closebtn")));
    ASSERT_TRUE(ui::TestDriver::RunUntil([] { return main_wnd_test::CountWindows(L"AutomaticReply") == 0; }));
    ui::TestDriver::RunUntil([] { return false; }, milliseconds(300));
    EXPECT_TRUE(popup->IsWindowEnabled());
    EXPECT_FALSE(picker.Visible(L"mask_layer")) << "the mask goes with 自动回复";
    if (c.shot_closed) Shoot(popup, c.shot_closed);

    if (c.by_esc) {
      ASSERT_TRUE(PressOver(popup, picker.Find(L"online_list_tabbox"), "Escape"));
    } else {
      ASSERT_TRUE(ClickAt(popup, picker.Find(L"closebtn")));
    }
    ASSERT_TRUE(ui::TestDriver::RunUntil([] { return main_wnd_test::CountWindows(L"online_state_wnd") == 0; }))
        << "the popup closes";
    EXPECT_TRUE(wnd->IsWindowEnabled());
    EXPECT_EQ(driver_->Text(L"btn_on_line"), c.text);

    // A click on a session row opens its chat.
    ASSERT_TRUE(driver_->Visible(c.row));
    ASSERT_TRUE(ClickAt(wnd, driver_->Find(c.row)));
    EXPECT_TRUE(ui::TestDriver::RunUntil([wnd, &c] { return wnd->GetOpenSessionId() == c.row; }))
        << "the chat opens";
  }
}

}  // namespace
