/*
 * Works out the stored kind of a sent message from its two-character marker. The card, file and
 * video markers map straight to a kind. The picture marker parses the inner JSON and decides by
 * the file's extension. Unmarked content is text and is shown unchanged.
 */
#include "main_window/sent_message_kind.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "core/json_util.h"
#include "framework/base/string_util.h"

namespace ui {

namespace {

constexpr int kText = 0;
constexpr int kPicture = 1;
constexpr int kAnimated = 2;
constexpr int kVideo = 4;
constexpr int kFile = 5;
constexpr int kCard = 10;

// The picture's own extension, in any case: a name in capitals is still a
// picture, and ".gif" in a folder's name does not make one animated.
int PictureKind(const std::wstring& json) {
  boost::property_tree::ptree tree;
  // JSON that fails to parse counts as text, as does a picture marker whose path has no known
  // extension.
  if (!ParseJson(nbase::UTF16ToUTF8(json), &tree)) return kText;
  std::string ext = std::filesystem::path(tree.get<std::string>("filePath", "")).extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  if (ext == ".gif") return kAnimated;
  for (const char* picture : {".jpg", ".jpeg", ".png", ".bmp", ".webp"}) {
    if (ext == picture) return kPicture;
  }
  return kText;
}

}  // namespace

int SentMessageKind(const std::wstring& content, std::wstring* shown) {
  struct Marker {
    const wchar_t* prefix;
    int kind;
  };
  static const Marker kMarkers[] = {{L"c[", -1}, {L"j[", kCard}, {L"o[", kFile}, {L"v[", kVideo}};
  for (const Marker& marker : kMarkers) {
    if (content.compare(0, 2, marker.prefix) != 0) continue;
    // Drops the marker and the final character: "v[abc]" gives "abc", and a bare two-character
    // marker gives an empty text.
    std::wstring inner = content.size() > 2 ? content.substr(2, content.size() - 3) : std::wstring();
    if (shown) *shown = inner;
    return marker.kind >= 0 ? marker.kind : PictureKind(inner);
  }
  if (shown) *shown = content;
  return kText;
}

}  // namespace ui
