#include "chat_content/bubble_media_files.h"

#include <boost/property_tree/ptree.hpp>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <system_error>

#include "core/json_util.h"
#include "framework/base/string_util.h"
#include "platform/local_name.h"

namespace ui {

namespace fs = std::filesystem;

boost::property_tree::ptree ReadBubbleContent(const std::wstring& content) {
  return ParseJson(nbase::UTF16ToUTF8(content));
}

std::string ContentText(const boost::property_tree::ptree& content, const char* key) {
  // A key holding an object or a list has no text of its own.
  auto it = content.find(key);
  return it == content.not_found() ? std::string() : it->second.data();
}

int LeadingNumber(const std::string& text) {
  long long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    value = value * 10 + (c - '0');
    if (value > INT_MAX) return INT_MAX;
  }
  return static_cast<int>(value);
}

int WholeNumber(const std::string& text, int fallback) {
  if (text.empty()) return fallback;
  errno = 0;
  char* end = nullptr;
  long long value = std::strtoll(text.c_str(), &end, 10);
  // strtoll skips leading blanks; a number sent as text never has them.
  if (errno != 0 || end == text.c_str() || *end != '\0' || text[0] == ' ' || value < INT_MIN || value > INT_MAX) {
    return fallback;
  }
  return static_cast<int>(value);
}

fs::path MediaLocalPath(const fs::path& folder, const std::string& address) {
  return folder / fs::u8path(platform::LocalNameFromAddress(address));
}

fs::path Mp3PathFor(const fs::path& clip) {
  std::string name = clip.filename().u8string();
  std::size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.erase(dot);
  return clip.parent_path() / fs::u8path(platform::FittedName(name, ".mp3"));
}

fs::path ThumbPathFor(const fs::path& thumb_folder, const fs::path& picture) {
  // ".jpg" last: the copies are written as JPEG, by the name's extension,
  // whatever kind the picture is (a GIF's crop included). The name is
  // capped: a long picture name would make it one no file system holds.
  return thumb_folder / fs::u8path(platform::ThumbnailName(picture, ".jpg"));
}

bool IsRegularFile(const fs::path& path) {
  std::error_code error;
  return !path.empty() && fs::is_regular_file(path, error);
}

}  // namespace ui
