// The automatic-reply window on a real display: mapped over the main
// window, centred on it, and fake-modal: the X server's clicks on the main
// window do nothing until the tool's close box is clicked.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "main_window/main_wnd_xvfb_test_util.h"
#include "tools/automatic_reply.h"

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
  ASSERT_TRUE(ui::TestDriver::RunUntil([reply] { return reply->GetHost()->GetNativeId() != 0 && Viewable(reply); },
                                       milliseconds(3000)));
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
  ASSERT_TRUE(ui::TestDriver::RunUntil([] { return main_wnd_test::CountWindows(L"AutomaticReply") == 0; },
                                       milliseconds(3000)));
  EXPECT_TRUE(wnd->IsWindowEnabled());
  ASSERT_TRUE(ClickAt(wnd, input));
  EXPECT_TRUE(ui::TestDriver::RunUntil([this] { return driver_->Focused(L"input_edit"); }, milliseconds(3000)));
}

}  // namespace
