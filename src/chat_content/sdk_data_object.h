#pragma once
// The data a copy out of a rich edit hands to the clipboard: an ordered
// list of (format, bytes), read back by the first pair of a format.

#include <string>
#include <vector>

#include "framework/ui/clipboard.h"

namespace nim_comp {

class SdkDataObject : public ui::ClipboardData {
 public:
  // Appends a pair; the object keeps its own copy of the bytes.
  void SetData(const std::string& format, std::string bytes) { Add(format, std::move(bytes)); }
  bool QueryGetData(const std::string& format) const { return GetData(format, nullptr); }
  // The formats in the order they were set, each once.
  std::vector<std::string> EnumFormatEtc() const { return GetFormats(); }
};

}  // namespace nim_comp
