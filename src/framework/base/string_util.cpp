#include "framework/base/string_util.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace nbase {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool IsTrimmed(unsigned int c) { return c == ' ' || c < 30; }

template <typename S>
S TrimImpl(const S& text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && IsTrimmed(static_cast<unsigned int>(text[begin]))) ++begin;
  while (end > begin && IsTrimmed(static_cast<unsigned int>(text[end - 1]))) --end;
  return text.substr(begin, end - begin);
}

template <typename C>
C LowerChar(C c) { return (c >= 'A' && c <= 'Z') ? static_cast<C>(c - 'A' + 'a') : c; }

template <typename S>
bool EqualsIgnoreCaseImpl(const S& a, const S& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (LowerChar(a[i]) != LowerChar(b[i])) return false;
  }
  return true;
}

// Decodes the sequence starting at s[i] (not ASCII) into *cp and returns
// the bytes it took. An invalid sequence gives U+FFFD and takes its lead
// byte and the continuation bytes that were read before it went wrong, or
// the whole sequence when it was complete but overlong, a surrogate or out
// of range.
inline std::size_t DecodeOne(const unsigned char* s, std::size_t n, std::size_t i, char32_t* cp) {
  const unsigned char c = s[i];
  // Chinese text is mostly three-byte sequences: those take the short way.
  if ((c & 0xF0) == 0xE0 && i + 2 < n && (s[i + 1] & 0xC0) == 0x80 && (s[i + 2] & 0xC0) == 0x80) {
    const char32_t value = (char32_t{c & 0x0Fu} << 12) | (char32_t{s[i + 1] & 0x3Fu} << 6) | (s[i + 2] & 0x3Fu);
    if (value >= 0x800 && (value < 0xD800 || value > 0xDFFF)) {
      *cp = value;
      return 3;
    }
  }
  std::size_t extra = 0;
  char32_t value = 0;
  char32_t min = 0;
  if ((c & 0xE0) == 0xC0) { extra = 1; value = c & 0x1F; min = 0x80; }
  else if ((c & 0xF0) == 0xE0) { extra = 2; value = c & 0x0F; min = 0x800; }
  else if ((c & 0xF8) == 0xF0) { extra = 3; value = c & 0x07; min = 0x10000; }
  else {
    *cp = kReplacement;
    return 1;
  }
  for (std::size_t j = 1; j <= extra; ++j) {
    if (i + j >= n || (s[i + j] & 0xC0) != 0x80) {
      *cp = kReplacement;
      return j;
    }
    value = (value << 6) | (s[i + j] & 0x3F);
  }
  if (value < min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    *cp = kReplacement;
    return extra + 1;
  }
  *cp = value;
  return extra + 1;
}

// Valid UTF-8 has one character per byte that is not a continuation byte.
std::size_t CountLeadBytes(const unsigned char* s, std::size_t n) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < n; ++i) count += (s[i] & 0xC0) != 0x80;
  return count;
}

// Decodes into out[0..room) and returns the characters written, or room + 1
// when they do not fit (invalid text can give more characters than lead
// bytes: a stray continuation byte gives one of its own).
std::size_t Decode(const unsigned char* s, std::size_t n, wchar_t* out, std::size_t room) {
  std::size_t written = 0;
  std::size_t i = 0;
  while (i < n) {
    if (written == room) return room + 1;
    // ASCII eight bytes at a time while there is room for them.
    if (i + 8 <= n && room - written >= 8) {
      std::uint64_t word;
      std::memcpy(&word, s + i, sizeof word);
      if ((word & 0x8080808080808080ull) == 0) {
        for (std::size_t k = 0; k < 8; ++k) out[written + k] = static_cast<wchar_t>(s[i + k]);
        written += 8;
        i += 8;
        continue;
      }
    }
    if (s[i] < 0x80) {
      out[written++] = static_cast<wchar_t>(s[i++]);
      continue;
    }
    char32_t cp;
    i += DecodeOne(s, n, i, &cp);
    out[written++] = static_cast<wchar_t>(cp);
  }
  return written;
}

}  // namespace

std::wstring UTF8ToUTF16(const std::string& utf8) {
  // Sized first, then filled: growing the string a character at a time
  // cost more than the count. The count of lead bytes is exact for valid
  // text; invalid text that turns out longer is counted properly.
  const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
  const std::size_t n = utf8.size();
  std::wstring out(CountLeadBytes(s, n), L'\0');
  std::size_t written = Decode(s, n, out.data(), out.size());
  if (written > out.size()) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < n; ++count) {
      char32_t unused;
      i += s[i] < 0x80 ? 1 : DecodeOne(s, n, i, &unused);
    }
    out.assign(count, L'\0');
    written = Decode(s, n, out.data(), out.size());
  }
  out.resize(written);
  return out;
}

void AppendUtf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code >> 6)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (code >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

std::string UTF16ToUTF8(const std::wstring& text) {
  std::string out;
  out.reserve(text.size());
  for (wchar_t wc : text) {
    char32_t cp = static_cast<char32_t>(wc);
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacement;
    AppendUtf8(out, cp);
  }
  return out;
}

std::size_t Utf16Length(const std::wstring& text) {
  std::size_t units = 0;
  for (wchar_t wc : text) units += static_cast<char32_t>(wc) > 0xFFFF ? 2 : 1;
  return units;
}

std::wstring Utf16Prefix(const std::wstring& text, std::size_t max_units) {
  std::size_t units = 0;
  std::size_t i = 0;
  for (; i < text.size(); ++i) {
    std::size_t w = static_cast<char32_t>(text[i]) > 0xFFFF ? 2 : 1;
    if (units + w > max_units) break;
    units += w;
  }
  return text.substr(0, i);
}

std::wstring StringTrim(const std::wstring& text) { return TrimImpl(text); }
std::string StringTrim(const std::string& text) { return TrimImpl(text); }

std::string AsciiLower(std::string text) {
  for (auto& c : text) c = LowerChar(c);
  return text;
}

std::wstring AsciiLower(std::wstring text) {
  for (auto& c : text) c = LowerChar(c);
  return text;
}

std::string AsciiUpper(std::string text) {
  for (auto& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

bool AsciiEqualsIgnoreCase(const std::wstring& a, const std::wstring& b) { return EqualsIgnoreCaseImpl(a, b); }
bool AsciiEqualsIgnoreCase(const std::string& a, const std::string& b) { return EqualsIgnoreCaseImpl(a, b); }

}  // namespace nbase
