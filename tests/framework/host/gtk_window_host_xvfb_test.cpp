#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "framework/base/logger.h"
#include "framework/host/display_host.h"
#include "framework/ui/test_driver.h"
#include "framework/ui/window.h"
#include "framework/ui/window_host.h"
#include "xdotool_test_util.h"

// Last: Xlib's macros (None, Status...) would clash with names above.
#include <X11/Xlib.h>
#include <gdk/gdk.h>

namespace {

using std::chrono::milliseconds;

// Real input through the X server, as a person's mouse and keyboard.
using test_util::Xdotool;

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
    EXPECT_TRUE(ui::TestDriver::RunUntil([&] { return window->thrown > 0; }));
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

// Whether making and showing the first window of a fresh process starts a
// session bus: GIO starts "dbus-launch" when there is none, which a stand-in
// on the PATH records. GTK's accessibility bridge, which asks for the bus
// while GTK starts, is left out, so only the window's own requests count.
bool FirstWindowStartsASessionBus() {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("orv_no_bus_" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const std::filesystem::path marker = folder / "bus started";
  {
    std::ofstream stand_in(folder / "dbus-launch");
    stand_in << "#!/bin/sh\ntouch '" << marker.string() << "'\nexit 1\n";
  }
  std::filesystem::permissions(folder / "dbus-launch", std::filesystem::perms::owner_all);
  setenv("PATH", (folder.string() + ":" + std::getenv("PATH")).c_str(), 1);
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  setenv("NO_AT_BRIDGE", "1", 1);
  unsetenv("ORV_HEADLESS");
  ui::TestDriver::EnsureUiThread();
  if (host::InstallDisplayHost() != host::HostKind::kGtk) {
    std::fprintf(stderr, "no GTK host\n");
    return true;
  }
  {
    ui::Window window;
    window.Create(nullptr, L"first", WS_OVERLAPPEDWINDOW, 0, true, ui::UiRect(80, 60, 380, 260));
    window.ShowWindow(true, true);
    ui::TestDriver::RunUntil([&] { return window.GetHost()->GetNativeId() != 0; });
    ui::TestDriver::RunUntil([] { return false; }, milliseconds(300));
    window.Destroy();
    ui::TestDriver::Pump();
  }
  const bool started = std::filesystem::exists(marker);
  if (started) std::fprintf(stderr, "the first window started a session bus\n");
  std::filesystem::remove_all(folder);
  return started;
}

// Files dropped from a file manager come as a URI list. GTK's own list of
// URI targets adds the document portal's, and the first window to ask for
// it would wait on the session bus (or start one) while it is made.
TEST(GtkWindowHostDropTest, TheFirstWindowWaitsOnNoSessionBus) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(FirstWindowStartsASessionBus() ? 1 : 0), ::testing::ExitedWithCode(0), "");
}

// A file manager dragging files over a window, speaking the drag-and-drop
// protocol of X (version 5) on a connection of its own: it offers only a
// URI list, drops at a point, answers the window's request for the data
// and waits for the window to say it is done.
class FileManagerDrag {
 public:
  FileManagerDrag(std::string uri_list) : display_(XOpenDisplay(nullptr)), uri_list_(std::move(uri_list)) {
    if (!display_) return;
    source_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(display_, source_, PropertyChangeMask);
    XSetSelectionOwner(display_, Atom("XdndSelection"), source_, CurrentTime);
    XFlush(display_);
  }
  ~FileManagerDrag() {
    if (!display_) return;
    XDestroyWindow(display_, source_);
    XCloseDisplay(display_);
  }
  bool ok() const { return display_ != nullptr; }

  // Enters the window and moves to (x, y) on the screen.
  void Enter(unsigned long target, int x, int y) {
    target_ = target;
    Send("XdndEnter", {static_cast<long>(source_), 5L << 24, static_cast<long>(Atom("text/uri-list")), 0, 0});
    Send("XdndPosition", {static_cast<long>(source_), 0, (static_cast<long>(x) << 16) | y, CurrentTime,
                          static_cast<long>(Atom("XdndActionCopy"))});
  }
  // Handles what arrived; true once the window has accepted (and the drop
  // was sent) or has finished, as asked.
  bool Step(bool until_finished) {
    while (XPending(display_)) {
      XEvent event;
      XNextEvent(display_, &event);
      if (event.type == ClientMessage && event.xclient.message_type == Atom("XdndStatus")) {
        if ((event.xclient.data.l[1] & 1) && !dropped_) {
          Send("XdndDrop", {static_cast<long>(source_), 0, CurrentTime, 0, 0});
          dropped_ = true;
        }
      } else if (event.type == ClientMessage && event.xclient.message_type == Atom("XdndFinished")) {
        finished_ = true;
      } else if (event.type == SelectionRequest) {
        Answer(event.xselectionrequest);
      }
    }
    return until_finished ? finished_ : dropped_;
  }

 private:
  ::Atom Atom(const char* name) { return XInternAtom(display_, name, False); }

  void Send(const char* type, std::initializer_list<long> data) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = target_;
    event.xclient.message_type = Atom(type);
    event.xclient.format = 32;
    int i = 0;
    for (long value : data) event.xclient.data.l[i++] = value;
    XSendEvent(display_, target_, False, NoEventMask, &event);
    XFlush(display_);
  }

  void Answer(const XSelectionRequestEvent& request) {
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.requestor = request.requestor;
    reply.xselection.selection = request.selection;
    reply.xselection.target = request.target;
    reply.xselection.time = request.time;
    reply.xselection.property = None;
    if (request.target == Atom("text/uri-list")) {
      XChangeProperty(display_, request.requestor, request.property, request.target, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(uri_list_.data()), static_cast<int>(uri_list_.size()));
      reply.xselection.property = request.property;
    }
    XSendEvent(display_, request.requestor, False, NoEventMask, &reply);
    XFlush(display_);
  }

  Display* display_;
  std::string uri_list_;
  Window source_ = 0;
  Window target_ = 0;
  bool dropped_ = false;
  bool finished_ = false;
};

// Keeps the files of each drop.
class DropWindow : public ui::Window {
 public:
  LRESULT HandleMessage(UINT msg, WPARAM wparam, LPARAM lparam) override {
    if (msg == WM_DROPFILES) dropped.push_back(reinterpret_cast<ui::DropFilesData*>(wparam)->files);
    return ui::Window::HandleMessage(msg, wparam, lparam);
  }
  std::vector<std::vector<std::wstring>> dropped;
};

TEST_F(GtkWindowHostTest, FilesDraggedInFromAFileManagerArriveAsADrop) {
  auto window = std::make_unique<DropWindow>();
  window->Create(nullptr, L"drop", WS_OVERLAPPEDWINDOW, 0, true, ui::UiRect(80, 60, 380, 260));
  window->ShowWindow(true, true);
  ASSERT_TRUE(ui::TestDriver::RunUntil([&] { return window->GetHost()->GetNativeId() != 0; }));
  ui::TestDriver::RunUntil([] { return false; }, milliseconds(300));  // mapped
  FileManagerDrag drag("file:///tmp/%E6%8A%A5%E4%BB%B7%20one.pdf\r\nhttps://example.com/x.pdf\r\n");
  ASSERT_TRUE(drag.ok());
  const ui::CPoint at = window->ClientToScreen(ui::CPoint(150, 100));
  drag.Enter(window->GetHost()->GetNativeId(), at.x, at.y);
  ASSERT_TRUE(ui::TestDriver::RunUntil([&] { return drag.Step(false); })) << "not accepted";
  ASSERT_TRUE(ui::TestDriver::RunUntil([&] { return drag.Step(true); })) << "not finished";
  // Only local files are files to send.
  EXPECT_EQ(window->dropped, (std::vector<std::vector<std::wstring>>{{L"/tmp/报价 one.pdf"}}));
  window->Destroy();
  ui::TestDriver::Pump();
}

}  // namespace
