/*
 * Converts between the client's wide UI texts and UTF-8, walks UTF-8 bytes as characters or code
 * points by their lead bytes, and offers small filters for case, masked mobile numbers, file
 * extensions and whitespace. The two conversions hand off to the framework's string utilities; the
 * other functions work on their argument alone and keep no state.
 */
#include "core/text_util.h"

#include "framework/base/string_util.h"

std::string WideToUtf8(const std::wstring& text) { return nbase::UTF16ToUTF8(text); }

std::wstring Utf8ToWide(const std::string& text) { return nbase::UTF8ToUTF16(text); }

std::wstring Utf8PtrToWide(const char* text) {
  return text ? nbase::UTF8ToUTF16(text) : std::wstring();
}

// Continuation bytes and any lead of 0xF8 or above fall to length 1, so every byte lands in
// exactly one element; "é" (C3 A9) gives one element of two bytes.
std::vector<std::string> SplitUtf8Chars(std::string text) {
  std::vector<std::string> chars;
  std::size_t i = 0;
  while (i < text.size()) {
    auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 1;
    if ((lead & 0xF8) == 0xF0) {
      length = 4;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3;
    } else if ((lead & 0xE0) == 0xC0) {
      length = 2;
    }
    if (i + length > text.size()) length = 1;
    chars.push_back(text.substr(i, length));
    i += length;
  }
  return chars;
}

void Utf8ToCodePoints(const std::string& text, std::vector<uint32_t>& out) {
  out.clear();
  std::size_t i = 0;
  while (i < text.size()) {
    auto lead = static_cast<unsigned char>(text[i]);
    // Below 0xC0 covers ASCII and stray continuation bytes, each kept as its own byte value.
    if (lead < 0xC0) {
      out.push_back(lead);
      ++i;
      continue;
    }
    std::size_t length;
    uint32_t code;
    if (lead < 0xE0) {
      length = 2;
      code = lead & 0x1F;
    } else if (lead < 0xF0) {
      length = 3;
      code = lead & 0x0F;
    } else if (lead < 0xF8) {
      length = 4;
      code = lead & 0x07;
    } else if (lead < 0xFC) {
      length = 5;
      code = lead & 0x03;
    } else {
      length = 6;
      code = lead & 0x01;
    }
    if (i + length > text.size()) return;
    // For "é" (C3 A9), code starts at 0x03 and becomes (0x03 << 6) | 0x29 = 0xE9.
    for (std::size_t k = 1; k < length; ++k) {
      code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    }
    out.push_back(code);
    i += length;
  }
}

std::string ToUpperAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

std::wstring MaskMobile(const std::wstring& text) {
  if (text.size() != 11 || text[0] != L'1') return text;
  for (wchar_t c : text) {
    if (c < L'0' || c > L'9') return text;
  }
  // For "13812345678" this gives "1381234****".
  return text.substr(0, 7) + L"****";
}

std::wstring GetFileExtension(const std::wstring& path) {
  // Names from other machines may use either separator.
  std::size_t name_start = path.find_last_of(L"/\\");
  name_start = name_start == std::wstring::npos ? 0 : name_start + 1;
  std::size_t dot = path.rfind(L'.');
  // A dot before the last separator belongs to a folder, so "a.b/c" gives "" while "x.tar.gz"
  // gives "gz".
  if (dot == std::wstring::npos || dot < name_start) return {};
  return path.substr(dot + 1);
}

std::wstring StripWhitespace(const std::wstring& text) {
  std::wstring out;
  out.reserve(text.size());
  for (wchar_t c : text) {
    if (c != L'\r' && c != L'\n' && c != L'\t' && c != L'\v' && c != L'\f' && c != L' ') out.push_back(c);
  }
  return out;
}
