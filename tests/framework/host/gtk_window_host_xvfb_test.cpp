#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>

#include "framework/base/logger.h"
#include "framework/host/display_host.h"
#include "framework/ui/test_driver.h"
#include "framework/ui/window.h"
#include "framework/ui/window_host.h"

// Last: Xlib's macros (None, Status...) would clash with names above.
#include <X11/Xlib.h>
#include <gdk/gdk.h>

namespace {

using std::chrono::milliseconds;

// Real input through the X server, as a person's mouse and keyboard.
int Xdotool(const std::string& args) { return std::system(("xdotool " + args + " >/dev/null 2>&1").c_str()); }

// A window class with a fault: its message entry throws for one message.
class FaultyWindow : public ui::Window {
 public:
  LRESULT HandleMessage(UINT msg, WPARAM wparam, LPARAM lparam) override {
    if (msg == throw_on && throw_on != 0) {
      ++thrown;
      throw std::runtime_error("window code failed on message " + std::to_string(msg));
    }
    if (msg == WM_LBUTTONDOWN) ++presses;
    return ui::Window::HandleMessage(msg, wparam, lparam);
  }
  UINT throw_on = 0;
  int thrown = 0;
  int presses = 0;
};

class GtkWindowHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::TestDriver::EnsureUiThread();
    // The test runner marks every test headless; this one tests the
    // display host itself.
    unsetenv("ORV_HEADLESS");
    ASSERT_EQ(host::InstallDisplayHost(), host::HostKind::kGtk) << "needs an X display (run under xvfb-run)";
    log_ = std::filesystem::temp_directory_path() / ("orv_gtk_host_" + std::to_string(::getpid()) + ".log");
    std::filesystem::remove(log_);
    nbase::Logger::Instance().SetLogFile(log_);
  }
  void TearDown() override {
    nbase::Logger::Instance().SetLogFile({});
    std::filesystem::remove(log_);
  }

  std::string Log() const {
    std::ifstream in(log_, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  std::filesystem::path log_;
};

TEST_F(GtkWindowHostTest, WindowCodeThrowingInASignalHandlerIsLoggedAndTheLoopGoesOn) {
  auto window = std::make_unique<FaultyWindow>();
  window->Create(nullptr, L"faulty", WS_OVERLAPPEDWINDOW, 0, true, ui::UiRect(80, 60, 380, 260));
  window->ShowWindow(true, true);
  ASSERT_TRUE(ui::TestDriver::RunUntil([&] { return window->GetHost()->GetNativeId() != 0; }));
  ui::TestDriver::RunUntil([] { return false; }, milliseconds(300));  // mapped and drawn
  const std::string id = std::to_string(window->GetHost()->GetNativeId());
  const ui::CPoint center = window->ClientToScreen(ui::CPoint(150, 100));
  const std::string at = std::to_string(center.x) + " " + std::to_string(center.y);
  const std::string near = std::to_string(center.x + 7) + " " + std::to_string(center.y + 5);

  struct Case {
    const char* signal;
    UINT message;
    std::string input;
  };
  const Case cases[] = {
      {"button-press-event", WM_LBUTTONDOWN, "mousemove --sync " + at + " click 1"},
      {"button-release-event", WM_LBUTTONUP, "click 1"},
      {"motion-notify-event", WM_MOUSEMOVE, "mousemove --sync " + near},
      {"scroll-event", WM_MOUSEWHEEL, "click 5"},
      {"key-press-event", WM_KEYDOWN, "key F5"},
      {"commit", WM_CHAR, "type x"},
      {"leave-notify-event", WM_MOUSELEAVE, "mousemove --sync 5 5"},
      {"configure-event", WM_MOVE, "windowmove --sync " + id + " 120 90"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.signal);
    window->throw_on = c.message;
    window->thrown = 0;
    ASSERT_EQ(Xdotool(c.input), 0);
    EXPECT_TRUE(ui::TestDriver::RunUntil([&] { return window->thrown > 0; }, milliseconds(3000)));
    window->throw_on = 0;
    ui::TestDriver::RunUntil([] { return false; }, milliseconds(100));
    const std::string log = Log();
    EXPECT_NE(log.find(std::string(c.signal) + " handler threw: window code failed on message " +
                       std::to_string(c.message)),
              std::string::npos)
        << log;
  }

  // The window still takes input after all of that.
  ASSERT_TRUE(ui::Window::IsWindow(window->GetHWND()));
  const ui::CPoint again = window->ClientToScreen(ui::CPoint(150, 100));
  window->presses = 0;
  Xdotool("mousemove --sync " + std::to_string(again.x) + " " + std::to_string(again.y) + " click 1");
  EXPECT_TRUE(ui::TestDriver::RunUntil([&] { return window->presses == 1; }));
  window->Destroy();
  ui::TestDriver::Pump();
}

// A compositing manager announces itself by owning the screen's
// _NET_WM_CM_S0 selection; this one owns it and composites nothing.
class CompositorStandIn {
 public:
  CompositorStandIn() : display_(XOpenDisplay(nullptr)) {
    if (!display_) return;
    owner_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(display_, XInternAtom(display_, "_NET_WM_CM_S0", False), owner_, CurrentTime);
    XSync(display_, False);
  }
  ~CompositorStandIn() {
    if (!display_) return;
    XDestroyWindow(display_, owner_);
    XCloseDisplay(display_);
  }
  Display* display() const { return display_; }

 private:
  Display* display_;
  Window owner_ = 0;
};

// Libraries of the GL stack this process holds, by name.
std::string GlLibrariesMapped() {
  std::ifstream maps("/proc/self/maps");
  std::string held;
  for (std::string line; std::getline(maps, line);) {
    for (const char* library : {"libGLX_mesa", "swrast_dri", "libLLVM"}) {
      if (line.find(library) != std::string::npos && held.find(library) == std::string::npos) {
        held += std::string(library) + " ";
      }
    }
  }
  return held;
}

// Round corners need a visual with alpha under a compositor; GTK can give
// one without its GL support, which would bring Mesa and LLVM along.
TEST_F(GtkWindowHostTest, UnderACompositorAWindowGetsAnAlphaVisualWithoutGl) {
  CompositorStandIn compositor;
  ASSERT_NE(compositor.display(), nullptr);
  ASSERT_TRUE(ui::TestDriver::RunUntil([] { return gdk_screen_is_composited(gdk_screen_get_default()); }));
  auto window = std::make_unique<ui::Window>();
  window->Create(nullptr, L"rounded", WS_POPUP, 0, true, ui::UiRect(80, 60, 380, 260));
  window->ShowWindow(true, false);
  ASSERT_TRUE(ui::TestDriver::RunUntil([&] { return window->GetHost()->GetNativeId() != 0; }));
  XWindowAttributes attributes{};
  ASSERT_NE(XGetWindowAttributes(compositor.display(), window->GetHost()->GetNativeId(), &attributes), 0);
  EXPECT_EQ(attributes.depth, 32);
  EXPECT_EQ(GlLibrariesMapped(), "");
  window->Destroy();
  ui::TestDriver::Pump();
}

}  // namespace
