#pragma once
// One searchable session of the main window's search index. The pinyin
// forms are upper-cased so typed letters match in either case.

#include <string>

namespace ui {

struct SearchEntry {
  std::wstring Id;
  std::wstring headPath;
  std::wstring nickname;
  std::wstring remark;
  std::wstring account;
  std::wstring nicknamePinyin;
  std::wstring nicknameInitials;
  std::wstring remarkPinyin;
  std::wstring remarkInitials;
  // Where the match lies in the matched text, in characters.
  int matchStart = 0;
  int matchLength = 0;
};

}  // namespace ui
