// The window base's Esc: a window that asks for it closes on Esc as its
// close box closes it; others keep the key, and a window waiting on a
// dialog of its own stays.

#include <gtest/gtest.h>

#include <string>

#include "framework/ui/rich_edit.h"
#include "framework/ui/test_driver.h"
#include "ui_test_util.h"

namespace {

class EscWindow : public ui::WindowImplBase {
 public:
  explicit EscWindow(bool closes) : closes_(closes) {}
  std::wstring GetSkinFolder() override { return L""; }
  std::wstring GetSkinFile() override { return (ui_test::DataDir() / "skins/edit.xml").wstring(); }
  std::wstring GetWindowClassName() const override { return L"EscWindow"; }
  bool ClosesOnEsc() const override { return closes_; }

 private:
  bool closes_;
};

class WindowImplBaseTest : public ui_test::KitTest {};

TEST_F(WindowImplBaseTest, EscClosesTheWindowsThatAskForItAndOnlyWhileTheyTakeInput) {
  struct Case {
    const char* name;
    bool closes;
    bool typing;    // an edit of the window has the focus
    bool disabled;  // a dialog of the window's own is open over it
    bool closed;
  } cases[] = {
      {"asks for it", true, false, false, true},
      {"asks for it, typing in a box", true, true, false, true},
      {"does not ask", false, false, false, false},
      {"waits on its own dialog", true, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* w = new EscWindow(c.closes);
    w->Create(nullptr, L"esc", 0, 0, true, ui::UiRect(0, 0, 400, 300));
    HWND hwnd = w->GetHWND();
    ui::TestDriver driver(w);
    if (c.typing) {
      ASSERT_TRUE(driver.Click(L"username"));
      ASSERT_TRUE(driver.Focused(L"username"));
    }
    if (c.disabled) w->EnableWindow(false);
    driver.Key(VK_ESCAPE);
    ui::TestDriver::Pump();
    EXPECT_EQ(!ui::Window::IsWindow(hwnd), c.closed);
    if (ui::Window* left = ui::Window::FromHandle(hwnd)) left->Destroy();
    ui::TestDriver::Pump();
  }
}

}  // namespace
