// The main window on a real display: the sign-in maps it as the agent's
// window, the close box clicked through the X server minimises it and the
// chat link stays.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "connection/websocket_client.h"
#include "framework/host/display_host.h"
#include "framework/ui/window_host.h"
#include "main_window/main_wnd_test_util.h"
#include "peer/peer_chat_socket.h"

namespace {

using std::chrono::milliseconds;

int Xdotool(const std::string& args) { return std::system(("xdotool " + args + " >/dev/null 2>&1").c_str()); }

class MainWndGtkTest : public main_wnd_test::MainWndTest {
 protected:
  void SetUp() override {
    ui::TestDriver::EnsureUiThread();
    // The runner marks every test headless; this one needs the display host.
    unsetenv("ORV_HEADLESS");
    ASSERT_EQ(host::InstallDisplayHost(), host::HostKind::kGtk) << "needs an X display (run under xvfb-run)";
    MainWndTest::SetUp();
  }
};

TEST_F(MainWndGtkTest, SignInMapsTheWindowAndItsCloseBoxMinimisesIt) {
  ui::MainWnd* wnd = SignIn();
  ASSERT_NE(wnd, nullptr);
  ASSERT_TRUE(ui::TestDriver::RunUntil([wnd] { return wnd->GetHost()->GetNativeId() != 0; }));
  ASSERT_TRUE(ui::TestDriver::RunUntil([wnd] { return wnd->GetChatClient()->IsOpen(); }, milliseconds(5000)));
  ui::TestDriver::RunUntil([] { return false; }, milliseconds(300));  // mapped and drawn
  EXPECT_EQ(wnd->GetWindowPos().GetWidth(), 1220);
  EXPECT_EQ(wnd->GetWindowPos().GetHeight(), 830);
  const std::string id = std::to_string(wnd->GetHost()->GetNativeId());
  const std::filesystem::path shot = std::filesystem::temp_directory_path() / "orv_main_window_gtk.png";
  EXPECT_EQ(std::system(("import -window " + id + " " + shot.string() + " >/dev/null 2>&1").c_str()), 0);

  const ui::CPoint close = wnd->ClientToScreen(driver_->CenterOf(driver_->Find(L"closebtna")));
  ASSERT_EQ(Xdotool("mousemove --sync " + std::to_string(close.x) + " " + std::to_string(close.y) + " click 1"), 0);
  EXPECT_TRUE(ui::TestDriver::RunUntil([wnd] { return wnd->IsIconic(); }));
  ui::TestDriver::RunUntil([] { return false; }, milliseconds(300));
  EXPECT_EQ(main_wnd_test::CountWindows(L"MainWnd"), 1);
  EXPECT_TRUE(wnd->GetChatClient()->IsOpen());
  EXPECT_EQ(peer_.chat_socket().OpenConnections(), 1u);
}

}  // namespace
