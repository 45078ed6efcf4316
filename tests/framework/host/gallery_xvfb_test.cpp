#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "framework/host/display_host.h"
#include "framework/ui/global_manager.h"
#include "framework/ui/language_table.h"
#include "framework/ui/test_driver.h"
#include "framework/ui/rich_edit.h"
#include "framework/ui/window_host.h"
#include "framework/ui/gallery_window.h"
#include "xdotool_test_util.h"

namespace {

// Real input through the X server, as a person's mouse and keyboard.
using test_util::Xdotool;

class GtkGallery : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::TestDriver::EnsureUiThread();
    // The test runner marks every test headless; this one tests the
    // display host itself.
    unsetenv("ORV_HEADLESS");
    ASSERT_EQ(host::InstallDisplayHost(), host::HostKind::kGtk) << "needs an X display (run under xvfb-run)";
    ui::GlobalManager::Startup(std::filesystem::path(ORV_SOURCE_DIR) / "resources", L"themes/default", L"");
    ui::LanguageTable::GetInstance()->LoadFile(std::filesystem::path(ORV_SOURCE_DIR) /
                                               "tests/framework/ui/data/lang/zh_CN/gdstrings.ini");
  }

  ui::CPoint ScreenCenterOf(ui::Window* w, const std::wstring& name) {
    ui::TestDriver driver(w);
    return w->ClientToScreen(driver.CenterOf(driver.Find(name)));
  }
};

TEST_F(GtkGallery, RealClickAndTypingReachTheWindowAndAScreenshotIsTaken) {
  auto* w = new gallery::GalleryWindow;
  w->Create(nullptr, L"控件一览", WS_OVERLAPPEDWINDOW, 0, true, ui::UiRect(60, 40, 700, 520));
  w->ShowWindow(true, true);
  ASSERT_TRUE(ui::TestDriver::RunUntil([&] { return w->GetHost()->GetNativeId() != 0; }));
  ui::TestDriver::RunUntil([] { return false; }, std::chrono::milliseconds(300));  // mapped and drawn

  int clicks = 0;
  w->FindControl(L"ok")->AttachClick([&](ui::EventArgs*) {
    ++clicks;
    return true;
  });
  ui::CPoint ok = ScreenCenterOf(w, L"ok");
  ASSERT_EQ(Xdotool("mousemove --sync " + std::to_string(ok.x) + " " + std::to_string(ok.y) + " click 1"), 0);
  EXPECT_TRUE(ui::TestDriver::RunUntil([&] { return clicks == 1; }));

  ui::CPoint account = ScreenCenterOf(w, L"account");
  Xdotool("mousemove --sync " + std::to_string(account.x) + " " + std::to_string(account.y) + " click 1");
  ui::TestDriver::RunUntil([&] { return w->FindControl(L"account")->IsFocused(); });
  Xdotool("type --delay 30 'agent 01'");
  EXPECT_TRUE(ui::TestDriver::RunUntil([&] { return w->FindControl(L"account")->GetText() == L"agent 01"; }))
      << nbase::UTF16ToUTF8(w->FindControl(L"account")->GetText());

  // The combo drops its list down in a pop-up window of its own.
  ui::CPoint size = ScreenCenterOf(w, L"size");
  Xdotool("mousemove --sync " + std::to_string(size.x) + " " + std::to_string(size.y) + " click 1");
  auto* combo = static_cast<ui::Combo*>(w->FindControl(L"size"));
  ASSERT_TRUE(ui::TestDriver::RunUntil([&] { return combo->IsDropped(); }));
  ui::Window* drop = ui::GetAllWindows().back();
  ui::TestDriver::RunUntil([&] { return drop->GetHost()->GetNativeId() != 0; });
  ui::TestDriver::RunUntil([] { return false; }, std::chrono::milliseconds(200));
  ui::Control* second = combo->GetListBox()->GetItemAt(1);
  ui::CPoint item_pt = drop->ClientToScreen(ui::TestDriver(drop).CenterOf(second));
  Xdotool("mousemove --sync " + std::to_string(item_pt.x) + " " + std::to_string(item_pt.y) + " click 1");
  EXPECT_TRUE(ui::TestDriver::RunUntil([&] { return combo->GetCurSel() == 1 && !combo->IsDropped(); }));

  // A real right click on a list row opens the menu window; a real click
  // on an item reaches its handler.
  ui::CPoint tab = ScreenCenterOf(w, L"tab_list");
  Xdotool("mousemove --sync " + std::to_string(tab.x) + " " + std::to_string(tab.y) + " click 1");
  ASSERT_TRUE(ui::TestDriver::RunUntil([&] { return w->FindControl(L"rows")->IsReallyVisible(); }));
  ui::CPoint row = ScreenCenterOf(w, L"第 2 行");
  Xdotool("mousemove --sync " + std::to_string(row.x) + " " + std::to_string(row.y) + " click 3");
  ASSERT_TRUE(ui::TestDriver::RunUntil([&] { return ui::IsWindow(w->menu_hwnd); }));
  ui::Window* menu = ui::Window::FromHandle(w->menu_hwnd);
  ui::TestDriver::RunUntil([&] { return menu->GetHost()->GetNativeId() != 0; });
  ui::TestDriver::RunUntil([] { return false; }, std::chrono::milliseconds(200));
  ui::CPoint item = ScreenCenterOf(menu, L"menu_copy");
  Xdotool("mousemove --sync " + std::to_string(item.x) + " " + std::to_string(item.y) + " click 1");
  EXPECT_TRUE(ui::TestDriver::RunUntil([&] { return w->last_menu == L"menu_copy"; }));
  EXPECT_TRUE(ui::TestDriver::RunUntil([&] { return !ui::IsWindow(w->menu_hwnd); }));
  // Opened again, a click elsewhere closes it without a choice.
  w->last_menu.clear();
  Xdotool("mousemove --sync " + std::to_string(row.x) + " " + std::to_string(row.y) + " click 3");
  ASSERT_TRUE(ui::TestDriver::RunUntil([&] { return ui::IsWindow(w->menu_hwnd); }));
  ui::TestDriver::RunUntil([] { return false; }, std::chrono::milliseconds(200));
  ui::CPoint tab_edit = ScreenCenterOf(w, L"tab_misc");
  Xdotool("mousemove --sync " + std::to_string(tab_edit.x) + " " + std::to_string(tab_edit.y) + " click 1");
  EXPECT_TRUE(ui::TestDriver::RunUntil([&] { return !ui::IsWindow(w->menu_hwnd); }));
  EXPECT_EQ(w->last_menu, L"");

  ui::TestDriver::RunUntil([] { return false; }, std::chrono::milliseconds(200));
  std::filesystem::path shot = std::filesystem::temp_directory_path() / "orv_gallery_xvfb.png";
  ASSERT_TRUE(host::SaveScreenshot(shot));
  EXPECT_GT(std::filesystem::file_size(shot), 1000u);
  w->Close();
  ui::TestDriver::Pump();
}

}  // namespace

namespace {

// Real keys through the X server.
void PressKeys(const std::string& keysyms) {
  ASSERT_EQ(Xdotool("key --delay 40 " + keysyms), 0);
  ui::TestDriver::RunUntil([] { return false; }, std::chrono::milliseconds(150));
}

TEST_F(GtkGallery, KeysThatEditReachTheInputMethodFirstWhileItComposes) {
  // The table-based input method composes accents after the Compose key
  // (here the right Ctrl key, put back when the test ends).
  setenv("GTK_IM_MODULE", "gtk-im-context-simple", 1);
  ASSERT_EQ(std::system("setxkbmap -option compose:rctrl"), 0);
  std::shared_ptr<void> restore(nullptr, [](void*) { std::system("setxkbmap -option"); });
  auto* w = new gallery::GalleryWindow;
  w->Create(nullptr, L"控件一览", WS_OVERLAPPEDWINDOW, 0, true, ui::UiRect(60, 40, 700, 520));
  w->ShowWindow(true, true);
  ASSERT_TRUE(ui::TestDriver::RunUntil([&] { return w->GetHost()->GetNativeId() != 0; }));
  ui::TestDriver::RunUntil([] { return false; }, std::chrono::milliseconds(300));
  auto* account = static_cast<ui::RichEdit*>(w->FindControl(L"account"));
  account->SetText(L"abc");
  ui::CPoint at = ScreenCenterOf(w, L"account");
  Xdotool("mousemove --sync " + std::to_string(at.x) + " " + std::to_string(at.y) + " click 1");
  ASSERT_TRUE(ui::TestDriver::RunUntil([&] { return account->IsFocused(); }));
  Xdotool("key End");
  ui::TestDriver::RunUntil([] { return false; }, std::chrono::milliseconds(100));
  std::vector<int> returns;
  account->AttachReturn([&](ui::EventArgs* a) {
    returns.push_back(a->Type);
    return true;
  });

  // Backspace while a composition is pending edits the composition.
  PressKeys("Multi_key BackSpace");
  EXPECT_EQ(account->GetText(), L"abc");
  // Idle, the same keys edit the text and reach the window.
  PressKeys("BackSpace Left e");
  EXPECT_EQ(account->GetText(), L"aeb");
  // An accent composes with the letter after it.
  PressKeys("Multi_key apostrophe e");
  EXPECT_EQ(account->GetText(), L"ae\u00e9b");
  // Return while a composition is pending ends the composition only.
  PressKeys("Multi_key apostrophe Return");
  EXPECT_TRUE(returns.empty());
  PressKeys("Return");
  EXPECT_EQ(returns.size(), 1u);
  w->Close();
  ui::TestDriver::Pump();
}

}  // namespace
