// The screenshot tool on a real X display: the screen module reads our own
// windows of known colours and titles on a solid root, and the tool, driven
// by xdotool as a person drives it, saves and offers exactly the dragged
// region.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "framework/host/clipboard_peer_run.h"
#include "framework/host/display_host.h"
#include "framework/ui/test_driver.h"
#include "media/capture_test_util.h"
#include "media/screen_capture_host.h"
#include "media/screen_wnd.h"
#include "platform/screen.h"
#include "xdotool_test_util.h"

// Last: Xlib's macros would rename names in the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

constexpr std::uint32_t kRoot = 0xFF204060u;
constexpr std::uint32_t kAlpha = 0xFFC03020u;
constexpr std::uint32_t kBeta = 0xFF20A050u;

class ColourWindow : public capture_test::HolderWindow {
 public:
  ColourWindow(const wchar_t* title, const wchar_t* colour, ui::UiRect rect) : HolderWindow(rect.GetWidth(), rect.GetHeight()) {
    SetWindowText(title);
    root->SetBkColor(colour);
    SetPos(rect);
    ShowWindow(true, false);
  }
};

class ScreenCaptureXvfbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    capture_test::StartKit();
    unsetenv("ORV_HEADLESS");
    ASSERT_EQ(host::InstallDisplayHost(), host::HostKind::kGtk) << "needs an X display (run under xvfb-run)";
    display_ = XOpenDisplay(nullptr);
    ASSERT_NE(display_, nullptr);
    // A solid root, not the server's weave.
    XSetWindowBackground(display_, DefaultRootWindow(display_), kRoot & 0xFFFFFF);
    XClearWindow(display_, DefaultRootWindow(display_));
    XFlush(display_);
    platform::SetScreen(nullptr);
    alpha_ = new ColourWindow(L"Alpha", L"#FFC03020", ui::UiRect(100, 100, 400, 300));
    beta_ = new ColourWindow(L"Beta", L"#FF20A050", ui::UiRect(300, 200, 600, 400));
    screen_ = platform::MakeX11Screen();
    // Shown and painted when the server has their colours.
    ASSERT_TRUE(ui::TestDriver::RunUntil(
        [this] {
          platform::ScreenPicture p;
          return screen_->Capture(&p) && At(p, 150, 150) == kAlpha && At(p, 550, 350) == kBeta &&
                 At(p, 350, 250) == kBeta && At(p, 50, 50) == kRoot;
        }));
  }
  void TearDown() override {
    if (ui::ScreenWnd* w = ScreenCaptureHost::Instance()->GetCaptureWindow()) w->Destroy();
    alpha_->Destroy();
    beta_->Destroy();
    ui::TestDriver::Pump();
    delete alpha_;
    delete beta_;
    screen_.reset();
    platform::SetScreen(nullptr);
    if (display_) XCloseDisplay(display_);
  }
  static std::uint32_t At(const platform::ScreenPicture& p, int x, int y) {
    return p.pixels[static_cast<std::size_t>(y) * p.width + x];
  }
  // Runs xdotool with the UI loop turning, as the tool must answer it.
  static bool XdoTool(const std::string& args) {
    std::atomic<bool> done{false};
    int status = -1;
    std::thread runner([&] {
      status = test_util::Xdotool(args);
      done = true;
    });
    ui::TestDriver::RunUntil([&] { return done.load(); });
    runner.join();
    return status == 0;
  }

  Display* display_ = nullptr;
  ColourWindow* alpha_ = nullptr;
  ColourWindow* beta_ = nullptr;
  std::unique_ptr<platform::Screen> screen_;
};

TEST_F(ScreenCaptureXvfbTest, TheScreenShowsOurWindowsAndListsTheirFramesFrontToBack) {
  platform::ScreenPicture p;
  ASSERT_TRUE(screen_->Capture(&p));
  const platform::ScreenRect all = screen_->GetVirtualScreen();
  EXPECT_EQ(p.width, all.Width());
  EXPECT_EQ(p.height, all.Height());
  for (int y = 100; y < 300; y += 13)
    for (int x = 100; x < 300; x += 17) ASSERT_EQ(At(p, x, y), kAlpha) << x << "," << y;
  for (int y = 200; y < 400; y += 13)
    for (int x = 300; x < 600; x += 17) ASSERT_EQ(At(p, x, y), kBeta) << x << "," << y;
  EXPECT_EQ(At(p, 99, 150), kRoot);
  EXPECT_EQ(At(p, 600, 350), kRoot);

  std::vector<platform::ScreenWindow> windows = screen_->ListWindows(0);
  ASSERT_GE(windows.size(), 2u);
  EXPECT_EQ(windows[0].title, "Beta");
  EXPECT_EQ(windows[0].frame, (platform::ScreenRect{300, 200, 600, 400}));
  EXPECT_EQ(windows[1].title, "Alpha");
  EXPECT_EQ(windows[1].frame, (platform::ScreenRect{100, 100, 400, 300}));
  EXPECT_TRUE(screen_->WindowExistsAt(150, 150, 0));
  EXPECT_FALSE(screen_->WindowExistsAt(50, 50, 0));
  // A window is left out by its own id.
  EXPECT_EQ(screen_->ListWindows(windows[0].id).at(0).title, "Alpha");
}

TEST_F(ScreenCaptureXvfbTest, ADraggedSelectionAndADoubleClickSaveAndOfferThatRegion) {
  platform::ScreenPicture before;
  ASSERT_TRUE(screen_->Capture(&before));
  std::vector<std::pair<bool, std::wstring>> finished;
  ASSERT_TRUE(ScreenCaptureHost::Instance()->StartCapture(
      [&](bool has_file, const std::wstring& path) { finished.emplace_back(has_file, path); }, L"", nullptr,
      nullptr));
  ui::ScreenWnd* tool = ScreenCaptureHost::Instance()->GetCaptureWindow();
  ASSERT_NE(tool, nullptr);
  EXPECT_EQ(tool->GetWindowPos(), ui::UiRect(0, 0, before.width, before.height));
  // Both our windows are offered for picking, front first.
  ASSERT_GE(tool->GetWindowRects().size(), 2u);
  EXPECT_EQ(tool->GetWindowRects()[0], ui::UiRect(300, 200, 599, 399));
  ui::TestDriver::Pump();

  ASSERT_TRUE(XdoTool("mousemove 120 130 sleep 0.2 mousedown 1 mousemove 200 180 sleep 0.1 mousemove 360 260 "
                      "sleep 0.1 mouseup 1 sleep 0.3"));
  ui::TestDriver::RunUntil([&] { return tool->GetPhase() == ui::kPhaseSelected; });
  ASSERT_EQ(tool->GetPhase(), ui::kPhaseSelected);
  EXPECT_EQ(tool->GetSelection(), ui::UiRect(120, 130, 360, 260));
  // Both clicks go at once: the server stamps each when it takes it, so a
  // pause between them, stretched by a busy machine, would make two single
  // clicks of a double click.
  ASSERT_TRUE(XdoTool("mousemove 200 200 sleep 0.1 click --repeat 2 --delay 0 1"));
  ui::TestDriver::RunUntil([&] { return !finished.empty(); });
  ASSERT_EQ(finished.size(), 1u);
  ASSERT_TRUE(finished[0].first);

  int w = 0, h = 0;
  std::vector<std::uint32_t> png;
  ASSERT_TRUE(capture_test::ReadPng(finished[0].second, &w, &h, &png));
  ASSERT_EQ(w, 241);
  ASSERT_EQ(h, 131);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      ASSERT_EQ(png[static_cast<std::size_t>(y) * w + x], At(before, x + 120, y + 130)) << x << "," << y;

  // Another program reads the picture as image/png and the file as a URI.
  clipboard_peer::Peer peer({"read", "image/png"});
  ASSERT_EQ(peer.Wait(), 0);
  const std::string bytes = peer.Output();
  ASSERT_GT(bytes.size(), 8u);
  EXPECT_EQ(bytes.substr(1, 3), "PNG");
  const std::filesystem::path copy = std::filesystem::temp_directory_path() / "orv_capture_clip.png";
  {
    std::ofstream out(copy, std::ios::binary);
    out << bytes;
  }
  int cw = 0, ch = 0;
  std::vector<std::uint32_t> clip;
  ASSERT_TRUE(capture_test::ReadPng(copy, &cw, &ch, &clip));
  std::filesystem::remove(copy);
  EXPECT_EQ(cw, 241);
  EXPECT_EQ(ch, 131);
  EXPECT_EQ(clip, png);
  clipboard_peer::Peer uris({"read", "text/uri-list"});
  ASSERT_EQ(uris.Wait(), 0);
  EXPECT_NE(uris.Output().find("file://"), std::string::npos);
  EXPECT_NE(uris.Output().find("/Screenshot/"), std::string::npos);
  clipboard_peer::Peer copied({"read", "x-special/gnome-copied-files"});
  ASSERT_EQ(copied.Wait(), 0);
  EXPECT_EQ(copied.Output().rfind("copy\nfile://", 0), 0u);
}

// With a window manager: its stacking list gives the order, decorations
// widen a frame and a client's own shadows narrow it.
TEST_F(ScreenCaptureXvfbTest, StackingListAndFrameExtentsShapeTheList) {
  std::vector<platform::ScreenWindow> plain = screen_->ListWindows(0);
  ASSERT_GE(plain.size(), 2u);
  const unsigned long beta = plain[0].id, alpha = plain[1].id;
  auto set_cardinals = [this](unsigned long window, const char* name, std::vector<long> values, Atom type) {
    XChangeProperty(display_, window, XInternAtom(display_, name, False), type, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(values.data()), static_cast<int>(values.size()));
  };
  const Window root = DefaultRootWindow(display_);
  // Bottom to top: Beta under Alpha, whatever the server's own order.
  set_cardinals(root, "_NET_CLIENT_LIST_STACKING", {static_cast<long>(beta), static_cast<long>(alpha)}, XA_WINDOW);
  set_cardinals(alpha, "_NET_FRAME_EXTENTS", {4, 6, 24, 8}, XA_CARDINAL);
  set_cardinals(beta, "_GTK_FRAME_EXTENTS", {10, 12, 14, 16}, XA_CARDINAL);
  XSync(display_, False);
  std::vector<platform::ScreenWindow> listed = screen_->ListWindows(0);
  XDeleteProperty(display_, root, XInternAtom(display_, "_NET_CLIENT_LIST_STACKING", False));
  XSync(display_, False);
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].title, "Alpha");
  EXPECT_EQ(listed[0].frame, (platform::ScreenRect{96, 76, 406, 308}));
  EXPECT_EQ(listed[1].title, "Beta");
  EXPECT_EQ(listed[1].frame, (platform::ScreenRect{310, 214, 588, 384}));
}

// The tool holds the keyboard: Escape reaches it though no window manager
// ever focused it.
TEST_F(ScreenCaptureXvfbTest, EscapeFromTheKeyboardClosesTheTool) {
  bool ended = false;
  ASSERT_TRUE(ScreenCaptureHost::Instance()->StartCapture([&](bool, const std::wstring&) { ended = true; }, L"",
                                                          nullptr, nullptr));
  ui::TestDriver::Pump();
  ASSERT_TRUE(XdoTool("mousemove 700 700 sleep 0.2 key Escape"));
  ui::TestDriver::RunUntil([&] { return ended; });
  EXPECT_TRUE(ended);
}

}  // namespace
