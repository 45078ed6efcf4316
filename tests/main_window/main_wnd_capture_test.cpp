// The main window's screenshot button: the capture tool opens over the
// screen with the main window as its parent, and its picture comes back.

#include <gtest/gtest.h>

#include <memory>

#include "framework/base/string_util.h"
#include "framework/ui/clipboard.h"
#include "framework/ui/rich_edit.h"
#include "framework/ui/window_host.h"
#include "main_window/main_wnd.h"
#include "main_window/main_wnd_test_util.h"
#include "media/screen_capture_host.h"
#include "media/screen_edit.h"
#include "media/screen_wnd.h"
#include "platform/screen.h"

namespace {

using main_wnd_test::MainWndTest;

class MainWndCaptureTest : public MainWndTest {
 protected:
  void SetUp() override {
    MainWndTest::SetUp();
    auto screen = std::make_unique<platform::FakeScreen>();
    platform::ScreenPicture picture{800, 600, std::vector<std::uint32_t>(800 * 600, 0xFF336699u)};
    screen->SetPicture(picture);
    platform::SetScreen(std::move(screen));
    ASSERT_NE(SignIn(), nullptr);
  }
  void TearDown() override {
    if (ui::ScreenWnd* w = ScreenCaptureHost::Instance()->GetCaptureWindow()) w->Destroy();
    ui::TestDriver::Pump();
    platform::SetScreen(nullptr);
    MainWndTest::TearDown();
  }
};

TEST_F(MainWndCaptureTest, TheButtonOpensTheToolAndReturnBringsThePictureBack) {
  ASSERT_TRUE(driver_->Click(L"btn_capture"));
  ui::ScreenWnd* capture = ScreenCaptureHost::Instance()->GetCaptureWindow();
  ASSERT_NE(capture, nullptr);
  EXPECT_TRUE(ScreenCaptureHost::Instance()->busy);
  // A second click while the tool is open opens nothing more.
  driver_->Click(L"btn_capture");
  EXPECT_EQ(ScreenCaptureHost::Instance()->GetCaptureWindow(), capture);

  ui::TestDriver tool(capture);
  capture->PaintNow();
  tool.MoveMouse({700, 580});
  tool.Drag({10, 10}, {109, 59});
  ASSERT_TRUE(tool.Click(L"text_option"));
  tool.Drag({20, 20}, {100, 50});
  tool.Key(VK_RETURN);
  ui::TestDriver::RunUntil([] { return !ScreenCaptureHost::Instance()->busy; });
  ui::TestDriver::RunUntil([this] { return !wnd_->GetCopyBuffer().empty(); });
  const std::wstring& copy = wnd_->GetCopyBuffer();
  ASSERT_EQ(copy.rfind(L"/c[", 0), 0u);
  const std::wstring path = copy.substr(3, copy.size() - 5);
  EXPECT_TRUE(std::filesystem::exists(path));
}

TEST_F(MainWndCaptureTest, SendPutsThePictureIntoTheInputBox) {
  auto* input = dynamic_cast<ui::RichEdit*>(wnd_->FindControl(L"input_edit"));
  ASSERT_NE(input, nullptr);
  // As with a chat open.
  input->SetEnabled(true);
  input->SetReadOnly(false);
  ASSERT_TRUE(driver_->Click(L"btn_capture"));
  ui::ScreenWnd* capture = ScreenCaptureHost::Instance()->GetCaptureWindow();
  ASSERT_NE(capture, nullptr);
  ui::TestDriver tool(capture);
  capture->PaintNow();
  tool.MoveMouse({700, 580});
  tool.Drag({10, 10}, {109, 59});
  ASSERT_TRUE(tool.Click(L"send_btn"));
  ui::TestDriver::RunUntil([] { return !ScreenCaptureHost::Instance()->busy; });
  EXPECT_NE(input->GetObjectAt(0), nullptr);
}

}  // namespace
