/*
 * Checks how ConnectMediaToWindows ties a MediaCommandSender to a ui::Window. Frames from the
 * engine are drawn as the window's overlay picture at the put rectangle, converted from screen to
 * client coordinates, and completion notices arrive as MM_MCINOTIFY messages. Each test builds a
 * PlayerWindow on the UI thread, gives an engine to a fresh sender through Start, and opens a
 * device whose parent is that window. A fake engine lets two tests push frames and end streams by
 * hand; the last test plays a generated video through GStreamer.
 */
#include "platform/media_command_windows.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

#include "framework/ui/box.h"
#include "framework/ui/test_driver.h"
#include "framework/ui/window.h"
#include "peer/peer_demo_media.h"
#include "platform/media_command_fake.h"
#include "platform/media_command_gst.h"
#include "platform/media_command_sender.h"
#include "platform/temp_folder_test_util.h"

namespace {

namespace fs = std::filesystem;
using platform::MediaCommandSender;

// The root box's background "#FF202830" without its alpha byte, which is the form Pixel reports.
constexpr std::uint32_t kBackground = 0x202830;

// A player's window as far as the media layer sees it: a handle, a place
// on the screen, and the notifications it receives.
class PlayerWindow : public ui::Window {
 public:
  PlayerWindow() {
    // The window sits at (300, 200) on the screen; the put rectangles below rely on this to
    // compute client coordinates.
    Create(nullptr, L"player", WS_OVERLAPPEDWINDOW, 0, true, ui::UiRect(300, 200, 700, 500));
    auto* root = new ui::Box;
    root->SetBkColor(L"#FF202830");
    AttachRoot(root);
  }
  LRESULT HandleMessage(UINT msg, WPARAM wparam, LPARAM lparam) override {
    // Records each MM_MCINOTIFY as (wparam, lparam) and still passes the message on to the base
    // handler.
    if (msg == MM_MCINOTIFY) notices.push_back({static_cast<unsigned>(wparam), static_cast<unsigned>(lparam)});
    return ui::Window::HandleMessage(msg, wparam, lparam);
  }
  platform::MediaNotifyWindow Id() const { return reinterpret_cast<platform::MediaNotifyWindow>(GetHWND()); }
  std::uint32_t Pixel(int x, int y) {
    // Painting first makes the surface hold the current overlay before it is read.
    PaintNow();
    cairo_surface_t* s = GetSurface();
    // Steps y rows by the surface's stride and takes the x-th 32-bit pixel. It then masks off the
    // top byte, so the result compares with plain 0xRRGGBB values.
    return reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(s) +
                                                  y * cairo_image_surface_get_stride(s))[x] &
           0xFFFFFF;
  }
  std::vector<std::pair<unsigned, unsigned>> notices;

 protected:
  // The window deletes itself when destroyed, so window_ dangles after Destroy and a pump; a test
  // must not touch it then.
  void OnFinalMessage(HWND) override { delete this; }
};

cairo_surface_t* SolidFrame(double r, double g, double b) {
  // The caller owns the returned 16 by 9 surface and must destroy it.
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 16, 9);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgb(cr, r, g, b);
  cairo_paint(cr);
  cairo_destroy(cr);
  return s;
}

class MediaWindowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::TestDriver::EnsureUiThread();
    window_ = new PlayerWindow;
    id_ = window_->Id();
    // clip_ holds a few bytes of text; only the fake-engine tests open it and name it in
    // SendFrame.
    clip_ = folder_.path() / "clip.avi";
    platform_test::WriteBytes(clip_, "video");
  }
  void TearDown() override {
    // Checks through the saved handle rather than window_, because a test may already have
    // destroyed and freed the window.
    if (ui::IsWindow(hwnd())) window_->Destroy();
    // The pump lets the destroy finish, so OnFinalMessage frees the window before the next test
    // starts.
    ui::TestDriver::Pump();
  }
  HWND hwnd() const { return reinterpret_cast<HWND>(id_); }

  void Start(std::unique_ptr<platform::MediaEngine> engine) {
    // The sender takes ownership of the engine; a test's raw pointer to a fake engine stays usable
    // only while sender_ lives.
    sender_ = std::make_unique<MediaCommandSender>(std::move(engine));
    // This call must come after the sender is created, since it attaches to that sender.
    platform::ConnectMediaToWindows(*sender_);
  }
  std::string Open(const fs::path& file) const {
    // The device is always aliased "video" and parented to this test's window, the window its
    // frames and notices reach.
    return "open \"" + file.string() + "\" type MPEGVideo alias video parent " + std::to_string(id_) +
           " style 2147483648";
  }

  platform_test::TempFolder folder_;
  fs::path clip_;
  PlayerWindow* window_ = nullptr;
  platform::MediaNotifyWindow id_ = 0;
  std::unique_ptr<MediaCommandSender> sender_;
};

TEST_F(MediaWindowsTest, FramesLandAtThePutRectangleInClientCoordinatesAndNotificationsArePosted) {
  auto fake = std::make_unique<platform::FakeMediaEngine>();
  // Taken before the move, so the test can push frames into the engine the sender now owns.
  platform::FakeMediaEngine* engine = fake.get();
  Start(std::move(fake));
  ASSERT_EQ(sender_->Send(Open(clip_), id_), 0);
  cairo_surface_t* red = SolidFrame(1, 0, 0);
  // No rectangle yet: the frame waits for the put.
  ASSERT_TRUE(engine->SendFrame(clip_, red));
  // Pumping gives a queued frame its chance to show, so the null check proves the frame was held
  // and not merely still in transit.
  ui::TestDriver::Pump();
  EXPECT_EQ(window_->GetOverlayPicture(), nullptr);
  // Screen (340, 260) is client (40, 60) of a window at (300, 200); the
  // held frame moves there at once.
  ASSERT_EQ(sender_->Send("put video window at 340 260 160 90", id_), 0);
  ASSERT_TRUE(ui::TestDriver::RunUntil([&] { return window_->GetOverlayPicture() != nullptr; }));
  EXPECT_EQ(window_->GetOverlayRect().left, 40);
  EXPECT_EQ(window_->GetOverlayRect().top, 60);
  EXPECT_EQ(window_->GetOverlayRect().GetWidth(), 160);
  EXPECT_EQ(window_->GetOverlayRect().GetHeight(), 90);
  // (120, 105) lies inside the rectangle, which spans x 40 to 200 and y 60 to 150; (20, 20) lies
  // outside it.
  EXPECT_EQ(window_->Pixel(120, 105), 0xFF0000u);
  EXPECT_EQ(window_->Pixel(20, 20), kBackground);

  // Many frames while the UI thread is busy: the newest one is shown.
  for (int i = 0; i < 50; ++i) {
    // Frames 0 to 48 are blue and frame 49 is cyan, so seeing 0x00FFFF proves the last frame won.
    cairo_surface_t* frame = SolidFrame(0, i == 49 ? 1 : 0, 1);
    engine->SendFrame(clip_, frame);
    // The test releases its own reference as soon as SendFrame returns.
    cairo_surface_destroy(frame);
  }
  ASSERT_TRUE(ui::TestDriver::RunUntil([&] { return window_->Pixel(120, 105) == 0x00FFFFu; }));

  ASSERT_EQ(sender_->Send("play video notify", id_), 0);
  ASSERT_TRUE(engine->FinishStream(clip_));
  ASSERT_TRUE(ui::TestDriver::RunUntil([&] { return !window_->notices.empty(); }));
  // Exactly one notice is expected: the successful code with lparam 1.
  EXPECT_EQ(window_->notices, (std::vector<std::pair<unsigned, unsigned>>{{platform::kMediaNotifySuccessful, 1}}));

  // Closing takes the picture away.
  ASSERT_EQ(sender_->Send("close video", id_), 0);
  ASSERT_TRUE(ui::TestDriver::RunUntil([&] { return window_->GetOverlayPicture() == nullptr; }));
  EXPECT_EQ(window_->Pixel(120, 105), kBackground);
  // After close, the engine's SendFrame returns false, so nothing more reaches the window.
  EXPECT_FALSE(engine->SendFrame(clip_, red)) << "a closed device shows nothing";
  cairo_surface_destroy(red);
}

TEST_F(MediaWindowsTest, AClosedWindowMissesFramesAndNotifications) {
  auto fake = std::make_unique<platform::FakeMediaEngine>();
  platform::FakeMediaEngine* engine = fake.get();
  Start(std::move(fake));
  ASSERT_EQ(sender_->Send(Open(clip_), id_), 0);
  ASSERT_EQ(sender_->Send("put video window at 300 200 100 100", id_), 0);
  ASSERT_EQ(sender_->Send("play video notify", id_), 0);
  // After Destroy and this pump the window is freed; window_ is not used again in this test.
  window_->Destroy();
  ui::TestDriver::Pump();
  cairo_surface_t* frame = SolidFrame(1, 1, 1);
  // The device is still open, so the engine accepts the frame even though its window is gone.
  EXPECT_TRUE(engine->SendFrame(clip_, frame));
  cairo_surface_destroy(frame);
  ASSERT_TRUE(engine->FinishStream(clip_));
  ui::TestDriver::Pump();
  // Nothing to see but the absence of a crash; the device is still the
  // window's to close, as with a window that forgot to.
  EXPECT_TRUE(sender_->IsOpen("video", id_));
  EXPECT_EQ(sender_->Send("close video", id_), 0);
}

TEST_F(MediaWindowsTest, AVideosFramesShowInItsWindow) {
#if defined(__SANITIZE_THREAD__)
  // Skipped under ThreadSanitizer, since every step below needs GStreamer playback.
  GTEST_SKIP() << "GStreamer playback is not checked under the race detector";
#endif
  fs::path video = folder_.path() / "bars.mp4";
  ASSERT_TRUE(peer::MakeTestVideo(video, 4, 320, 180, false, 10));
  Start(std::make_unique<platform::GstMediaEngine>("fakesink sync=true"));
  ASSERT_EQ(sender_->Send(Open(video), id_), 0);
  // Screen (320, 230) is client (20, 30), so the picture covers x 20 to 340 and y 30 to 210.
  ASSERT_EQ(sender_->Send("put video window at 320 230 320 180", id_), 0);
  // Seeking alone, without play, is expected to put a first frame in the window.
  ASSERT_EQ(sender_->Send("seek video to 2000", id_), 0);
  ASSERT_TRUE(ui::TestDriver::RunUntil([&] { return window_->GetOverlayPicture() != nullptr; }, ui::TestDriver::kSlowWorkLimit));
  // The test picture's colour bars: many colours inside, none outside.
  std::set<std::uint32_t> colours;
  // Samples every 10 pixels along row 60 from x 25 to 335, all inside the picture; (10, 10) and
  // (390, 280) lie outside it.
  for (int x = 25; x < 335; x += 10) colours.insert(window_->Pixel(x, 60));
  EXPECT_GE(colours.size(), 6u);
  EXPECT_EQ(window_->Pixel(10, 10), kBackground);
  EXPECT_EQ(window_->Pixel(390, 280), kBackground);
  ASSERT_TRUE(window_->SaveSurfacePng(folder_.path() / "frame.png"));
  // Playing on replaces the picture with later frames.
  cairo_surface_t* first = window_->GetOverlayPicture();
  ASSERT_EQ(sender_->Send("play video notify", id_), 0);
  ASSERT_TRUE(ui::TestDriver::RunUntil([&] { return window_->GetOverlayPicture() != first; }, ui::TestDriver::kSlowWorkLimit));
  ASSERT_TRUE(ui::TestDriver::RunUntil([&] { return !window_->notices.empty(); }, ui::TestDriver::kSlowWorkLimit));
  EXPECT_EQ(window_->notices.front().first, platform::kMediaNotifySuccessful);
  ASSERT_EQ(sender_->Send("close video", id_), 0);
  ASSERT_TRUE(ui::TestDriver::RunUntil([&] { return window_->GetOverlayPicture() == nullptr; }));
}

}  // namespace
