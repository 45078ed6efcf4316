#pragma once
// Paths travel as UI text (UTF-16 in std::wstring); the file system takes
// them as UTF-8 whatever the process's locale.

#include <filesystem>
#include <string>

#include "framework/base/string_util.h"

namespace ui {

inline std::filesystem::path PathFromText(const std::wstring& text) {
  return std::filesystem::u8path(nbase::UTF16ToUTF8(text));
}

inline std::wstring TextFromPath(const std::filesystem::path& path) { return nbase::UTF8ToUTF16(path.u8string()); }

}  // namespace ui
