/*
 * Shared helpers for the UI tests: StartKit brings the kit up once per process, KitTest destroys
 * windows a test left open, and OpenSkin builds and shows a SkinWindow from a skin under the test
 * data folder.
 */
#include "ui_test_util.h"

#include "framework/base/string_util.h"
#include "framework/ui/global_manager.h"
#include "framework/ui/label.h"
#include "framework/ui/language_table.h"
#include "framework/ui/test_driver.h"

namespace ui_test {

std::filesystem::path DataDir() { return ORV_TEST_DATA_DIR; }

void StartKit() {
  static bool started = false;
  ui::TestDriver::EnsureUiThread();
  // EnsureUiThread runs on every call; only the startup, language file and strict skins are
  // guarded by the flag.
  if (started) return;
  started = true;
  ui::GlobalManager::Startup(std::filesystem::path(ORV_SOURCE_DIR) / "resources", L"themes/default", L"");
  ui::LanguageTable::GetInstance()->LoadFile(DataDir() / "lang/zh_CN/gdstrings.ini");
  ui::GlobalManager::SetStrictSkins(true);
}

void KitTest::TearDown() {
  // Windows a test left open go with the test.
  for (ui::Window* w : ui::GetAllWindows()) w->Destroy();
  // Pumping lets the destroyed windows' messages run before the next test starts.
  ui::TestDriver::Pump();
}

std::wstring SkinWindow::GetSkinFile() { return nbase::UTF8ToUTF16(skin_.string()); }

ui::Control* SkinWindow::CreateControl(const std::wstring& class_name) {
  // A custom class of the test skins.
  if (class_name == L"CustomLabel") return new ui::Label;
  return nullptr;
}

SkinWindow* OpenSkin(const std::string& file_in_data, int width, int height) {
  auto* w = new SkinWindow(DataDir() / file_in_data);
  w->Create(nullptr, L"test", WS_OVERLAPPEDWINDOW, 0, true, ui::UiRect(0, 0, width, height));
  w->ShowWindow(true, true);
  return w;
}

}  // namespace ui_test
