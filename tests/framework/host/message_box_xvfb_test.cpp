// MessageBoxW on the GTK host: the kit's box, centred on its owner, modal,
// answered by a real click through the X server.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "framework/base/thread_manager.h"
#include "framework/host/display_host.h"
#include "framework/ui/global_manager.h"
#include "framework/ui/message_box.h"
#include "framework/ui/test_driver.h"
#include "framework/ui/window_host.h"
#include "framework/ui/window_impl_base.h"
#include "xdotool_test_util.h"

namespace {

using test_util::Xdotool;

// The sign-in window's skin as an owner of the size the box meets.
class Owner : public ui::WindowImplBase {
 public:
  std::wstring GetSkinFolder() override { return L"login"; }
  std::wstring GetSkinFile() override { return L"login.xml"; }
  std::wstring GetWindowClassName() const override { return L"Owner"; }
};

ui::MessageBoxWindow* OpenBox() {
  for (ui::Window* w : ui::GetAllWindows()) {
    if (auto* box = dynamic_cast<ui::MessageBoxWindow*>(w)) return box;
  }
  return nullptr;
}

TEST(GtkMessageBox, TheKitsBoxIsCentredOnItsOwnerAndAnsweredByARealClick) {
  ui::TestDriver::EnsureUiThread();
  unsetenv("ORV_HEADLESS");
  ASSERT_EQ(host::InstallDisplayHost(), host::HostKind::kGtk) << "needs an X display (run under xvfb-run)";
  ui::GlobalManager::Startup(std::filesystem::path(ORV_SOURCE_DIR) / "resources", L"themes/default", L"");
  auto* owner = new Owner;
  owner->Create(nullptr, L"账号登录", 0xCE0000, 0, true, ui::UiRect(300, 200, 700, 690));
  owner->ShowWindow(true, true);
  ASSERT_TRUE(ui::TestDriver::RunUntil([&] { return owner->GetHost()->GetNativeId() != 0; }));
  ui::TestDriver::RunUntil([] { return false; }, std::chrono::milliseconds(300));

  bool owner_disabled = false;
  ui::UiRect box_rect;
  nbase::ThreadManager::PostTask(nbase::kThreadUI, [&] {
    ui::MessageBoxWindow* box = OpenBox();
    ASSERT_NE(box, nullptr);
    ui::TestDriver::RunUntil([&] { return box->GetHost()->GetNativeId() != 0; });
    ui::TestDriver::RunUntil([] { return false; }, std::chrono::milliseconds(300));
    owner_disabled = !owner->IsWindowEnabled();
    box_rect = box->GetWindowPos();
    // A picture to look at (docs/screenshots/messagebox.png is taken so).
    std::filesystem::path shot = std::filesystem::temp_directory_path() / "orv_messagebox_xvfb.png";
    EXPECT_TRUE(host::SaveScreenshot(shot));
    ui::TestDriver driver(box);
    ui::CPoint ok = box->ClientToScreen(driver.CenterOf(driver.Find(L"btn_yes")));
    EXPECT_EQ(Xdotool("mousemove --sync " + std::to_string(ok.x) + " " + std::to_string(ok.y) + " click 1"), 0);
  });
  // A click that missed would leave the box open for ever; closed, it
  // answers IDCANCEL and the test fails.
  nbase::ThreadManager::PostDelayedTask(
      nbase::kThreadUI,
      [] {
        if (ui::MessageBoxWindow* box = OpenBox()) box->PostMessage(WM_CLOSE);
      },
      std::chrono::seconds(10));
  int answer = MessageBoxW(owner->GetHWND(), L"网络连接失败，请检查网络后重试。", L"提示", MB_OKCANCEL);
  EXPECT_EQ(answer, IDOK);
  EXPECT_TRUE(owner_disabled);
  EXPECT_TRUE(owner->IsWindowEnabled());
  ui::UiRect o = owner->GetWindowPos();
  EXPECT_NEAR(box_rect.left + box_rect.right, o.left + o.right, 1);
  EXPECT_NEAR(box_rect.top + box_rect.bottom, o.top + o.bottom, 1);
  owner->Close();
  ui::TestDriver::Pump();
}

}  // namespace
