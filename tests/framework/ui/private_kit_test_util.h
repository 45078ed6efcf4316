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
  if (!install.empty()) {
    // Whatever folder an earlier test pointed at, this one starts here.
    platform::OverrideExecutableFolder(install);
    return install;
  }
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

// Gives the calling test a data folder and an installation folder of its
// own, both new, under the program's private home: nothing an earlier test
// of the program stored or wrote is seen, and the folders of the test before
// are removed. Call it from SetUp while no work of an earlier test runs.
// The installation folder (GetExeDir()); empty when none could be made.
inline std::filesystem::path UseFoldersOfThisTest(const char* prefix) {
  static std::filesystem::path previous;
  static int made = 0;
  const std::filesystem::path& install = StartKitInPrivateHome(prefix);
  if (install.empty()) return install;
  std::error_code error;
  if (!previous.empty()) std::filesystem::remove_all(previous, error);
  previous = install.parent_path() / ("test-" + std::to_string(++made));
  const std::filesystem::path own_install = previous / "install";
  std::filesystem::create_directories(own_install, error);
  if (error) {
    ADD_FAILURE() << "no folders for the test under " << previous;
    return {};
  }
  setenv("XDG_DATA_HOME", (previous / "data").c_str(), 1);
  platform::OverrideExecutableFolder(own_install);
  CreateDataFolders();
  return own_install;
}

}  // namespace kit_test
