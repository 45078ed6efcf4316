#pragma once
// The capture window's tests over a fake screen: a stand-in for the main
// window that receives the capture, and a fixture that starts a capture for
// it and gathers what the finish callback brings.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/ui/rich_edit.h"
#include "framework/ui/test_driver.h"
#include "media/capture_test_util.h"
#include "media/screen_wnd.h"
#include "platform/screen.h"

namespace capture_test {

// Stands in for the main window: keeps what WM_CAPTURE_DONE brings.
class ParentWindow : public HolderWindow {
 public:
  ParentWindow();
  LRESULT HandleMessage(UINT msg, WPARAM wparam, LPARAM lparam) override;
  ui::RichEdit* input = nullptr;
  std::vector<std::wstring> done;
};

class CaptureWndTest : public ::testing::Test {
 protected:
  // The rest of a test's SetUp once the kit is started: the screen, the
  // parent window, pictures inserted as chat content, an empty clipboard.
  void UseScreen(std::unique_ptr<platform::FakeScreen> screen);
  void TearDown() override;
  // Starts a capture for the parent's input box (none without a parent).
  // The capture window, null when none opened.
  ui::ScreenWnd* StartCapture();
  bool Ended();
  void RunUntilEnded() { ui::TestDriver::RunUntil([this] { return Ended(); }); }

  ParentWindow* parent = nullptr;
  std::unique_ptr<ui::TestDriver> driver;
  std::vector<std::pair<bool, std::wstring>> finished;
};

}  // namespace capture_test
