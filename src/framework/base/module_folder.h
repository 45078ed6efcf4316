#pragma once

#include <filesystem>

namespace nbase {

// The folder of the running program (the installation folder); empty when
// /proc cannot tell.
std::filesystem::path GetModuleDirectory();
// The running program's own file; empty when /proc cannot tell.
std::filesystem::path GetModulePath();

}  // namespace nbase
