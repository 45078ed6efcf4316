#pragma once
// Clicks through the X server and what it says of windows, for the main
// window's tests on a real display (under xvfb-run), with the GTK host.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "framework/host/display_host.h"
#include "framework/ui/test_driver.h"
#include "framework/ui/window.h"
#include "framework/ui/window_host.h"
#include "main_window/main_wnd_test_util.h"
#include "xdotool_test_util.h"

namespace main_wnd_test {

using test_util::Xdotool;

// A real click at the middle of the control.
inline bool ClickAt(ui::Window* wnd, ui::Control* control) {
  const ui::CPoint pt = wnd->ClientToScreen(ui::TestDriver(wnd).CenterOf(control));
  return Xdotool("mousemove --sync " + std::to_string(pt.x) + " " + std::to_string(pt.y) + " click 1") == 0;
}

inline bool Viewable(ui::Window* wnd) {
  const std::string id = std::to_string(wnd->GetHost()->GetNativeId());
  return std::system(("xwininfo -id " + id + " 2>/dev/null | grep -q IsViewable").c_str()) == 0;
}

// A main window fixture (MainWndTest or one made from it) on the display.
template <typename Base>
class GtkFixture : public Base {
 protected:
  void SetUp() override {
    ui::TestDriver::EnsureUiThread();
    // The runner marks every test headless; these need the display host.
    unsetenv("ORV_HEADLESS");
    ASSERT_EQ(host::InstallDisplayHost(), host::HostKind::kGtk) << "needs an X display (run under xvfb-run)";
    Base::SetUp();
  }
};

using MainWndGtkFixture = GtkFixture<MainWndTest>;

}  // namespace main_wnd_test
