// The main window's tray icon and new-message sound: the icon shows the
// window's title, a left click on it stops the flashing and brings the
// window back as it was, nothing reaches the notification area after the
// exit, and the chime of messages that come while it plays sounds once.

#include <gtest/gtest.h>

#include <fstream>

#include "connection/window_messages.h"
#include "core/path_util.h"
#include "framework/host/tray_backend.h"
#include "framework/ui/window.h"
#include "main_window/main_wnd_test_util.h"
#include "platform/media_command_fake.h"
#include "platform/media_command_sender.h"

namespace {

using main_wnd_test::MainWndTest;
using std::chrono::milliseconds;

constexpr const wchar_t* kTitle = L"Orvanta客服系统";

class MainWndTrayTest : public MainWndTest {
 protected:
  void SetUp() override {
    MainWndTest::SetUp();
    // What the notification area saw of earlier tests is theirs.
    host::GetHeadlessTray() = host::HeadlessTrayState();
    ASSERT_NE(SignIn(), nullptr);
    tray_ = ui::TrayIcon::GetInstance();
    normal_ = ui::LoadIconResource(10001);
    flash_ = ui::LoadIconResource(10002);
    ASSERT_TRUE(normal_ && flash_);
  }

  // The flashing timer's tick, as the hidden window's timer sends it.
  void Tick() {
    ui::Window* hidden = ui::Window::FromHandle(tray_->GetHiddenWindow());
    ASSERT_NE(hidden, nullptr);
    hidden->SendMessage(WM_TIMER, ui::TrayIcon::kFlashTimerId, 0);
  }
  static const host::HeadlessTrayState& Tray() { return host::GetHeadlessTray(); }
  // The file the shown picture was read from.
  static std::filesystem::path Shown() { return Tray().picture ? Tray().picture->file : std::filesystem::path(); }

  ui::TrayIcon* tray_ = nullptr;
  ui::IconHandle normal_, flash_;
};

TEST_F(MainWndTrayTest, TheIconShowsTheTitleAndFlashesThroughBothFrames) {
  EXPECT_TRUE(Tray().visible);
  EXPECT_EQ(Tray().adds, 1);
  EXPECT_EQ(Tray().tip, kTitle);
  EXPECT_EQ(Shown(), normal_->file);
  EXPECT_EQ(tray_->GetToolTip(), kTitle);

  const auto normal_picture = Tray().picture;

  tray_->StartFlash();
  std::vector<std::filesystem::path> seen;
  for (int i = 0; i < 4; ++i) {
    Tick();
    seen.push_back(Shown());
  }
  EXPECT_EQ(seen, (std::vector<std::filesystem::path>{flash_->file, normal_->file, flash_->file, normal_->file}));
  // The program's icon is read once: as the normal icon and as the frame.
  EXPECT_TRUE(Tray().picture == normal_picture) << "the frame's picture was read again";
}

TEST_F(MainWndTrayTest, ALeftClickOnTheFlashingIconStopsItAndBringsTheWindowBack) {
  struct Case {
    const char* name;
    bool maximised;
    bool closed;  // closed (hidden to the tray) rather than minimised
  };
  const Case cases[] = {
      {"minimised", false, false},
      {"minimised from maximised", true, false},
      {"closed", false, true},
      {"closed while maximised", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    wnd_->Restore();
    if (c.maximised) wnd_->Maximize();
    if (c.closed) {
      ASSERT_TRUE(driver_->Click(L"closebtna"));
      ASSERT_FALSE(wnd_->IsWindowVisible());
    } else {
      wnd_->Minimize();
      ASSERT_TRUE(wnd_->IsIconic());
    }
    tray_->StartFlash();
    Tick();
    ASSERT_EQ(Shown(), flash_->file);

    ASSERT_TRUE(host::InjectHeadlessTrayMouse(WM_LBUTTONUP));
    ui::TestDriver::Pump();
    EXPECT_FALSE(tray_->IsFlashing());
    EXPECT_EQ(Shown(), normal_->file);
    EXPECT_EQ(Tray().tip, kTitle);
    Tick();
    EXPECT_EQ(Shown(), normal_->file) << "the timer shows no frame after the click";
    EXPECT_TRUE(wnd_->IsWindowVisible());
    EXPECT_FALSE(wnd_->IsIconic());
    EXPECT_EQ(wnd_->IsZoomed(), c.maximised);
  }
  // Clicks other than the left button's release do not bring it back.
  wnd_->Minimize();
  for (UINT other : {WM_RBUTTONUP, WM_LBUTTONDBLCLK, WM_RBUTTONDBLCLK}) {
    ASSERT_TRUE(host::InjectHeadlessTrayMouse(other));
    ui::TestDriver::Pump();
    EXPECT_TRUE(wnd_->IsIconic()) << other;
  }
}

TEST_F(MainWndTrayTest, ClosingHidesWithATrayAndMinimisesWithout) {
  struct Case {
    const char* name;
    bool tray_host;
    bool by_message;  // WM_CLOSE rather than the close button
  };
  const Case cases[] = {
      {"button, tray", true, false},
      {"message, tray", true, true},
      {"button, no tray", false, false},
      {"message, no tray", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    wnd_->ShowWindow(true, true);
    wnd_->Restore();
    host::GetHeadlessTray().present = c.tray_host;
    if (c.by_message) {
      wnd_->PostMessage(WM_CLOSE);
      ui::TestDriver::Pump();
    } else {
      ASSERT_TRUE(driver_->Click(L"closebtna"));
    }
    ASSERT_TRUE(ui::IsWindow(wnd_->GetHWND()));
    EXPECT_EQ(wnd_->IsWindowVisible(), !c.tray_host);
    EXPECT_EQ(wnd_->IsIconic(), !c.tray_host);
  }
}

TEST_F(MainWndTrayTest, NothingReachesTheTrayAfterTheExit) {
  tray_->StartFlash();
  const HWND hidden = tray_->GetHiddenWindow();
  EXPECT_EQ(wnd_->SendMessage(ui::WM_EXIT_APP), 0);
  EXPECT_FALSE(Tray().visible) << "the exit takes the icon away";
  EXPECT_EQ(tray_->GetHiddenWindow(), nullptr);
  EXPECT_FALSE(ui::IsWindow(hidden));
  const int calls = Tray().calls;

  // The flashing timer's time passes, the desktop clicks, the code asks
  // for the flashing again: nothing shows.
  ui::TestDriver::RunUntil([] { return false; }, milliseconds(1200));
  ui::PostMessage(hidden, ui::TrayIcon::WM_TRAYICON, ui::TrayIcon::kIconId, WM_LBUTTONUP);
  EXPECT_FALSE(host::InjectHeadlessTrayMouse(WM_LBUTTONUP));
  tray_->StartFlash();
  tray_->StopFlash();
  ui::TestDriver::Pump();
  EXPECT_EQ(Tray().calls, calls);
  EXPECT_FALSE(Tray().visible);
}

// The icon's clicks go to the window: a window that goes without the
// exit must not leave them a dangling receiver.
TEST_F(MainWndTrayTest, AWindowGoneWithoutTheExitTakesItsIconAlong) {
  wnd_->Destroy();
  driver_.reset();
  ui::TestDriver::Pump();
  EXPECT_EQ(main_wnd_test::CountWindows(L"MainWnd"), 0);
  EXPECT_FALSE(Tray().visible);
  EXPECT_EQ(tray_->GetHiddenWindow(), nullptr);
  EXPECT_FALSE(host::InjectHeadlessTrayMouse(WM_LBUTTONUP));
  wnd_ = nullptr;
}

class MainWndSoundTest : public MainWndTest {
 protected:
  void SetUp() override {
    MainWndTest::SetUp();
    ASSERT_NE(SignIn(), nullptr);
    auto engine = std::make_unique<platform::FakeMediaEngine>();
    engine_ = engine.get();
    platform::MediaCommandSender::Instance().SetEngine(std::move(engine));
    sound_ = GetExeDir() / "resources/themes/default/SysFile/Voice/22.mp3";
    std::filesystem::create_directories(sound_.parent_path());
    std::ofstream(sound_) << "chime";
  }
  void TearDown() override {
    std::filesystem::remove(sound_);
    MainWndTest::TearDown();
  }
  // Waits until the media commands have seen that many command texts.
  bool WaitForCommands(std::size_t count) {
    return ui::TestDriver::RunUntil([&] { return engine_->Commands().size() >= count; });
  }

  platform::FakeMediaEngine* engine_ = nullptr;
  std::filesystem::path sound_;
};

TEST_F(MainWndSoundTest, MessagesWithinOneChimePlayItOnceAndALaterOnePlaysAgain) {
  const std::string open = "open \"" + sound_.string() + "\" alias voice";
  wnd_->PlayNewMessageSound();
  wnd_->PlayNewMessageSound();
  ASSERT_TRUE(WaitForCommands(3));
  EXPECT_EQ(engine_->Commands(), (std::vector<std::string>{open, "play voice", open}));
  EXPECT_EQ(engine_->Playing(), (std::vector<std::filesystem::path>{sound_}));

  ASSERT_TRUE(engine_->FinishStream(sound_));
  EXPECT_FALSE(platform::MediaCommandSender::Instance().IsOpen("voice")) << "the chime's end frees the alias";
  wnd_->PlayNewMessageSound();
  ASSERT_TRUE(WaitForCommands(5));
  EXPECT_EQ(engine_->Commands()[4], "play voice");
  EXPECT_EQ(engine_->Playing(), (std::vector<std::filesystem::path>{sound_}));
  ASSERT_TRUE(engine_->FinishStream(sound_));
}

TEST_F(MainWndSoundTest, AMissingSoundFilePlaysNothingAndSaysNothing) {
  std::filesystem::remove(sound_);
  const std::size_t windows = ui::GetAllWindows().size();
  wnd_->PlayNewMessageSound();
  ASSERT_TRUE(WaitForCommands(1));
  ui::TestDriver::RunUntil([] { return false; }, milliseconds(200));
  EXPECT_EQ(engine_->Commands().size(), 1u) << "no play after a failed open";
  EXPECT_TRUE(engine_->Playing().empty());
  EXPECT_FALSE(platform::MediaCommandSender::Instance().IsOpen("voice"));
  EXPECT_EQ(ui::GetAllWindows().size(), windows) << "no message box";
}

}  // namespace
