// The main window on a real display: the sign-in maps it as the agent's
// window; the close box clicked through the X server minimises it when no
// panel shows the tray icon, and hides it when one does, whose activation
// of the icon brings it back; the chat link stays.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "connection/websocket_client.h"
#include "framework/host/display_host.h"
#include "framework/ui/window_host.h"
#include "main_window/main_wnd_test_util.h"
#include "main_window/main_wnd_xvfb_test_util.h"
#include "main_window/tray_icon.h"
#include "main_window/tray_xvfb_test_util.h"
#include "peer/peer_chat_socket.h"

namespace {

using std::chrono::milliseconds;

using main_wnd_test::Xdotool;
using MainWndGtkTest = main_wnd_test::MainWndGtkFixture;

TEST_F(MainWndGtkTest, SignInMapsTheWindowAndItsCloseBoxMinimisesIt) {
  ui::MainWnd* wnd = SignIn();
  ASSERT_NE(wnd, nullptr);
  ASSERT_TRUE(ui::TestDriver::RunUntil([wnd] { return wnd->GetHost()->GetNativeId() != 0; }));
  ASSERT_TRUE(ui::TestDriver::RunUntil([wnd] { return wnd->GetChatClient()->IsOpen(); }));
  // A predicate that never holds makes RunUntil pump events for the whole 300 ms.
  ui::TestDriver::RunUntil([] { return false; }, milliseconds(300));  // mapped and drawn
  EXPECT_EQ(wnd->GetWindowPos().GetWidth(), 1220);
  EXPECT_EQ(wnd->GetWindowPos().GetHeight(), 830);
  const std::string id = std::to_string(wnd->GetHost()->GetNativeId());
  const std::filesystem::path shot = std::filesystem::temp_directory_path() / "orv_main_window_gtk.png";
  // ImageMagick's import grabs the window by its X id. Its output is silenced, so only the exit
  // status is checked.
  EXPECT_EQ(std::system(("import -window " + id + " " + shot.string() + " >/dev/null 2>&1").c_str()), 0);

  // CenterOf gives client coordinates, and ClientToScreen turns them into root-window coordinates
  // so that xdotool can move the pointer there. With --sync, the click waits until the pointer has
  // arrived.
  const ui::CPoint close = wnd->ClientToScreen(driver_->CenterOf(driver_->Find(L"closebtna")));
  ASSERT_EQ(Xdotool("mousemove --sync " + std::to_string(close.x) + " " + std::to_string(close.y) + " click 1"), 0);
  // The click reaches the window through the X server, so the result is polled instead of checked
  // at once.
  EXPECT_TRUE(ui::TestDriver::RunUntil([wnd] { return wnd->IsIconic(); }));
  ui::TestDriver::RunUntil([] { return false; }, milliseconds(300));
  // Exactly one MainWnd is still there, so the close box minimised the window without destroying
  // it.
  EXPECT_EQ(main_wnd_test::CountWindows(L"MainWnd"), 1);
  EXPECT_TRUE(wnd->GetChatClient()->IsOpen());
  // The peer's side still counts one open connection after the minimise.
  EXPECT_EQ(peer_.chat_socket().OpenConnections(), 1u);
}

TEST_F(MainWndGtkTest, WithAPanelTheCloseBoxHidesAndTheIconsActivationBringsTheWindowBack) {
  main_window_test::TestWatcher panel;
  // The test stops at once if the watcher does not own its name.
  ASSERT_TRUE(panel.owns_name());
  ui::MainWnd* wnd = SignIn();
  ASSERT_NE(wnd, nullptr);
  ASSERT_TRUE(ui::TestDriver::RunUntil([wnd] { return wnd->GetHost()->GetNativeId() != 0; }));
  // The icon is known to be registered only once the watcher has recorded an item.
  ASSERT_TRUE(ui::TestDriver::RunUntil([&panel] { return !panel.items.empty(); }))
      << "the icon registers with the panel";
  ASSERT_TRUE(ui::TrayIcon::GetInstance()->HasTrayHost());
  ui::TestDriver::RunUntil([] { return false; }, milliseconds(300));  // mapped and drawn
  const std::string id = std::to_string(wnd->GetHost()->GetNativeId());
  // xwininfo prints IsViewable for a mapped window, and grep -q then exits 0. The same command is
  // polled both ways: 0 while the window shows, non-zero once it is hidden.
  const std::string viewable = "xwininfo -id " + id + " 2>/dev/null | grep -q IsViewable";
  ASSERT_EQ(std::system(viewable.c_str()), 0);

  const ui::CPoint close = wnd->ClientToScreen(driver_->CenterOf(driver_->Find(L"closebtna")));
  ASSERT_EQ(Xdotool("mousemove --sync " + std::to_string(close.x) + " " + std::to_string(close.y) + " click 1"), 0);
  EXPECT_TRUE(ui::TestDriver::RunUntil([wnd] { return !wnd->IsWindowVisible(); }));
  EXPECT_TRUE(ui::TestDriver::RunUntil([&] { return std::system(viewable.c_str()) != 0; }))
      << "the X server no longer shows it";
  // Hidden but not iconic tells this close apart from the minimise in the test without a panel.
  EXPECT_FALSE(wnd->IsIconic());

  // The flash is started first, so the check after the activation shows that the activation stops
  // it.
  ui::TrayIcon::GetInstance()->StartFlash();
  // CallItem invokes the item's Activate method the way a panel would.
  ASSERT_TRUE(panel.CallItem("Activate"));
  EXPECT_TRUE(ui::TestDriver::RunUntil([wnd] { return wnd->IsWindowVisible(); }));
  EXPECT_TRUE(ui::TestDriver::RunUntil([&] { return std::system(viewable.c_str()) == 0; }))
      << "the X server shows it again";
  EXPECT_FALSE(ui::TrayIcon::GetInstance()->IsFlashing());
  EXPECT_TRUE(wnd->GetChatClient()->IsOpen());
}

}  // namespace
