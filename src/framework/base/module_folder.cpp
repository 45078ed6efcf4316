/*
 * Reads the /proc/self/exe link to find the running program's file, whose parent is its directory.
 */
#include "framework/base/module_folder.h"

#include <system_error>

#include "framework/base/logger.h"

namespace nbase {

std::filesystem::path GetModulePath() {
  std::error_code ec;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) {
    QLOG_ERR("module_folder", L"cannot read /proc/self/exe: {0}") << ec.message();
    return {};
  }
  return self;
}

// An empty path from a failed read gives an empty parent.
std::filesystem::path GetModuleDirectory() { return GetModulePath().parent_path(); }

}  // namespace nbase
