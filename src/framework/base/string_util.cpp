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

// How many bytes from s on are ASCII, looked at eight at a time.
std::size_t AsciiRun(const unsigned char* s, std::size_t n) {
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, s + i, sizeof word);
    if (word & 0x8080808080808080ull) break;
  }
  while (i < n && s[i] < 0x80) ++i;
  return i;
}

// Decodes the sequence starting at s[i] (not ASCII) into *cp and returns
// the bytes it took. An invalid sequence gives U+FFFD and takes its lead
// byte and the continuation bytes that were read before it went wrong, or
// the whole sequence when it was complete but overlong, a surrogate or out
// of range.
std::size_t DecodeOne(const unsigned char* s, std::size_t n, std::size_t i, char32_t* cp) {
  const unsigned char c = s[i];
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

}  // namespace

std::wstring UTF8ToUTF16(const std::string& utf8) {
  // Two passes, counting and then filling a string of the right size:
  // growing the string a character at a time cost more than decoding twice.
  const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
  const std::size_t n = utf8.size();
  std::size_t count = 0;
  for (std::size_t i = 0; i < n;) {
    const std::size_t ascii = AsciiRun(s + i, n - i);
    count += ascii;
    i += ascii;
    if (i == n) break;
    char32_t unused;
    i += DecodeOne(s, n, i, &unused);
    ++count;
  }
  std::wstring out(count, L'\0');
  wchar_t* to = out.data();
  for (std::size_t i = 0; i < n;) {
    const std::size_t ascii = AsciiRun(s + i, n - i);
    for (std::size_t k = 0; k < ascii; ++k) to[k] = static_cast<wchar_t>(s[i + k]);
    to += ascii;
    i += ascii;
    if (i == n) break;
    char32_t cp;
    i += DecodeOne(s, n, i, &cp);
    *to++ = static_cast<wchar_t>(cp);
  }
  return out;
}

std::string UTF16ToUTF8(const std::wstring& text) {
  std::string out;
  out.reserve(text.size());
  for (wchar_t wc : text) {
    char32_t cp = static_cast<char32_t>(wc);
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacement;
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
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
