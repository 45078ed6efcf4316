// A video's frames in a real window on the X server: what the screen shows
// at the put rectangle is the video.

#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <set>

#include "framework/host/display_host.h"
#include "framework/ui/box.h"
#include "framework/ui/global_manager.h"
#include "framework/ui/test_driver.h"
#include "framework/ui/window.h"
#include "framework/ui/window_host.h"
#include "peer/peer_demo_media.h"
#include "platform/media_command_gst.h"
#include "platform/media_command_sender.h"
#include "platform/media_command_windows.h"
#include "platform/temp_folder_test_util.h"

namespace {

namespace fs = std::filesystem;

// Owns itself: the window is freed when its final message arrives, so the test never deletes it.
class VideoWindow : public ui::Window {
 protected:
  void OnFinalMessage(HWND) override { delete this; }
};

TEST(MediaWindowsGtk, AVideoPlaysIntoARealWindow) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "GStreamer playback is not checked under the race detector";
#endif
  ui::TestDriver::EnsureUiThread();
  // The test runner marks every test headless; this one needs the display.
  unsetenv("ORV_HEADLESS");
  // Fails the test unless a GTK host comes up, which needs a reachable X display.
  ASSERT_EQ(host::InstallDisplayHost(), host::HostKind::kGtk) << "needs an X display (run under xvfb-run)";
  // Loads the UI resources from the source tree before any window is created and painted.
  ui::GlobalManager::Startup(fs::path(ORV_SOURCE_DIR) / "resources", L"themes/default", L"");

  platform_test::TempFolder folder;
  fs::path video = folder.path() / "bars.mp4";
  ASSERT_TRUE(peer::MakeTestVideo(video, 3, 320, 180, false, 10));

  auto* window = new VideoWindow;
  window->Create(nullptr, L"video", WS_OVERLAPPEDWINDOW, 0, true, ui::UiRect(100, 80, 580, 420));
  auto* root = new ui::Box;
  root->SetBkColor(L"#FF202830");
  window->AttachRoot(root);
  window->ShowWindow(true, true);
  // Waits until the host has a native window, so the handle given to the media layer names a
  // window that exists on screen.
  ASSERT_TRUE(ui::TestDriver::RunUntil([&] { return window->GetHost()->GetNativeId() != 0; }));
  HWND hwnd = window->GetHWND();
  auto id = reinterpret_cast<platform::MediaNotifyWindow>(hwnd);

  // Plays through GStreamer into a fakesink with sync on, so frames reach the window at playback
  // pace.
  platform::MediaCommandSender sender(std::make_unique<platform::GstMediaEngine>("fakesink sync=true"));
  platform::ConnectMediaToWindows(sender);
  ASSERT_EQ(sender.Send("open \"" + video.string() + "\" type MPEGVideo alias video parent " + std::to_string(id) +
                            " style 2147483648",
                        id),
            0);
  // 40 pixels in from the window's left and 50 down from its top.
  ui::UiRect at = window->GetWindowPos();
  // Uses the window's outer position from GetWindowPos, so the 400 by 225 picture starts at (left
  // + 40, top + 50) in screen coordinates.
  ASSERT_EQ(sender.Send("put video window at " + std::to_string(at.left + 40) + " " + std::to_string(at.top + 50) +
                            " 400 225",
                        id),
            0);
  ASSERT_EQ(sender.Send("play video", id), 0);
  ASSERT_TRUE(ui::TestDriver::RunUntil([&] { return window->GetOverlayPicture() != nullptr; }, ui::TestDriver::kSlowWorkLimit));
  // Pumps for 300 ms with a condition that never holds, giving the display time to put the frame
  // on screen.
  ui::TestDriver::RunUntil([] { return false; }, std::chrono::milliseconds(300));  // presented

  fs::path shot = folder.path() / "screen.png";
  // The screenshot covers the whole screen, so its pixels are addressed by the same screen
  // coordinates as the window's position.
  ASSERT_TRUE(host::SaveScreenshot(shot));
  GdkPixbuf* screen = gdk_pixbuf_new_from_file(shot.c_str(), nullptr);
  ASSERT_NE(screen, nullptr);
  auto pixel = [&](int x, int y) {
    const guchar* p = gdk_pixbuf_get_pixels(screen) + y * gdk_pixbuf_get_rowstride(screen) +
                      x * gdk_pixbuf_get_n_channels(screen);
    // Packs the first three channels into 0xRRGGBB, the form the window's colour is compared in;
    // this assumes 8-bit channels.
    return (p[0] << 16) | (p[1] << 8) | p[2];
  };
  // The test picture's colour bars across the rectangle's upper part.
  std::set<int> colours;
  // Row top + 80, with x from left + 45 to left + 435 in steps of 12, stays inside the picture,
  // which spans x left + 40 to left + 440 and y top + 50 to top + 275.
  for (int x = at.left + 45; x < at.left + 435; x += 12) colours.insert(pixel(x, at.top + 80));
  EXPECT_GE(colours.size(), 6u);
  // (left + 20, top + 20) lies above and to the left of the picture, where only the root box's
  // colour shows.
  EXPECT_EQ(pixel(at.left + 20, at.top + 20), 0x202830) << "outside the rectangle the window's own colour";
  g_object_unref(screen);

  // Close comes before Destroy, so the device never outlives its parent window.
  ASSERT_EQ(sender.Send("close video", id), 0);
  window->Destroy();
  ui::TestDriver::Pump();
}

}  // namespace
