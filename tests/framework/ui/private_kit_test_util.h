#pragma once
// The kit of a test program, started once: a fresh temporary home with the
// data folders and an installation folder of its own (test programs run side
// by side), the repository's theme, and skins checked strictly.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "core/path_util.h"
#include "framework/ui/global_manager.h"
#include "framework/ui/test_driver.h"
#include "platform/app_folders.h"

namespace kit_test {

// The installation folder; empty when no temporary home could be made.
inline const std::filesystem::path& StartKitInPrivateHome(const char* prefix) {
  static std::filesystem::path install;
  ui::TestDriver::EnsureUiThread();
  if (!install.empty()) return install;
  std::string templ = std::string("/tmp/") + prefix + "_XXXXXX";
  const char* home = mkdtemp(templ.data());
  if (!home) {
    ADD_FAILURE() << "no temporary home for " << prefix;
    return install;
  }
  setenv("XDG_DATA_HOME", home, 1);
  install = std::filesystem::path(home) / "install";
  std::filesystem::create_directories(install);
  platform::OverrideExecutableFolder(install);
  CreateDataFolders();
  ui::GlobalManager::Startup(std::filesystem::path(ORV_SOURCE_DIR) / "resources", L"themes/default",
                             L"lang/zh_CN/gdstrings.ini");
  ui::GlobalManager::SetStrictSkins(true);
  return install;
}

}  // namespace kit_test
