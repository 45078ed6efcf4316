/*
 * Tests TrayIcon against the headless tray backend, whose global record (host::GetHeadlessTray)
 * holds what the notification area was told: visibility, add count, tip, shown picture and a count
 * of calls. SetUp resets that record for each test. The tests configure the icon in order — Init,
 * SetNormalIcon with its tip, SetFrames — and then drive flashing with StartFlash and StopFlash.
 * The flash timer is imitated by sending WM_TIMER with kFlashTimerId straight to the hidden
 * window, and mouse input arrives as WM_TRAYICON messages or as injected, posted notification-area
 * events. Further tests cover tip truncation, a restarted notification area, failed adds, calls
 * made after Destroy, and the process-wide instance.
 */
#include "main_window/tray_icon.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "framework/base/string_util.h"
#include "framework/host/tray_backend.h"
#include "framework/ui/registered_message.h"
#include "framework/ui/window.h"
#include "main_window/tray_icon_test_util.h"
#include "platform/picture_test_util.h"

namespace {

using main_window_test::RecordingDelegate;

class TrayIconTest : public ::testing::Test {
 protected:
  void SetUp() override {
    main_window_test::StartTrayKit();
    // Resetting the shared record makes counts such as adds and calls start from zero in every
    // test.
    host::GetHeadlessTray() = host::HeadlessTrayState();
    normal_ = ui::LoadIconResource(10001);
    flash_ = ui::LoadIconResource(10002);
    ASSERT_TRUE(normal_ && flash_);
  }
  // Pumping after Destroy lets messages already queued for the hidden window run before the next
  // test resets the backend.
  void TearDown() override {
    tray_.Destroy();
    ui::TestDriver::Pump();
  }

  // The main window's set-up: delegate, normal icon with its tip, frames.
  void SetUpAsTheMainWindowDoes(ui::ITrayIconDelegate* delegate) {
    tray_.Init(delegate);
    ASSERT_NE(tray_.GetHiddenWindow(), nullptr);
    tray_.SetNormalIcon(normal_, L"Orvanta客服系统");
    // Frame 0 is the normal icon and frame 1 the flashing one, so every tick alternates between
    // them starting from the normal picture.
    tray_.SetFrames({normal_, flash_});
  }

  // SendMessage runs the timer handler synchronously, so the frame change can be seen as soon as
  // Tick returns, without waiting on the real timer.
  void Tick() { ui::Window::FromHandle(tray_.GetHiddenWindow())->SendMessage(WM_TIMER, ui::TrayIcon::kFlashTimerId, 0); }
  // The file the shown picture was read from.
  static std::filesystem::path Shown() {
    const auto& picture = host::GetHeadlessTray().picture;
    return picture ? picture->file : std::filesystem::path();
  }
  // Every backend call is counted, which lets a test prove that an operation touched nothing at
  // all.
  static int Calls() { return host::GetHeadlessTray().calls; }

  ui::TrayIcon tray_;
  ui::IconHandle normal_, flash_;
};

TEST_F(TrayIconTest, TheIconShowsWithItsTipAndTheFramesAlternateOnTheTimer) {
  RecordingDelegate delegate;
  SetUpAsTheMainWindowDoes(&delegate);
  const auto& tray = host::GetHeadlessTray();
  EXPECT_TRUE(tray.visible);
  EXPECT_EQ(tray.adds, 1);
  EXPECT_EQ(tray.tip, L"Orvanta客服系统");
  // These are the callback message number and icon id the icon registered. The mouse test relies
  // on id 1, and a message carrying any other id is ignored.
  EXPECT_EQ(tray.callback_message, 1025u);
  EXPECT_EQ(tray.id, 1u);
  EXPECT_EQ(Shown(), normal_->file);

  // StartFlash shows frame 0 straight away; the first tick moves the icon to frame 1.
  tray_.StartFlash();
  EXPECT_TRUE(tray_.IsFlashing());
  EXPECT_EQ(Shown(), normal_->file) << "frame 0 first";
  std::vector<std::filesystem::path> seen;
  for (int i = 0; i < 4; ++i) {
    Tick();
    seen.push_back(Shown());
  }
  EXPECT_EQ(seen, (std::vector<std::filesystem::path>{flash_->file, normal_->file, flash_->file, normal_->file}));
  EXPECT_EQ(tray.adds, 1) << "frames modify the icon, never add it";
  EXPECT_EQ(tray.tip, L"Orvanta客服系统") << "frames leave the tip";

  // The hidden window's own timer drives the same steps.
  std::filesystem::path before = Shown();
  // Waiting on the real event loop proves that StartFlash also started the hidden window's own
  // timer.
  EXPECT_TRUE(ui::TestDriver::RunUntil([&] { return Shown() != before; }));

  tray_.StopFlash();
  EXPECT_FALSE(tray_.IsFlashing());
  EXPECT_EQ(Shown(), normal_->file);
  // After StopFlash a stray timer message changes nothing, so the call count stays the same.
  int calls = Calls();
  Tick();
  EXPECT_EQ(Calls(), calls) << "a tick after the stop shows nothing";
}

// The shown picture's colour (its first pixel, 0xRRGGBB); 0 for none.
std::uint32_t ShownColour() {
  const auto& picture = host::GetHeadlessTray().picture;
  // The argb bytes hold alpha, red, green, blue for each pixel; fewer than four bytes means there
  // is no pixel to read, and 0 is returned.
  if (!picture || picture->argb.size() < 4) return 0;
  return static_cast<std::uint32_t>(picture->argb[1]) << 16 | picture->argb[2] << 8 | picture->argb[3];
}

// The flashing swaps two pictures twice a second: each file is read once,
// the first time its picture shows, and the flashing goes on from memory
// once the files are gone.
TEST_F(TrayIconTest, EachFrameIsReadOnceAndTheFlashingGoesOnWithoutItsFiles) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("orv_tray_frames_" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  constexpr std::uint32_t kBlue = 0x3366CC, kOrange = 0xE67E22;
  ASSERT_TRUE(platform_test::MakePicture(folder / "normal.png", 48, 48, "png", kBlue, kBlue));
  ASSERT_TRUE(platform_test::MakePicture(folder / "flash.png", 48, 48, "png", kOrange, kOrange));
  // The pictures are built directly from temporary files rather than loaded as resources, so the
  // files can be removed in the middle of the test.
  auto normal = std::make_shared<const ui::TrayIconPicture>(10001, folder / "normal.png");
  auto flash = std::make_shared<const ui::TrayIconPicture>(10002, folder / "flash.png");
  tray_.Init(nullptr);
  tray_.SetNormalIcon(normal, L"tip");
  tray_.SetFrames({normal, flash});
  tray_.StartFlash();
  // The first tick shows the flash frame, so by now both files have been read once.
  Tick();
  ASSERT_EQ(ShownColour(), kOrange);
  // From here on, any read of the files would fail, so the expected alternation can only come from
  // pictures held in memory.
  std::filesystem::remove_all(folder);

  std::vector<std::uint32_t> seen;
  for (int i = 0; i < 4; ++i) {
    Tick();
    seen.push_back(ShownColour());
  }
  EXPECT_EQ(seen, (std::vector<std::uint32_t>{kBlue, kOrange, kBlue, kOrange}));
  // The picture record keeps the path it was originally read from, even though that file no longer
  // exists.
  EXPECT_EQ(Shown(), folder / "flash.png");
  tray_.StopFlash();
  EXPECT_EQ(ShownColour(), kBlue);
}

TEST_F(TrayIconTest, StartingWhileFlashingAndStoppingWhileNotChangeNothing) {
  SetUpAsTheMainWindowDoes(nullptr);
  int calls = Calls();
  tray_.StopFlash();
  EXPECT_EQ(Calls(), calls) << "the icon is not touched";

  tray_.StartFlash();
  Tick();
  ASSERT_EQ(Shown(), flash_->file);
  calls = Calls();
  // A second StartFlash while already flashing neither calls the backend nor resets the frame
  // index.
  tray_.StartFlash();
  EXPECT_EQ(Calls(), calls);
  EXPECT_EQ(Shown(), flash_->file);
  Tick();
  EXPECT_EQ(Shown(), normal_->file) << "the frame index went on, it was not reset";
}

// Flashing needs frames. Before SetFrames, and again after ReleaseIcons has dropped them,
// StartFlash leaves IsFlashing false.
TEST_F(TrayIconTest, WithoutFramesThereIsNoFlashing) {
  tray_.Init(nullptr);
  tray_.SetNormalIcon(normal_, L"tip");
  tray_.StartFlash();
  EXPECT_FALSE(tray_.IsFlashing());
  tray_.SetFrames({normal_, flash_});
  tray_.ReleaseIcons();
  tray_.StartFlash();
  EXPECT_FALSE(tray_.IsFlashing());
}

// While flashing, SetNormalIcon only stores the new icon and tip; both appear once StopFlash
// restores the normal icon.
TEST_F(TrayIconTest, SettingTheNormalIconWhileFlashingShowsItOnlyWhenTheFlashingStops) {
  SetUpAsTheMainWindowDoes(nullptr);
  tray_.StartFlash();
  Tick();
  tray_.SetNormalIcon(normal_, L"new title");
  EXPECT_EQ(Shown(), flash_->file);
  EXPECT_EQ(host::GetHeadlessTray().tip, L"Orvanta客服系统");
  tray_.StopFlash();
  EXPECT_EQ(Shown(), normal_->file);
  EXPECT_EQ(host::GetHeadlessTray().tip, L"new title");
}

// The tip is cut to kMaxTipLength UTF-16 units without splitting a surrogate pair. 126 c's plus
// the two-unit face would make 128 units, so the face and everything after it are dropped. With
// 125 c's the face fits exactly at 127.
TEST_F(TrayIconTest, TheTipIsCutTo127Utf16Units) {
  struct Case {
    const char* name;
    std::wstring tip;
    std::wstring shown;
  };
  const std::wstring a127(127, L'a');
  const Case cases[] = {
      {"short", L"Orvanta客服系统", L"Orvanta客服系统"},
      {"exactly 127", a127, a127},
      {"200 characters", std::wstring(200, L'b'), std::wstring(127, L'b')},
      {"Chinese counts one unit each", std::wstring(300, L'客'), std::wstring(127, L'客')},
      // A face outside the basic plane takes two units: it never splits.
      {"a pair across the limit", std::wstring(126, L'c') + L"\U0001F600" + L"d", std::wstring(126, L'c')},
      {"a pair inside the limit", std::wstring(125, L'c') + L"\U0001F600" + L"dd", std::wstring(125, L'c') + L"\U0001F600"},
  };
  tray_.Init(nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // SetTrayIcon shows the given picture and tip immediately, which is why this loop needs no
    // SetNormalIcon.
    tray_.SetTrayIcon(normal_, c.tip);
    EXPECT_EQ(host::GetHeadlessTray().tip, c.shown);
    EXPECT_LE(nbase::Utf16Length(host::GetHeadlessTray().tip), ui::TrayIcon::kMaxTipLength);
  }
}

// Only button releases and double clicks reach the delegate, as LeftClick, LeftDoubleClick,
// RightClick or RightDoubleClick. Presses, moves and messages carrying a foreign icon id are
// dropped, and WM_TRAYICON always returns 0.
TEST_F(TrayIconTest, MouseMessagesReachTheDelegateOnlyForTheirReleasesAndDoubleClicks) {
  struct Case {
    const char* name;
    WPARAM icon_id;
    LPARAM mouse;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {"left release", 1, WM_LBUTTONUP, {"LeftClick"}},
      {"left double click", 1, WM_LBUTTONDBLCLK, {"LeftDoubleClick"}},
      {"right press", 1, WM_RBUTTONDOWN, {}},
      {"right release", 1, WM_RBUTTONUP, {"RightClick"}},
      {"right double click", 1, WM_RBUTTONDBLCLK, {"RightDoubleClick"}},
      {"left press", 1, WM_LBUTTONDOWN, {}},
      {"mouse move", 1, WM_MOUSEMOVE, {}},
      {"another icon's id", 2, WM_LBUTTONUP, {}},
  };
  RecordingDelegate delegate;
  SetUpAsTheMainWindowDoes(&delegate);
  ui::Window* hidden = ui::Window::FromHandle(tray_.GetHiddenWindow());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    delegate.calls.clear();
    // The icon id travels in wParam and the mouse message in lParam.
    EXPECT_EQ(hidden->SendMessage(ui::TrayIcon::WM_TRAYICON, c.icon_id, c.mouse), 0);
    EXPECT_EQ(delegate.calls, c.calls);
  }
  // The same through the notification area, as posted messages.
  delegate.calls.clear();
  // Injected events are posted rather than sent, so they are delivered only by the Pump that
  // follows.
  ASSERT_TRUE(host::InjectHeadlessTrayMouse(WM_RBUTTONDOWN));
  ASSERT_TRUE(host::InjectHeadlessTrayMouse(WM_RBUTTONUP));
  ui::TestDriver::Pump();
  EXPECT_EQ(delegate.calls, std::vector<std::string>{"RightClick"});
}

// With a null delegate, mouse messages are absorbed and the icon stays shown.
TEST_F(TrayIconTest, WithoutADelegateClicksDoNothing) {
  SetUpAsTheMainWindowDoes(nullptr);
  ui::Window* hidden = ui::Window::FromHandle(tray_.GetHiddenWindow());
  for (LPARAM mouse : {WM_RBUTTONDOWN, WM_RBUTTONUP, WM_LBUTTONUP}) {
    EXPECT_EQ(hidden->SendMessage(ui::TrayIcon::WM_TRAYICON, 1, mouse), 0);
  }
  EXPECT_TRUE(host::GetHeadlessTray().visible);
}

// Restarting the headless tray removes the icon, much as a restarted notification area would.
// Pumping then delivers the restart notice, and the icon is added again with the normal picture
// and the original tip. Flashing continues from the stored frame index: index 1 moves on to frame
// 0 and then frame 1.
TEST_F(TrayIconTest, ANewNotificationAreaGetsTheIconBackAndTheFlashingGoesOn) {
  SetUpAsTheMainWindowDoes(nullptr);
  tray_.StartFlash();
  Tick();
  ASSERT_EQ(Shown(), flash_->file);
  host::RestartHeadlessTray();
  EXPECT_FALSE(host::GetHeadlessTray().visible);
  ui::TestDriver::Pump();
  const auto& tray = host::GetHeadlessTray();
  EXPECT_TRUE(tray.visible);
  EXPECT_EQ(tray.adds, 2);
  EXPECT_EQ(Shown(), normal_->file);
  EXPECT_EQ(tray.tip, L"Orvanta客服系统");
  EXPECT_TRUE(tray_.IsFlashing());
  Tick();
  EXPECT_EQ(Shown(), normal_->file) << "from its next tick: frame 0 after frame 1";
  Tick();
  EXPECT_EQ(Shown(), flash_->file);
  // The number is the kit's, shared by name.
  EXPECT_EQ(ui::RegisterWindowMessage(L"TaskbarCreated"), ui::RegisterWindowMessage(L"taskbarcreated"));
  EXPECT_GE(ui::RegisterWindowMessage(L"TaskbarCreated"), 0xC000u);
}

// present = false imitates a missing notification area: the add fails and HasTrayHost stays false.
// The next SetTrayIcon tries the add again, and adds counts only the attempt that succeeded.
TEST_F(TrayIconTest, AFailedAddIsTriedAgainByTheNextSet) {
  host::GetHeadlessTray().present = false;
  tray_.Init(nullptr);
  tray_.SetTrayIcon(normal_, L"tip");
  EXPECT_FALSE(host::GetHeadlessTray().visible);
  EXPECT_FALSE(tray_.HasTrayHost());
  host::GetHeadlessTray().present = true;
  tray_.SetTrayIcon(normal_, L"tip");
  EXPECT_TRUE(host::GetHeadlessTray().visible);
  EXPECT_EQ(host::GetHeadlessTray().adds, 1);
  EXPECT_TRUE(tray_.HasTrayHost());
}

// After Destroy every entry point does nothing: setters, flash control, a posted timer to the old
// handle, direct WindowProc calls for the timer and the restart message. The 600 ms run is longer
// than one half-second flash step, so a timer still alive would show up as extra calls.
TEST_F(TrayIconTest, NothingReachesTheNotificationAreaAfterDestroy) {
  RecordingDelegate delegate;
  SetUpAsTheMainWindowDoes(&delegate);
  tray_.StartFlash();
  HWND hidden = tray_.GetHiddenWindow();
  tray_.Destroy();
  EXPECT_FALSE(tray_.IsFlashing());
  EXPECT_EQ(tray_.GetHiddenWindow(), nullptr);
  EXPECT_FALSE(ui::IsWindow(hidden));
  EXPECT_FALSE(host::GetHeadlessTray().visible);
  int calls = Calls();

  tray_.SetTrayIcon(normal_, L"again");
  tray_.SetNormalIcon(normal_, L"again");
  tray_.StartFlash();
  tray_.StopFlash();
  ui::PostMessage(hidden, WM_TIMER, ui::TrayIcon::kFlashTimerId, 0);
  tray_.WindowProc(hidden, WM_TIMER, ui::TrayIcon::kFlashTimerId, 0);
  tray_.WindowProc(hidden, ui::RegisterWindowMessage(L"TaskbarCreated"), 0, 0);
  ui::TestDriver::RunUntil([] { return false; }, std::chrono::milliseconds(600));
  EXPECT_EQ(Calls(), calls);
  EXPECT_FALSE(host::GetHeadlessTray().visible);
  EXPECT_TRUE(delegate.calls.empty());
}

// Resource ids 10001 and 10002 resolve to two distinct existing files, and 10003 resolves to
// nothing.
TEST(TrayIconResources, TheTwoIconsAreTheProgramsPictures) {
  main_window_test::StartTrayKit();
  for (int id : {10001, 10002}) {
    SCOPED_TRACE(id);
    ui::IconHandle icon = ui::LoadIconResource(id);
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->resource_id, id);
    EXPECT_TRUE(std::filesystem::is_regular_file(icon->file));
  }
  EXPECT_NE(ui::LoadIconResource(10001)->file, ui::LoadIconResource(10002)->file);
  EXPECT_FALSE(ui::LoadIconResource(10003));
}

}  // namespace

namespace {

// The program may end without its exit path (a fatal error): the one
// instance, still flashing, is destroyed with the process without a fault.
TEST(TrayIconInstance, OneInstanceThatEndsCleanlyWithTheProcess) {
  // The child starts the program afresh: forked from a process whose
  // earlier tests left threads running, it may wait on a lock one of them
  // held.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // GetInstance hands back the same object on every call.
  EXPECT_EQ(ui::TrayIcon::GetInstance(), ui::TrayIcon::GetInstance());
  // The child exits with code 3 only if the icon was visible just before std::exit. Any fault
  // while the still-flashing instance is torn down at exit would end the child without that code.
  EXPECT_EXIT(
      {
        main_window_test::StartTrayKit();
        ui::TrayIcon* tray = ui::TrayIcon::GetInstance();
        tray->Init(nullptr);
        tray->SetNormalIcon(ui::LoadIconResource(10001), L"tip");
        tray->SetFrames({ui::LoadIconResource(10001), ui::LoadIconResource(10002)});
        tray->StartFlash();
        std::exit(host::GetHeadlessTray().visible ? 3 : 4);
      },
      ::testing::ExitedWithCode(3), "");
}

}  // namespace
