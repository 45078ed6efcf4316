#include "main_window/sent_message_kind.h"

namespace ui {

namespace {

constexpr int kText = 0;
constexpr int kPicture = 1;
constexpr int kAnimated = 2;
constexpr int kVideo = 4;
constexpr int kFile = 5;
constexpr int kCard = 10;

int PictureKind(const std::wstring& content) {
  if (content.find(L".gif") != std::wstring::npos) return kAnimated;
  for (const wchar_t* ext : {L".jpg", L".jpeg", L".png", L".bmp", L".webp"}) {
    if (content.find(ext) != std::wstring::npos) return kPicture;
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
    std::wstring inner = content.size() > 2 ? content.substr(2, content.size() - 3) : std::wstring();
    if (shown) *shown = inner;
    return marker.kind >= 0 ? marker.kind : PictureKind(content);
  }
  if (shown) *shown = content;
  return kText;
}

}  // namespace ui
