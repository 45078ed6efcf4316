/*
 * Implements lookups by format name for data held in the process and for the display's clipboard,
 * plus the NUL-separated file list encoding.
 */
#include "framework/ui/clipboard.h"

#include <algorithm>

#include "framework/ui/window_host.h"

namespace ui {

const char kClipboardText[] = "text";
const char kClipboardFiles[] = "files";
const char kClipboardImage[] = "image";

bool DataObject::HasFormat(const std::string& format) const {
  // Built on GetFormats, so for the host reader each check asks the host again.
  std::vector<std::string> formats = GetFormats();
  return std::find(formats.begin(), formats.end(), format) != formats.end();
}

std::vector<std::string> ClipboardData::GetFormats() const {
  std::vector<std::string> formats;
  for (const auto& item : items_) {
    // The first offer of a format fixes its place; later duplicates are skipped.
    if (std::find(formats.begin(), formats.end(), item.first) == formats.end()) formats.push_back(item.first);
  }
  return formats;
}

bool ClipboardData::GetData(const std::string& format, std::string* bytes) const {
  for (const auto& item : items_) {
    if (item.first != format) continue;
    // A null pointer asks only whether the format is present; the first matching item answers.
    if (bytes) *bytes = item.second;
    return true;
  }
  return false;
}

std::vector<std::string> HostClipboardReader::GetFormats() const { return GetHostPlatform()->GetClipboardFormats(); }

bool HostClipboardReader::GetData(const std::string& format, std::string* bytes) const {
  // The host always gets somewhere to write, even when the caller wants presence only.
  std::string ignored;
  return GetHostPlatform()->GetClipboardData(format, bytes ? bytes : &ignored);
}

void HostPlatform::SetClipboardData(const std::string& format, const std::string& bytes) {
  ClipboardData data;
  data.Add(format, bytes);
  SetClipboard(data);
}

std::string EncodeFileList(const std::vector<std::filesystem::path>& files) {
  std::string bytes;
  for (const auto& file : files) {
    std::string utf8 = file.u8string();
    // Empty paths are dropped, since they would leave an empty segment that decoding skips anyway.
    if (utf8.empty()) continue;
    bytes += utf8;
    bytes += '\0';
  }
  return bytes;
}

std::vector<std::filesystem::path> DecodeFileList(const std::string& bytes) {
  std::vector<std::filesystem::path> files;
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find('\0', start);
    if (end == std::string::npos) end = bytes.size();
    // Empty segments are skipped: "a\0\0b" gives two paths, and a final path with no trailing NUL
    // is still read.
    if (end > start) files.push_back(std::filesystem::u8path(bytes.substr(start, end - start)));
    start = end + 1;
  }
  return files;
}

}  // namespace ui
