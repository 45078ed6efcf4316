#pragma once
// The tray icon's tests: the kit on the test thread with the source tree's
// theme, and a delegate that counts what reaches it.

#include <filesystem>
#include <string>
#include <vector>

#include "framework/ui/global_manager.h"
#include "framework/ui/test_driver.h"
#include "main_window/tray_icon.h"

namespace main_window_test {

inline void StartTrayKit() {
  ui::TestDriver::EnsureUiThread();
  ui::GlobalManager::Startup(std::filesystem::path(ORV_SOURCE_DIR) / "resources", L"themes/default", L"");
}

class RecordingDelegate : public ui::ITrayIconDelegate {
 public:
  void LeftClick() override { calls.push_back("LeftClick"); }
  void LeftDoubleClick() override { calls.push_back("LeftDoubleClick"); }
  void RightClick() override { calls.push_back("RightClick"); }
  void RightDoubleClick() override { calls.push_back("RightDoubleClick"); }
  std::vector<std::string> calls;
};

}  // namespace main_window_test
