#pragma once
// Clicks through the X server and what it says of windows, for the main
// window's tests on a real display (under xvfb-run), with the GTK host.

#include <gdk/gdk.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "framework/host/display_host.h"
#include "framework/ui/test_driver.h"
#include "framework/ui/window.h"
#include "framework/ui/window_host.h"
#include "main_window/main_wnd_test_util.h"
#include "xdotool_test_util.h"

// GDK's window of an X window id. Declared here, not through <gdk/gdkx.h>,
// whose Xlib macros (None, Status, Bool...) would meet names in the tests.
extern "C" GdkWindow* gdk_x11_window_lookup_for_display(GdkDisplay* display, unsigned long window);

namespace main_wnd_test {

using test_util::Xdotool;

// A real click at the middle of the control (button 3: the right one).
inline bool ClickAt(ui::Window* wnd, ui::Control* control, int button = 1) {
  const ui::CPoint pt = wnd->ClientToScreen(ui::TestDriver(wnd).CenterOf(control));
  return Xdotool("mousemove --sync " + std::to_string(pt.x) + " " + std::to_string(pt.y) + " click " +
                 std::to_string(button)) == 0;
}

inline bool Viewable(ui::Window* wnd) {
  const std::string id = std::to_string(wnd->GetHost()->GetNativeId());
  return std::system(("xwininfo -id " + id + " 2>/dev/null | grep -q IsViewable").c_str()) == 0;
}

// Whatever the X server sent so far (the input of a click or keys made
// just now) has been handled.
inline void Delivered() {
  gdk_display_sync(gdk_display_get_default());
  ui::TestDriver::Pump();
}

// Paints what the window has to paint, then waits until GTK has drawn a
// frame of it and the X server holds that picture. False when the window
// has no frame on the display (not realised) or none came.
inline bool Drawn(ui::Window* wnd) {
  GdkDisplay* display = gdk_display_get_default();
  GdkWindow* native = gdk_x11_window_lookup_for_display(display, wnd->GetHost()->GetNativeId());
  GdkFrameClock* clock = native ? gdk_window_get_frame_clock(native) : nullptr;
  if (!clock) return false;
  int frames = 0;
  const gulong handler =
      g_signal_connect(clock, "after-paint", G_CALLBACK(+[](GdkFrameClock*, int* count) { ++*count; }), &frames);
  wnd->PaintNow();
  // A frame also when the window had nothing left to paint.
  gdk_window_invalidate_rect(native, nullptr, TRUE);
  const bool drawn = ui::TestDriver::RunUntil([&frames] { return frames > 0; });
  g_signal_handler_disconnect(clock, handler);
  gdk_display_sync(display);
  return drawn;
}

// Waits until the window is mapped on the display and its picture is there.
inline bool OnTheScreen(ui::Window* wnd) {
  return ui::TestDriver::RunUntil([wnd] { return wnd->GetHost()->GetNativeId() != 0 && Viewable(wnd); }) &&
         Drawn(wnd);
}

// The screen's picture of a window's place, into docs/screenshots when
// asked for.
inline void Shoot(ui::Window* wnd, const char* name) {
  if (!std::getenv("ORV_UPDATE_SCREENSHOTS")) return;
  const ui::UiRect at = wnd->GetWindowPos();
  const std::string shot = std::string(ORV_SOURCE_DIR) + "/docs/screenshots/" + name;
  EXPECT_EQ(std::system(("import -window root -crop " + std::to_string(at.GetWidth()) + "x" +
                         std::to_string(at.GetHeight()) + "+" + std::to_string(at.left) + "+" +
                         std::to_string(at.top) + " " + shot + " >/dev/null 2>&1")
                            .c_str()),
            0);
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
