// The order details window on a real display: a popup of its own, mapped
// at 380 x 570 in the middle of the screen, drawn with the order, and
// closed by its close box clicked through the X server.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "framework/host/display_host.h"
#include "framework/ui/test_driver.h"
#include "framework/ui/window_host.h"
#include "tools/goods_test_util.h"
#include "tools/order_info_wnd.h"

namespace {

using std::chrono::milliseconds;

int Shell(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

class OrderInfoWndGtkTest : public goods_test::PeerAgentTest {
 protected:
  void SetUp() override {
    ui::TestDriver::EnsureUiThread();
    // The runner marks every test headless; this one needs the display host.
    unsetenv("ORV_HEADLESS");
    ASSERT_EQ(host::InstallDisplayHost(), host::HostKind::kGtk) << "needs an X display (run under xvfb-run)";
    PeerAgentTest::SetUp();
  }
};

TEST_F(OrderInfoWndGtkTest, MappedCentredAndClosedByItsCloseBox) {
  ui::OrderInfoWnd* wnd = ui::OrderInfoWnd::Open(L"202612010001100");
  ASSERT_NE(wnd, nullptr);
  ASSERT_TRUE(ui::TestDriver::RunUntil([wnd] { return wnd->GetHost()->GetNativeId() != 0; }));
  ASSERT_TRUE(goods_test::WaitForTools());
  ui::TestDriver::RunUntil([] { return false; }, milliseconds(300));  // mapped and drawn
  const std::string id = std::to_string(wnd->GetHost()->GetNativeId());
  ASSERT_EQ(Shell("xwininfo -id " + id + " | grep -q IsViewable"), 0);
  EXPECT_EQ(Shell("xwininfo -id " + id + " | grep -q 'Width: 380'"), 0);
  EXPECT_EQ(Shell("xwininfo -id " + id + " | grep -q 'Height: 570'"), 0);
  ui::UiRect rect = wnd->GetWindowPos();
  ui::UiRect work = ui::GetHostPlatform()->GetWorkArea();
  EXPECT_LE(std::abs((rect.left + rect.right) - (work.left + work.right)), 2);

  ui::TestDriver driver(wnd);
  const ui::CPoint close = wnd->ClientToScreen(driver.CenterOf(driver.Find(L"closebtn")));
  ASSERT_EQ(Shell("xdotool mousemove --sync " + std::to_string(close.x) + " " + std::to_string(close.y) + " click 1"), 0);
  EXPECT_TRUE(ui::TestDriver::RunUntil([] { return ui::GetAllWindows().empty(); }));
}

}  // namespace
