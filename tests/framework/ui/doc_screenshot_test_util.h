#pragma once
// The pictures in docs/screenshots are taken by the tests that drive the
// windows, but only when asked (ORV_UPDATE_SCREENSHOTS=1): a test run leaves
// the repository as it found it.

#include <cstdlib>
#include <filesystem>
#include <string>

#include "framework/ui/test_driver.h"

namespace kit_test {

// True when not asked, or when the picture was written.
inline bool SaveDocScreenshot(ui::TestDriver& driver, const std::string& file_name) {
  if (!std::getenv("ORV_UPDATE_SCREENSHOTS")) return true;
  const std::filesystem::path folder = std::filesystem::path(ORV_SOURCE_DIR) / "docs" / "screenshots";
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  return driver.SavePng(folder / file_name);
}

}  // namespace kit_test
