/*
 * Checks nbase's conversions between UTF-8 and wide strings, UTF-16 unit counting and prefixes,
 * trimming, and the ASCII case helpers. Fixed cases cover each kind of malformed UTF-8, each of
 * which becomes U+FFFD. A simple reference decoder and a seeded generator of UTF-8-like bytes then
 * compare UTF8ToUTF16 with the reference on 200000 random inputs and on one long chat text.
 */
#include "framework/base/string_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

namespace nbase {
namespace {

TEST(StringUtil, Utf8ToUtf16) {
  struct Case {
    const char* name;
    std::string utf8;
    std::wstring expected;
  };
  const Case cases[] = {
      {"ascii", "abc", L"abc"},
      {"two bytes", "\xC3\xA9", L"\u00E9"},
      {"three bytes", "\xE4\xB8\xAD", L"\u4E2D"},
      {"four bytes are one character", "\xF0\x9F\x98\x80", std::wstring(1, static_cast<wchar_t>(0x1F600))},
      {"embedded zero", std::string("a\0b", 3), std::wstring(L"a\0b", 3)},
      {"invalid lead byte", "a\xFF" "b", L"a\uFFFDb"},
      {"stray continuation byte", "\x80", L"\uFFFD"},
      {"cut short at the end", "x\xE4\xB8", L"x\uFFFD"},
      {"cut short before ascii", "\xE4\xB8" "A", L"\uFFFDA"},
      {"overlong slash", "\xC0\xAF", L"\uFFFD"},
      {"encoded surrogate", "\xED\xA0\x80", L"\uFFFD"},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", L"\uFFFD"},
      {"overlong zero", "\xC0\x80", L"\uFFFD"},
      {"overlong four bytes", "\xF0\x80\x80\x80z", L"\uFFFDz"},
      {"five-byte lead", "\xF8\x88\x80\x80\x80", L"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"four bytes cut short before a character", "\xF0\x9F\x98\xE4\xB8\xAD", L"\uFFFD\u4E2D"},
      {"extra continuation after a character", "\xC3\xA9\xA9", L"\u00E9\uFFFD"},
      {"empty", "", L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(UTF8ToUTF16(c.utf8), c.expected);
  }
}

// The conversion as it was first written (one character at a time into a
// growing string), kept as the reference the faster one must match.
std::wstring ReferenceUtf8ToUtf16(const std::string& utf8) {
  std::wstring out;
  const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
  const std::size_t n = utf8.size();
  std::size_t i = 0;
  while (i < n) {
    unsigned char c = s[i];
    // ASCII bytes are copied through as they are.
    if (c < 0x80) {
      out.push_back(c);
      ++i;
      continue;
    }
    int extra = 0;
    char32_t cp = 0;
    char32_t min = 0;
    // The lead byte gives the number of continuation bytes, the payload bits it carries, and the
    // smallest code point that needs this length. For example, C0 AF decodes to 0x2F, which is
    // below 0x80, so it is rejected as overlong.
    if ((c & 0xE0) == 0xC0) { extra = 1; cp = c & 0x1F; min = 0x80; }
    else if ((c & 0xF0) == 0xE0) { extra = 2; cp = c & 0x0F; min = 0x800; }
    else if ((c & 0xF8) == 0xF0) { extra = 3; cp = c & 0x07; min = 0x10000; }
    else { out.push_back(0xFFFD); ++i; continue; }
    bool ok = true;
    std::size_t j = 1;
    for (; ok && j <= static_cast<std::size_t>(extra); ++j) {
      // Stops at the end of the input or at a byte that is not of the form 10xxxxxx.
      if (i + j >= n || (s[i + j] & 0xC0) != 0x80) { ok = false; break; }
      cp = (cp << 6) | (s[i + j] & 0x3F);
    }
    // Rejects sequences that are cut short, overlong, above U+10FFFF, or encoded surrogates.
    if (!ok || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      out.push_back(0xFFFD);
      // After a break, j is the position of the bad byte, so the lead and its good continuations
      // are skipped and the bad byte is read again as a new start. For F0 9F 98 E4 B8 AD this
      // gives U+FFFD and then U+4E2D. When all continuations were read, j is extra+1 and the whole
      // sequence becomes one U+FFFD.
      i += std::max<std::size_t>(1, j);
      continue;
    }
    // One wchar_t per code point, as the "four bytes are one character" case expects.
    out.push_back(static_cast<wchar_t>(cp));
    i += extra + 1;
  }
  return out;
}

// Bytes drawn so that every kind of sequence turns up often: ASCII runs,
// lead bytes of each length, continuation bytes, and the bytes that are
// never valid.
std::string RandomUtf8ish(std::mt19937& random) {
  static const unsigned char kInteresting[] = {0x00, 0x41, 0x7F, 0x80, 0xBF, 0xC0, 0xC1, 0xC2, 0xDF, 0xE0, 0xE4,
                                               0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xF8, 0xFE, 0xFF, 0x9F, 0xA0};
  std::uniform_int_distribution<int> length(0, 40);
  std::uniform_int_distribution<int> kind(0, 9);
  std::uniform_int_distribution<int> any_byte(0, 255);
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kInteresting - 1);
  std::string out;
  // Length 0 to 40. In 4 of 10 draws the byte is printable ASCII (0x20 to 0x7E), in 3 it is a
  // continuation byte (0x80 to 0xBF), in 2 it comes from kInteresting, and in 1 it is any byte.
  for (int n = length(random); n > 0; --n) {
    const int k = kind(random);
    if (k < 4) out.push_back(static_cast<char>(0x20 + any_byte(random) % 0x5F));
    else if (k < 7) out.push_back(static_cast<char>(0x80 | (any_byte(random) & 0x3F)));
    else if (k < 9) out.push_back(static_cast<char>(kInteresting[pick(random)]));
    else out.push_back(static_cast<char>(any_byte(random)));
  }
  return out;
}

TEST(StringUtil, Utf8ToUtf16MatchesTheReferenceOnRandomInput) {
  // A fixed seed, so a failing round happens again on every run.
  std::mt19937 random(20261212);
  for (int round = 0; round < 200000; ++round) {
    const std::string input = RandomUtf8ish(random);
    const std::wstring expected = ReferenceUtf8ToUtf16(input);
    const std::wstring got = UTF8ToUTF16(input);
    if (got != expected) {
      std::string hex;
      // Writes each input byte as two hex digits and a space, so the failing input can be copied
      // into a fixed case.
      for (unsigned char c : input) hex += "0123456789ABCDEF"[c >> 4], hex += "0123456789ABCDEF"[c & 15], hex += ' ';
      FAIL() << "round " << round << ", input bytes " << hex;
    }
  }
  // Long texts too, where the output is sized in one go.
  std::string chat;
  for (int i = 0; i < 2000; ++i) chat += "您好，请问这件还有货吗？ok \xF0\x9F\x98\x80";
  EXPECT_EQ(UTF8ToUTF16(chat), ReferenceUtf8ToUtf16(chat));
}

TEST(StringUtil, Utf16ToUtf8) {
  struct Case {
    const char* name;
    std::wstring text;
    std::string expected;
  };
  const Case cases[] = {
      {"mixed", L"a\u00E9\u4E2D", "a\xC3\xA9\xE4\xB8\xAD"},
      {"four bytes", std::wstring(1, static_cast<wchar_t>(0x10FFFF)), "\xF4\x8F\xBF\xBF"},
      {"lone surrogate", std::wstring(1, static_cast<wchar_t>(0xD800)), "\xEF\xBF\xBD"},
      {"beyond U+10FFFF", std::wstring(1, static_cast<wchar_t>(0x110000)), "\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(UTF16ToUTF8(c.text), c.expected);
  }
  const std::string valid = "客服 \xF0\x9F\x98\x80 ok";
  EXPECT_EQ(UTF16ToUTF8(UTF8ToUTF16(valid)), valid);
}

TEST(StringUtil, Utf16UnitsCountCharactersBeyondTheBasicPlaneTwice) {
  const std::wstring face(1, static_cast<wchar_t>(0x1F600));
  const std::wstring text = L"a\u4E2D" + face + L"b";
  EXPECT_EQ(Utf16Length(L""), 0u);
  // Counts 'a' as 1, U+4E2D as 1, the U+1F600 face as 2 and 'b' as 1, giving 5.
  EXPECT_EQ(Utf16Length(text), 5u);

  struct Case {
    std::size_t units;
    std::wstring expected;
  };
  // A limit of 3 would fall in the middle of the face's two units, so the prefix stops at 2. A
  // limit of 9 is larger than the 5 units and returns the whole text.
  const Case cases[] = {
      {0, L""}, {2, L"a\u4E2D"}, {3, L"a\u4E2D"} /* never half a face */, {4, L"a\u4E2D" + face}, {9, text},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.units);
    EXPECT_EQ(Utf16Prefix(text, c.units), c.expected);
  }
}

TEST(StringUtil, TrimRemovesBlanksAndCodesBelowThirty) {
  EXPECT_EQ(StringTrim(std::wstring(L" \t\x01 bob\r\n ")), L"bob");
  // 0x1D is 29 and is trimmed.
  EXPECT_EQ(StringTrim(std::string("\x1D" "a b\x1D")), "a b");
  // 0x1E (30) and 0x1F (31) are at or above thirty and are kept.
  EXPECT_EQ(StringTrim(std::string("\x1E" "a\x1F")), "\x1E" "a\x1F");
  EXPECT_EQ(StringTrim(std::wstring(L"   ")), L"");
  // Only ASCII letters are lowered; U+00C9 stays as it is.
  EXPECT_EQ(AsciiLower(std::wstring(L"AbC\u00C9")), L"abc\u00C9");
  EXPECT_TRUE(AsciiEqualsIgnoreCase(std::string("X-Token"), std::string("x-token")));
}

}  // namespace
}  // namespace nbase
