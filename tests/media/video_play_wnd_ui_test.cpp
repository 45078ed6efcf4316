/*
 * Opens the video player window as the chat's video bubble does, and checks it through the media
 * commands it sends to a recording fake engine. The checks cover the converted AVI copy it plays,
 * the timer that moves the bar in tenths, play, pause and stop, five-second steps and bar drags,
 * the end of the stream, Save As, two players side by side, a missing video or a damaged skin,
 * refitting on resize, and closing. SetUp installs a fresh fake engine for each test and connects
 * the command sender to windows; TearDown destroys every window left over. The later tests swap in
 * GStreamer to check frames, positions, the end notification and the measured length against the
 * real library.
 */
#include "media/video_play_wnd_ui.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/base/string_util.h"
#include "framework/ui/headless_host.h"
#include "framework/ui/private_kit_test_util.h"
#include "framework/ui/progress.h"
#include "framework/ui/test_driver.h"
#include "media/avi_conversion.h"
#include "media/media_test_util.h"
#include "media/video_play_geometry.h"
#include "platform/download_folder_test_util.h"
#include "platform/media_command_fake.h"
#include "platform/media_command_gst.h"
#include "platform/media_command_sender.h"
#include "platform/media_command_windows.h"

namespace {

namespace fs = std::filesystem;

// Converts through the path's UTF-8 form.
std::wstring W(const fs::path& p) { return nbase::UTF8ToUTF16(p.u8string()); }

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  // Reads the whole file as bytes; a file that cannot be opened gives an empty string.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// One short video for the whole program; its played copy is made by the
// first player that needs it.
const fs::path& Video(const char* name = "clip.mp4") {
  // Cached by name, so each video is made once per program and later calls return the same path.
  // EXPECT is used rather than ASSERT, because a function that returns a value cannot hold an
  // ASSERT.
  static std::map<std::string, fs::path> made;
  auto it = made.find(name);
  if (it != made.end()) return it->second;
  fs::path file = media_test::ScratchFolder() / name;
  EXPECT_TRUE(media_test::MakeVideo(file, 2.0));
  return made[name] = file;
}

class VideoPlayWndTest : public ::testing::Test {
 protected:
  // Runs once for the suite, so every test shares one private home.
  static void SetUpTestSuite() { kit_test::StartKitInPrivateHome("orv_player"); }
  void SetUp() override {
    auto engine = std::make_unique<platform::FakeMediaEngine>();
    // The sender owns the engine; engine_ keeps a raw pointer for reading its recorded commands. A
    // new engine each test keeps commands from carrying over.
    engine_ = engine.get();
    platform::MediaCommandSender::Instance().SetEngine(std::move(engine));
    platform::ConnectMediaToWindows(platform::MediaCommandSender::Instance());
  }
  void TearDown() override {
    // Destroys every window still open, and pumps so their teardown finishes before the next
    // test's engine is installed.
    for (ui::Window* w : ui::GetAllWindows()) w->Destroy();
    ui::TestDriver::Pump();
  }
  // Opens a player as the chat's video bubble does and waits until its
  // device plays. The device finds the length the message gave unless told
  // another.
  ui::CVideoPlayWndUI* Open(const fs::path& video, int length_ms, bool wait = true, int device_length_ms = -1) {
    // A negative device length makes the device report the message's length. With the real
    // library, engine_ is null and the file sets the length.
    if (engine_) engine_->SetLength(device_length_ms < 0 ? length_ms : device_length_ms);
    auto* wnd = new ui::CVideoPlayWndUI;
    wnd->SetVideoPath(W(video));
    wnd->SetLength(length_ms);
    wnd->SetVideoSize(320, 180);
    wnd->SetVideoRect(rect_);
    wnd->Create(nullptr, L"", WS_OVERLAPPEDWINDOW, 0, true, rect_);
    wnd->ShowWindow(true, true);
    // One driver per window; tests act on the newest through drivers_.back().
    drivers_.push_back(std::make_unique<ui::TestDriver>(wnd));
    if (wait) {
      // Uses the slow limit, because the AVI copy may still have to be made before the device
      // opens.
      EXPECT_TRUE(ui::TestDriver::RunUntil([&] { return wnd->IsDeviceOpened(); }, ui::TestDriver::kSlowWorkLimit));
    }
    ui::TestDriver::Pump();
    return wnd;
  }
  // GStreamer in place of the recording engine, which goes.
  void UseRealLibrary() {
    platform::MediaCommandSender::Instance().SetEngine(
        std::make_unique<platform::GstMediaEngine>("fakesink sync=true"));
    // The sender now owns the GStreamer engine, so engine_ is cleared and the helpers that read
    // recorded commands no longer apply.
    engine_ = nullptr;
  }
  ui::Progress* Bar(ui::CVideoPlayWndUI* wnd) { return dynamic_cast<ui::Progress*>(wnd->FindControl(L"progress")); }
  std::vector<std::string> CommandsSince(std::size_t from) const {
    std::vector<std::string> all = engine_->Commands();
    // A mark past the end yields an empty list rather than an invalid range.
    return std::vector<std::string>(all.begin() + std::min(from, all.size()), all.end());
  }
  // The user drags the bar to a value.
  void DragTo(ui::CVideoPlayWndUI* wnd, double value) { Bar(wnd)->SetValue(value, true); }
  void Ticks(ui::CVideoPlayWndUI* wnd, int n) {
    // Each message is one timer tick, which the tests read as one tenth of a second: 615 ticks
    // show 01:01.
    for (int i = 0; i < n; ++i) wnd->SendMessage(WM_TIMER, ui::CVideoPlayWndUI::kProgressTimerId, 0);
  }

  platform::FakeMediaEngine* engine_ = nullptr;
  ui::UiRect rect_{200, 100, 1160, 740};
  std::vector<std::unique_ptr<ui::TestDriver>> drivers_;
};

TEST_F(VideoPlayWndTest, OpensTheConvertedCopyWhileTheWindowAlreadyShows) {
  fs::path video = Video("first.mp4");
  fs::path avi = media::AviPathFor(video);
  // This test uses its own video name, so no earlier player has made the copy yet.
  ASSERT_FALSE(fs::exists(avi));
  ui::CVideoPlayWndUI* wnd = Open(video, 2000, false);
  // ffmpeg runs on a worker: the window is up before the copy exists.
  EXPECT_TRUE(wnd->IsWindowVisible());
  EXPECT_FALSE(wnd->IsDeviceOpened());
  ASSERT_TRUE(ui::TestDriver::RunUntil([&] { return wnd->IsDeviceOpened(); }, ui::TestDriver::kSlowWorkLimit));
  EXPECT_TRUE(fs::exists(avi));
  EXPECT_EQ(wnd->GetPlayedPath(), W(avi));
  // The window handle appears in the open command as a decimal number.
  unsigned long hwnd = static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(wnd->GetHWND()));
  // The last put matches PlaceVideo for the window at (200, 100), 960 by 640. The left edge is 200
  // + (960 − 920) / 2 = 220. The middle is at 420, and 420 − 30 − 235 = 155.
  std::vector<std::string> expected = {
      "open \"" + avi.u8string() + "\" type MPEGVideo alias video parent " + std::to_string(hwnd) +
          " style 2147483648",
      "set video time format milliseconds",
      "put video window at 220 170 960 640",
      "play video notify",
      // Fitted at once: 920 x 470 in a 960 x 640 window at (200, 100).
      "put video window at 220 155 920 470",
  };
  std::vector<std::string> commands = engine_->Commands();
  ASSERT_GE(commands.size(), expected.size());
  // Only the leading commands are compared; more may follow them.
  EXPECT_EQ(std::vector<std::string>(commands.begin(), commands.begin() + expected.size()), expected);
  EXPECT_EQ(engine_->Playing(), std::vector<fs::path>{avi});
}

TEST_F(VideoPlayWndTest, TimesFollowTheTimerInTenths) {
  ui::CVideoPlayWndUI* wnd = Open(Video(), 75000);
  EXPECT_EQ(drivers_.back()->Text(L"totalTime"), L"01:15");
  EXPECT_EQ(drivers_.back()->Text(L"nowTime"), L"00:00");
  // A 75000 ms length gives a bar of 750 tenths.
  EXPECT_EQ(Bar(wnd)->GetMaxValue(), 750);
  Ticks(wnd, 615);
  EXPECT_EQ(drivers_.back()->Text(L"nowTime"), L"01:01");
  EXPECT_EQ(Bar(wnd)->GetValue(), 615);
  // Paused, the timer leaves the bar alone.
  ASSERT_TRUE(drivers_.back()->Click(L"play"));
  EXPECT_TRUE(wnd->IsPaused());
  Ticks(wnd, 20);
  EXPECT_EQ(Bar(wnd)->GetValue(), 615);
  // The bar has its full width from the start.
  EXPECT_EQ(Bar(wnd)->GetBkImage(), L"file='SysBtn\\progress.png' fade='100'");
}

// The total time is the length the device reports of the played file, not
// the one the message gave; the play button shows pause while the video
// plays and play whenever it does not.
TEST_F(VideoPlayWndTest, TheDevicesLengthAndAPlayButtonThatFollowsTheState) {
  // The device reports 6000 ms where the message says 3000.
  ui::CVideoPlayWndUI* wnd = Open(Video(), 3000, true, 6000);
  EXPECT_EQ(drivers_.back()->Text(L"totalTime"), L"00:06");
  EXPECT_EQ(Bar(wnd)->GetMaxValue(), 60);
  const std::wstring pause[] = {L" file='SysBtn\\Pause481.png' ", L" file='SysBtn\\Pause482.png' ",
                                L" file='SysBtn\\Pause483.png' "};
  const std::wstring play[] = {L" file='SysBtn\\Play481.png' ", L" file='SysBtn\\Play482.png' ",
                               L" file='SysBtn\\Play483.png' "};
  struct Case {
    const char* name;
    std::function<void()> act;
    bool playing;  // the pause images
  } cases[] = {
      {"opened", [] {}, true},
      {"paused", [&] { ASSERT_TRUE(drivers_.back()->Click(L"play")); }, false},
      {"resumed", [&] { ASSERT_TRUE(drivers_.back()->Click(L"play")); }, true},
      {"at the end",
       [&] {
         ASSERT_TRUE(engine_->FinishStream(media::AviPathFor(Video())));
         ASSERT_TRUE(ui::TestDriver::RunUntil([&] { return !wnd->IsPlaying(); }));
       },
       false},
      {"played again", [&] { ASSERT_TRUE(drivers_.back()->Click(L"play")); }, true},
      {"stopped", [&] { ASSERT_TRUE(drivers_.back()->Click(L"stop")); }, false},
  };
  ui::Control* button = wnd->FindControl(L"play");
  // The cases run in order on one window, each acting on the state the previous one left.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.act();
    const std::wstring* looks = c.playing ? pause : play;
    EXPECT_EQ(button->GetStateImage(ui::kControlStateNormal), looks[0]);
    EXPECT_EQ(button->GetStateImage(ui::kControlStateHot), looks[1]);
    EXPECT_EQ(button->GetStateImage(ui::kControlStatePushed), looks[2]);
  }
}

TEST_F(VideoPlayWndTest, PlayPausesAndResumes) {
  ui::CVideoPlayWndUI* wnd = Open(Video(), 2000);
  std::size_t mark = engine_->Commands().size();
  ASSERT_TRUE(drivers_.back()->Click(L"play"));
  EXPECT_TRUE(wnd->IsPaused());
  ASSERT_TRUE(drivers_.back()->Click(L"play"));
  EXPECT_FALSE(wnd->IsPaused());
  EXPECT_EQ(CommandsSince(mark), (std::vector<std::string>{"pause video", "play video notify"}));
  EXPECT_EQ(wnd->FindControl(L"play")->GetStateImage(ui::kControlStateNormal), L" file='SysBtn\\Pause481.png' ");
}

TEST_F(VideoPlayWndTest, FiveSecondStepsSeekFromTheDevicesPosition) {
  ui::CVideoPlayWndUI* wnd = Open(Video(), 10000);
  struct Case {
    const char* name;
    double dragged_to;  // tenths
    const char* button;
    const char* seek;
    double value;
  } cases[] = {
      {"back from 3 s goes to the start", 30, "rotateL", "seek video to 0", 0},
      {"back from 9 s", 90, "rotateL", "seek video to 4000", 40},
      {"forward 3 s before the end fills the bar", 70, "rotateR", "seek video to 10000", 100},
      {"forward in the middle", 20, "rotateR", "seek video to 7000", 70},
  };
  // Each drag first seeks the device to the dragged point, and the step then starts from the
  // position the device reports. Back from 9000 gives 4000. Forward from 7000 stops at the 10000
  // ms length and fills the bar at 100.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DragTo(wnd, c.dragged_to);
    std::size_t mark = engine_->Commands().size();
    ASSERT_TRUE(drivers_.back()->Click(nbase::UTF8ToUTF16(c.button)));
    std::vector<std::string> sent = CommandsSince(mark);
    // A step asks the device for its position, seeks, and then plays.
    EXPECT_EQ(sent, (std::vector<std::string>{"status video position", c.seek, "play video notify"}));
    EXPECT_EQ(Bar(wnd)->GetValue(), c.value);
  }
}

TEST_F(VideoPlayWndTest, DraggingTheBarSeeks) {
  ui::CVideoPlayWndUI* wnd = Open(Video(), 10000);
  std::size_t mark = engine_->Commands().size();
  // A real drag on the bar: from its left end to the middle.
  ui::Control* bar = wnd->FindControl(L"progress");
  ui::UiRect r = bar->GetPos();
  // From one pixel inside the left end to the bar's middle, at mid height.
  drivers_.back()->Drag(ui::CPoint(r.left + 1, (r.top + r.bottom) / 2), ui::CPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
  std::vector<std::string> sent = CommandsSince(mark);
  ASSERT_FALSE(sent.empty());
  int value = static_cast<int>(Bar(wnd)->GetValue());
  EXPECT_NEAR(value, 50, 1);
  // The seek target is the bar value in tenths times 100 ms. The seek is the command just before
  // the final play.
  EXPECT_EQ(sent[sent.size() - 2], "seek video to " + std::to_string(static_cast<int>(Bar(wnd)->GetValue() * 100)));
  EXPECT_EQ(sent.back(), "play video notify");
  // The expected text is built for a one-digit second count: about 50 tenths reads 00:05.
  EXPECT_EQ(drivers_.back()->Text(L"nowTime"), L"00:0" + std::to_wstring(value / 10));

  // Paused, a seek keeps the player paused; stopped, it only seeks.
  ASSERT_TRUE(drivers_.back()->Click(L"play"));
  ASSERT_TRUE(wnd->IsPaused());
  mark = engine_->Commands().size();
  DragTo(wnd, 20);
  // Paused, a drag sends only the seek, and nothing is playing afterwards.
  EXPECT_EQ(CommandsSince(mark), std::vector<std::string>{"seek video to 2000"});
  EXPECT_TRUE(engine_->Playing().empty());
  ASSERT_TRUE(drivers_.back()->Click(L"stop"));
  mark = engine_->Commands().size();
  DragTo(wnd, 30);
  EXPECT_EQ(CommandsSince(mark), std::vector<std::string>{"seek video to 3000"});
}

TEST_F(VideoPlayWndTest, TheEndStopsAndPlayStartsAgainFromTheStart) {
  ui::CVideoPlayWndUI* wnd = Open(Video(), 2000);
  Ticks(wnd, 12);
  std::size_t mark = engine_->Commands().size();
  ASSERT_TRUE(engine_->FinishStream(media::AviPathFor(Video())));
  ASSERT_TRUE(ui::TestDriver::RunUntil([&] { return !wnd->IsPlaying(); }));
  // At the end, the window seeks the device to the start but leaves the bar full at 20 and the
  // clock at the length, 00:02.
  EXPECT_EQ(CommandsSince(mark), std::vector<std::string>{"seek video to start"});
  EXPECT_EQ(Bar(wnd)->GetValue(), 20);
  EXPECT_EQ(drivers_.back()->Text(L"nowTime"), L"00:02");

  mark = engine_->Commands().size();
  ASSERT_TRUE(drivers_.back()->Click(L"play"));
  EXPECT_TRUE(wnd->IsPlaying());
  EXPECT_EQ(Bar(wnd)->GetValue(), 0);
  EXPECT_EQ(drivers_.back()->Text(L"nowTime"), L"00:00");
  // Play after the end seeks to the start again before playing, and the bar and clock return to
  // zero.
  EXPECT_EQ(CommandsSince(mark), (std::vector<std::string>{"seek video to start", "play video notify"}));
}

TEST_F(VideoPlayWndTest, StopThenPlay) {
  ui::CVideoPlayWndUI* wnd = Open(Video(), 2000);
  Ticks(wnd, 5);
  std::size_t mark = engine_->Commands().size();
  ASSERT_TRUE(drivers_.back()->Click(L"stop"));
  EXPECT_FALSE(wnd->IsPlaying());
  EXPECT_EQ(Bar(wnd)->GetValue(), 20);
  // Stop seeks to the start and then stops. The bar still shows full, and the timer leaves it that
  // way.
  EXPECT_EQ(CommandsSince(mark), (std::vector<std::string>{"seek video to start", "stop video"}));
  Ticks(wnd, 5);
  EXPECT_EQ(Bar(wnd)->GetValue(), 20) << "a stopped player's bar stays full";
  ASSERT_TRUE(drivers_.back()->Click(L"play"));
  EXPECT_TRUE(wnd->IsPlaying());
  EXPECT_EQ(Bar(wnd)->GetValue(), 0);
  EXPECT_EQ(engine_->Playing(), std::vector<fs::path>{media::AviPathFor(Video())});
}

TEST_F(VideoPlayWndTest, SaveAsCopiesTheVideoItself) {
  ui::CVideoPlayWndUI* wnd = Open(Video(), 2000);
  ui::HeadlessPlatform* platform = ui::GetHeadlessPlatform();
  fs::path target = media_test::ScratchFolder() / "saved video.mp4";
  // The chooser starts among the agent's downloads.
  const platform_test::ScopedDownloadFolder downloads(media_test::ScratchFolder().string());
  platform->PushFileDialogAnswer(W(target));
  ASSERT_TRUE(drivers_.back()->Click(L"saveas"));
  ui::TestDriver::Pump();
  const ui::FileDialogRequest& request = platform->GetFileDialogCalls().back();
  EXPECT_TRUE(request.save);
  EXPECT_EQ(request.title, L"保存视频");
  // The proposed name is checked only by its length, against a name of the same shape, and by its
  // .mp4 ending, since its digits come from the clock.
  EXPECT_EQ(request.default_name.size(), std::wstring(L"20260307_090503.mp4").size());
  EXPECT_EQ(request.default_name.substr(request.default_name.size() - 4), L".mp4");
  EXPECT_EQ(request.default_ext, L".mp4");
  ASSERT_EQ(request.filters.size(), 1u);
  EXPECT_EQ(request.filters[0].first, L"视频文件(*.mp4)");
  EXPECT_EQ(request.owner, wnd->GetHWND());
  EXPECT_EQ(request.folder, media_test::ScratchFolder());
  // The saved file matches the source video byte for byte, not the AVI the device plays.
  EXPECT_EQ(ReadAll(target), ReadAll(Video())) << "the video, not its played copy";

  // A failed copy says so.
  std::size_t boxes = platform->GetMessageBoxCalls().size();
  // A folder that does not exist makes the copy fail, which one box reports.
  platform->PushFileDialogAnswer(W(media_test::ScratchFolder() / "no folder" / "v.mp4"));
  ASSERT_TRUE(drivers_.back()->Click(L"saveas"));
  ui::TestDriver::Pump();
  ASSERT_EQ(platform->GetMessageBoxCalls().size(), boxes + 1);
  EXPECT_EQ(platform->GetMessageBoxCalls().back().text, L"视频保存失败，请检查保存位置后重试");
}

TEST_F(VideoPlayWndTest, TwoPlayersEachOwnTheirDevice) {
  ui::CVideoPlayWndUI* first = Open(Video(), 2000);
  // Two differently named videos, so each window plays its own AVI.
  ui::CVideoPlayWndUI* second = Open(Video("second.mp4"), 2000);
  fs::path first_avi = media::AviPathFor(Video()), second_avi = media::AviPathFor(Video("second.mp4"));
  std::vector<fs::path> playing = engine_->Playing();
  std::sort(playing.begin(), playing.end());
  std::vector<fs::path> both = {first_avi, second_avi};
  std::sort(both.begin(), both.end());
  EXPECT_EQ(playing, both);
  // Pausing one leaves the other playing.
  ASSERT_TRUE(drivers_[0]->Click(L"play"));
  EXPECT_EQ(engine_->Playing(), std::vector<fs::path>{second_avi});
  // Closing one leaves the other playing.
  std::weak_ptr<nbase::WeakFlag> gone = first->GetWeakFlag();
  ASSERT_TRUE(drivers_[0]->Click(L"closebtn"));
  ASSERT_TRUE(ui::TestDriver::RunUntil([&] { return gone.expired(); }));
  EXPECT_EQ(engine_->Playing(), std::vector<fs::path>{second_avi});
  // Its end reaches its own window only.
  ASSERT_TRUE(engine_->FinishStream(second_avi));
  EXPECT_TRUE(ui::TestDriver::RunUntil([&] { return !second->IsPlaying(); }));
}

TEST_F(VideoPlayWndTest, AMissingVideoClosesTheWindowAndOpensNothing) {
  std::weak_ptr<nbase::WeakFlag> gone;
  fs::path missing = media_test::ScratchFolder() / "gone.mp4";
  // A played copy left from an earlier time: the player still opens nothing.
  fs::path stale = media::AviPathFor(missing);
  { std::ofstream(stale) << "stale copy"; }
  {
    auto* wnd = new ui::CVideoPlayWndUI;
    wnd->SetVideoPath(W(missing));
    wnd->SetLength(2000);
    wnd->SetVideoSize(320, 180);
    wnd->SetVideoRect(rect_);
    wnd->Create(nullptr, L"", WS_OVERLAPPEDWINDOW, 0, true, rect_);
    // Taken right after Create. The window ends by itself on a missing video, so the pointer is
    // not kept past this block.
    gone = wnd->GetWeakFlag();
  }
  EXPECT_TRUE(ui::TestDriver::RunUntil([&] { return gone.expired(); }));
  // The streamed message is built only when the check fails, that is, when the list is not empty,
  // so front() always has an element.
  EXPECT_TRUE(engine_->Commands().empty()) << engine_->Commands().front();
}

// A damaged installation: whichever control the player's skin has lost,
// the player gives an error line naming it and goes without playing,
// never a crash.
TEST_F(VideoPlayWndTest, ASkinThatLostAControlGivesAnErrorLineAndNoPlayer) {
  const fs::path& video = Video();
  for (const char* control : {"videoLabel", "progress", "play", "nowTime", "totalTime", "maxbtn", "restorebtn"}) {
    SCOPED_TRACE(control);
    // A damaged skin is made for each control in turn, inside the loop.
    media_test::DamagedSkin damaged("res/VideoPlayWnd.xml", control);
    ASSERT_TRUE(damaged.ok());
    const std::size_t mark = engine_->Commands().size();
    auto* wnd = new ui::CVideoPlayWndUI;
    wnd->SetVideoPath(W(video));
    wnd->SetLength(2000);
    wnd->SetVideoSize(320, 180);
    wnd->SetVideoRect(rect_);
    // Create returns null, leaves no window and sends no command, and the log names the lost
    // control.
    EXPECT_EQ(wnd->Create(nullptr, L"", WS_OVERLAPPEDWINDOW, 0, true, rect_), nullptr);
    ui::TestDriver::Pump();
    EXPECT_TRUE(ui::GetAllWindows().empty());
    EXPECT_TRUE(CommandsSince(mark).empty());
    EXPECT_NE(damaged.Log().find(control), std::string::npos) << damaged.Log();
  }
}

TEST_F(VideoPlayWndTest, ResizingRefitsAndPlacesThePicture) {
  ui::CVideoPlayWndUI* wnd = Open(Video(), 2000);
  std::size_t mark = engine_->Commands().size();
  // A frame drag proposes a rectangle: 960 x 540 of room for 16:9 gives a
  // 920 x 470 video rectangle, centred 30 pixels above the window's middle.
  RECT proposed(100, 50, 1060, 690);
  wnd->SendMessage(WM_SIZING, WMSZ_LEFT, reinterpret_cast<LPARAM>(&proposed));
  EXPECT_EQ(wnd->GetVideoRect(), ui::UiRect(0, 0, 920, 470));
  // The put gives the placed picture as x, y, width and height: 100 + 20 = 120 and 370 − 30 − 235
  // = 105.
  EXPECT_EQ(CommandsSince(mark), std::vector<std::string>{"put video window at 120 105 920 470"});
  // The size the window manager gave.
  mark = engine_->Commands().size();
  // 1000 by 740 at the window's (200, 100): the fitted rectangle is 960 wide and 492 high,
  // starting at y 39. It is placed at 200 + 20 = 220 and 100 + 370 − 30 − 246 = 194.
  wnd->OnHostResized(1000, 740);
  EXPECT_EQ(wnd->GetVideoRect(), ui::UiRect(0, 39, 960, 531));
  std::vector<std::string> sent = CommandsSince(mark);
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.back(), "put video window at 220 194 960 492");
  // Maximised and restored, the picture follows too.
  ASSERT_TRUE(drivers_.back()->Click(L"maxbtn"));
  ui::TestDriver::Pump();
  EXPECT_TRUE(wnd->IsZoomed());
  EXPECT_TRUE(drivers_.back()->Visible(L"restorebtn"));
  // After maximising, the picture is refitted to the new client rectangle.
  EXPECT_EQ(wnd->GetVideoRect(), media::FitVideoRect(wnd->GetClientRect(), 320, 180));
}

TEST_F(VideoPlayWndTest, ClosingClosesTheDeviceAndStopsTheTimer) {
  struct Case {
    const char* name;
    std::function<void(ui::TestDriver&)> close;
  } cases[] = {
      {"close box", [](ui::TestDriver& d) { ASSERT_TRUE(d.Click(L"closebtn")); }},
      {"Esc", [](ui::TestDriver& d) { d.Key(VK_ESCAPE); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui::CVideoPlayWndUI* wnd = Open(Video(), 2000);
    std::weak_ptr<nbase::WeakFlag> gone = wnd->GetWeakFlag();
    std::size_t mark = engine_->Commands().size();
    c.close(*drivers_.back());
    ASSERT_TRUE(ui::TestDriver::RunUntil([&] { return gone.expired(); }));
    // Either way, the device gets exactly one close command, and nothing is left playing.
    EXPECT_EQ(CommandsSince(mark), std::vector<std::string>{"close video"});
    EXPECT_TRUE(engine_->Playing().empty());
  }
}

}  // namespace

namespace {

// The player as a person sees it, saved for review
// (docs/screenshots/video-player.png with ORV_UPDATE_SCREENSHOTS set).
// GStreamer's decoders are not built for the race detector, which reports
// their inner threads; the real library's tests stand aside there.
bool SkipRealLibrary() {
#if defined(__SANITIZE_THREAD__)
  // Compilers define this macro when building with the thread sanitizer, so the real library's
  // tests skip only in that build.
  return true;
#else
  return false;
#endif
}

TEST_F(VideoPlayWndTest, Look) {
  if (SkipRealLibrary()) GTEST_SKIP() << "GStreamer playback is not checked under the race detector";
  // The real player library, so the window shows the video's frames.
  UseRealLibrary();
  fs::path video = media_test::ScratchFolder() / "look.mp4";
  ASSERT_TRUE(media_test::MakeVideo(video, 75.0, 640, 360, "testsrc2"));
  ui::CVideoPlayWndUI* wnd = Open(video, 75000);
  // Waits until the real library has delivered a frame for the overlay.
  ASSERT_TRUE(ui::TestDriver::RunUntil([&] { return wnd->GetOverlayPicture() != nullptr; }, ui::TestDriver::kSlowWorkLimit));
  // The frames land on the fitted rectangle, above the bar.
  ui::UiRect fitted = media::PlaceVideo(wnd->GetWindowPos(), wnd->GetVideoRect());
  // The placed rectangle is in screen coordinates, so its corner is moved into client coordinates
  // before comparing it with the overlay.
  ui::CPoint corner = wnd->ScreenToClient(ui::CPoint(fitted.left, fitted.top));
  EXPECT_EQ(wnd->GetOverlayRect(), ui::UiRect(corner.x, corner.y, corner.x + fitted.GetWidth(),
                                              corner.y + fitted.GetHeight()));
  EXPECT_LE(wnd->GetOverlayRect().bottom, wnd->FindControl(L"progress")->GetPos().top);
  // 615 ticks put 01:01 on the clock in the saved picture.
  Ticks(wnd, 615);
  const fs::path shot = media_test::ScratchFolder() / "video-player.png";
  ASSERT_TRUE(drivers_.back()->SavePng(shot));
  ui::UiRect r = wnd->GetOverlayRect();
  // Samples the middle column a third of the way down; a non-zero colour there shows that a frame
  // was painted.
  EXPECT_NE(media_test::SurfaceColourAt(wnd->GetHWND(), (r.left + r.right) / 2, r.top + r.GetHeight() / 3), 0u)
      << "a frame is painted";
  // The saved picture is copied over the one kept in the source tree only when this variable is
  // set.
  if (std::getenv("ORV_UPDATE_SCREENSHOTS")) {
    fs::copy_file(shot, fs::path(ORV_SOURCE_DIR) / "docs/screenshots/video-player.png",
                  fs::copy_options::overwrite_existing);
  }
}

// The device's own position with the real library, where seeks past the
// fake's ten seconds are kept.
TEST_F(VideoPlayWndTest, StepBackFromTwelveSecondsWithTheRealLibrary) {
  if (SkipRealLibrary()) GTEST_SKIP() << "GStreamer playback is not checked under the race detector";
  UseRealLibrary();
  fs::path video = media_test::ScratchFolder() / "long.mp4";
  ASSERT_TRUE(media_test::MakeVideo(video, 30.0, 160, 90));
  ui::CVideoPlayWndUI* wnd = Open(video, 30000);
  auto position = [&] {
    std::wstring answer;
    platform::SendMediaCommand(L"status video position", reinterpret_cast<platform::MediaNotifyWindow>(wnd->GetHWND()),
                               &answer);
    // An empty answer counts as 0, so stoi is never given an empty string.
    return std::stoi(answer.empty() ? L"0" : answer);
  };
  ASSERT_TRUE(drivers_.back()->Click(L"play"));  // pause
  // 120 tenths is 12000 ms; the device's own position must come within 50 ms of it before the
  // step.
  DragTo(wnd, 120);
  ASSERT_TRUE(ui::TestDriver::RunUntil([&] { return std::abs(position() - 12000) < 50; }, ui::TestDriver::kSlowWorkLimit))
      << position();
  ASSERT_TRUE(drivers_.back()->Click(L"rotateL"));
  // Back 5 s from 12000 gives 7000 ms: a bar value of 70 and a clock of 00:07.
  EXPECT_EQ(Bar(wnd)->GetValue(), 70);
  EXPECT_EQ(drivers_.back()->Text(L"nowTime"), L"00:07");
  EXPECT_TRUE(ui::TestDriver::RunUntil([&] { return std::abs(position() - 7000) < 50; }, ui::TestDriver::kSlowWorkLimit))
      << position();
}

TEST_F(VideoPlayWndTest, TheRealLibrarysEndNotificationStopsThePlayer) {
  if (SkipRealLibrary()) GTEST_SKIP() << "GStreamer playback is not checked under the race detector";
  UseRealLibrary();
  ui::CVideoPlayWndUI* wnd = Open(Video("real_end.mp4"), 2000);
  // The two-second clip plays to its end by itself; the window then stops, with the bar at its
  // maximum.
  ASSERT_TRUE(ui::TestDriver::RunUntil([&] { return !wnd->IsPlaying(); }, ui::TestDriver::kSlowWorkLimit));
  ui::Progress* bar = Bar(wnd);
  EXPECT_EQ(bar->GetValue(), bar->GetMaxValue());
  // Play starts it again from the beginning.
  ASSERT_TRUE(drivers_.back()->Click(L"play"));
  EXPECT_TRUE(wnd->IsPlaying());
  EXPECT_EQ(bar->GetValue(), 0);
  EXPECT_TRUE(ui::TestDriver::RunUntil([&] { return !wnd->IsPlaying(); }, ui::TestDriver::kSlowWorkLimit));
}

// A clip of six seconds whose message says three: the window shows what
// the library measures.
TEST_F(VideoPlayWndTest, TheRealLibrarysLengthStandsForTheMessages) {
  if (SkipRealLibrary()) GTEST_SKIP() << "GStreamer playback is not checked under the race detector";
  UseRealLibrary();
  fs::path video = media_test::ScratchFolder() / "six.mp4";
  ASSERT_TRUE(media_test::MakeVideo(video, 6.0, 160, 90));
  ui::CVideoPlayWndUI* wnd = Open(video, 3000);
  EXPECT_EQ(drivers_.back()->Text(L"totalTime"), L"00:06");
  // The real library measures the clip, so the maximum may differ by one tenth either way.
  EXPECT_NEAR(Bar(wnd)->GetMaxValue(), 60, 1);
}

}  // namespace
