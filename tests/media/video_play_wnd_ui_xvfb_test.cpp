// The video player on a real display: with the real player library its
// frames reach the window's picture on the screen; Esc from the keyboard
// closes it.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "framework/base/string_util.h"
#include "framework/host/display_host.h"
#include "framework/ui/private_kit_test_util.h"
#include "framework/ui/test_driver.h"
#include "framework/ui/window_host.h"
#include "media/media_test_util.h"
#include "media/video_play_wnd_ui.h"
#include "platform/media_command_fake.h"
#include "platform/media_command_gst.h"
#include "platform/media_command_sender.h"
#include "platform/media_command_windows.h"
#include "platform/process.h"

namespace {

using std::chrono::seconds;

// Plays a generated six-second 640x360 clip through the GStreamer engine on a real GTK display,
// then reads one screen pixel inside the window's picture to check that video colours arrived. The
// second test installs a fake engine, presses Esc through xdotool, and expects the window object
// to be destroyed with "close video" as the engine's last command. Both tests use the process-wide
// MediaCommandSender, so each installs its own engine before ConnectMediaToWindows.
TEST(VideoPlayWndGtkTest, ThePlayerShowsTheVideosFrames) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "GStreamer playback is not checked under the race detector";
#endif
  ui::TestDriver::EnsureUiThread();
  // Cleared before InstallDisplayHost so the host can come up as GTK; the assertion stops the test
  // at once when no X display is reachable.
  unsetenv("ORV_HEADLESS");
  ASSERT_EQ(host::InstallDisplayHost(), host::HostKind::kGtk) << "needs an X display (run under xvfb-run)";
  kit_test::StartKitInPrivateHome("orv_player_gtk");
  platform::MediaCommandSender& sender = platform::MediaCommandSender::Instance();
  // The sink drops the decoded output, and sync=true keeps playback paced by the pipeline clock,
  // so playback runs in real time.
  sender.SetEngine(std::make_unique<platform::GstMediaEngine>("fakesink sync=true"));
  platform::ConnectMediaToWindows(sender);

  std::filesystem::path video = media_test::ScratchFolder() / "gtk_player.mp4";
  ASSERT_TRUE(media_test::MakeVideo(video, 6.0, 640, 360));
  const ui::UiRect rect(100, 80, 1060, 720);
  auto* wnd = new ui::CVideoPlayWndUI;
  wnd->SetVideoPath(nbase::UTF8ToUTF16(video.u8string()));
  wnd->SetLength(6000);
  wnd->SetVideoSize(640, 360);
  wnd->SetVideoRect(rect);
  wnd->Create(nullptr, L"", WS_OVERLAPPEDWINDOW, 0, true, rect);
  wnd->ShowWindow(true, true);
  ASSERT_TRUE(ui::TestDriver::RunUntil([&] { return wnd->GetHost()->GetNativeId() != 0; }));
  // The overlay picture appears only after playback has started, so this wait gets the longer
  // slow-work limit.
  ASSERT_TRUE(ui::TestDriver::RunUntil([&] { return wnd->GetOverlayPicture() != nullptr; }, ui::TestDriver::kSlowWorkLimit));
  // The predicate never holds, so this only pumps the loop for 500 ms to let the window paint.
  ui::TestDriver::RunUntil([] { return false; }, std::chrono::milliseconds(500));  // painted and shown

  // What the X server shows at the middle of the picture: the test
  // pattern's colours, not the black of the empty video area.
  ui::UiRect area = wnd->GetOverlayRect();
  // The point is centred horizontally and a quarter of the way down the overlay. It is converted
  // to screen coordinates because the capture below reads the root window.
  ui::CPoint middle = wnd->ClientToScreen(ui::CPoint((area.left + area.right) / 2, area.top + area.GetHeight() / 4));
  // ImageMagick's import crops a 1x1 region of the root window and prints it in text form, with
  // its colour as hex and its colour space.
  platform::ProcessResult r = platform::RunProcess(
      {"import", "-window", "root", "-crop",
       "1x1+" + std::to_string(middle.x) + "+" + std::to_string(middle.y), "-depth", "8", "txt:-"},
      seconds(20));
  ASSERT_EQ(r.exit_code, 0) << r.output;
  // "#000000" would mean the empty video area is showing instead of a frame.
  EXPECT_EQ(r.output.find("#000000"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("srgb"), std::string::npos) << r.output;
  wnd->Close();
  ui::TestDriver::Pump();
}

TEST(VideoPlayWndGtkTest, EscFromTheKeyboardClosesThePlayerAndItsDevice) {
  ui::TestDriver::EnsureUiThread();
  unsetenv("ORV_HEADLESS");
  ASSERT_EQ(host::InstallDisplayHost(), host::HostKind::kGtk) << "needs an X display (run under xvfb-run)";
  kit_test::StartKitInPrivateHome("orv_player_esc_gtk");
  platform::MediaCommandSender& sender = platform::MediaCommandSender::Instance();
  auto engine = std::make_unique<platform::FakeMediaEngine>();
  platform::FakeMediaEngine* fake = engine.get();
  fake->SetLength(2000);
  sender.SetEngine(std::move(engine));
  platform::ConnectMediaToWindows(sender);

  std::filesystem::path video = media_test::ScratchFolder() / "gtk_player_esc.mp4";
  ASSERT_TRUE(media_test::MakeVideo(video, 2.0));
  const ui::UiRect rect(100, 80, 1060, 720);
  auto* wnd = new ui::CVideoPlayWndUI;
  wnd->SetVideoPath(nbase::UTF8ToUTF16(video.u8string()));
  wnd->SetLength(2000);
  wnd->SetVideoSize(320, 180);
  wnd->SetVideoRect(rect);
  wnd->Create(nullptr, L"", WS_OVERLAPPEDWINDOW, 0, true, rect);
  wnd->ShowWindow(true, true);
  // The flag expires once the window object is destroyed, so the test can tell it is gone without
  // touching wnd.
  std::weak_ptr<nbase::WeakFlag> gone = wnd->GetWeakFlag();
  ASSERT_TRUE(ui::TestDriver::RunUntil([&] { return wnd->GetHost()->GetNativeId() != 0 && wnd->IsDeviceOpened(); },
                                       seconds(60)));
  // xdotool sends keys to the focused window, so the loop is pumped until the window is mapped and
  // focused.
  ui::TestDriver::RunUntil([] { return false; }, std::chrono::milliseconds(300));  // mapped and focused

  ASSERT_EQ(std::system("xdotool key Escape >/dev/null 2>&1"), 0);
  EXPECT_TRUE(ui::TestDriver::RunUntil([&] { return gone.expired(); }));
  const std::vector<std::string> commands = fake->Commands();
  ASSERT_FALSE(commands.empty());
  EXPECT_EQ(commands.back(), "close video");
  // Close is called only if Esc did not already destroy the window, because wnd must not be used
  // after it is deleted.
  if (!gone.expired()) wnd->Close();
  ui::TestDriver::Pump();
}

}  // namespace
