#include "messaging/message_texts.h"

#include <charconv>

namespace {

constexpr std::uint64_t kMegabyte = 1048576;
constexpr int kPreviewWidth = 18;

// Replaces each stretch from open to the next "]/" after it (both
// included) by label; an open without a close stays as typed.
std::wstring ReplaceObjects(std::wstring text, const std::wstring& open, const std::wstring& placeholder,
                            const std::wstring& label) {
  for (std::size_t at = text.find(open); at != std::wstring::npos; at = text.find(open, at + placeholder.size())) {
    std::size_t close = text.find(L"]/", at + open.size());
    if (close == std::wstring::npos) break;
    text.replace(at, close + 2 - at, placeholder);
  }
  for (std::size_t at = text.find(placeholder); at != std::wstring::npos; at = text.find(placeholder, at + label.size())) {
    text.replace(at, placeholder.size(), label);
  }
  return text;
}

bool IsRegionalIndicator(wchar_t c) { return c >= 0x1F1E6 && c <= 0x1F1FF; }

// Characters that draw as part of the character before them: joiners,
// variation selectors, skin tones, the keycap, combining marks and tags.
bool JoinsPrevious(wchar_t c) {
  return c == 0x200D || (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0x1F3FB && c <= 0x1F3FF) || c == 0x20E3 ||
         (c >= 0x0300 && c <= 0x036F) || (c >= 0xE0020 && c <= 0xE007F);
}

// The end of the emoji sequence that the character at `last` belongs to.
std::size_t EndOfCluster(const std::wstring& text, std::size_t last) {
  std::size_t end = last + 1;
  if (IsRegionalIndicator(text[last])) {
    // Flags are pairs of indicators; an odd run position is the first half.
    std::size_t run = 0;
    for (std::size_t i = last + 1; i-- > 0 && IsRegionalIndicator(text[i]);) ++run;
    if (run % 2 == 1 && end < text.size() && IsRegionalIndicator(text[end])) ++end;
  }
  while (end < text.size()) {
    if (text[end] == 0x200D && end + 1 < text.size()) {
      end += 2;  // the joiner and the character it joins
    } else if (JoinsPrevious(text[end])) {
      ++end;
    } else {
      break;
    }
  }
  return end;
}

}  // namespace

std::string FileSizeText(std::uint64_t bytes) {
  const bool mega = bytes > kMegabyte;
  const double value = static_cast<double>(bytes) / (mega ? kMegabyte : 1024.0);
  char buffer[64];
  // to_chars rounds like printf's "%.2f" but never reads the locale.
  auto result = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed, 2);
  return std::string(buffer, result.ptr) + (mega ? "MB" : "KB");
}

std::wstring DraftPreview(const std::wstring& marker_text) {
  std::wstring text = ReplaceObjects(marker_text, L"/c[", L"&图片&", L"[图片]");
  return DraftPreviewOfText(ReplaceObjects(text, L"/o[", L"&文件&", L"[文件]"));
}

std::wstring DraftPreviewOfText(const std::wstring& text) {
  int width = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::size_t last = i;
    if (text[i] == L'f' && i + 5 < text.size() && text[i + 1] == L'[' && text[i + 5] == L']') {
      width += 4;
      last = i + 5;
    } else {
      // Counted in UTF-16 units, as the row's width rule was made for: a
      // character beyond the first plane is two units of 2.
      width += text[i] > 0xFFFF ? 4 : text[i] >= 0x100 ? 2 : 1;
    }
    if (width > kPreviewWidth) {
      return L"[草稿] " + text.substr(0, EndOfCluster(text, last)) + L"...";
    }
    i = last;
  }
  return L"[草稿] " + text;
}
