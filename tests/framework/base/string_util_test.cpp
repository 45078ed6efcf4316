#include "framework/base/string_util.h"

#include <gtest/gtest.h>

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
      {"empty", "", L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(UTF8ToUTF16(c.utf8), c.expected);
  }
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
  EXPECT_EQ(Utf16Length(text), 5u);

  struct Case {
    std::size_t units;
    std::wstring expected;
  };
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
  EXPECT_EQ(StringTrim(std::string("\x1D" "a b\x1D")), "a b");
  EXPECT_EQ(StringTrim(std::string("\x1E" "a\x1F")), "\x1E" "a\x1F");
  EXPECT_EQ(StringTrim(std::wstring(L"   ")), L"");
  EXPECT_EQ(AsciiLower(std::wstring(L"AbC\u00C9")), L"abc\u00C9");
  EXPECT_TRUE(AsciiEqualsIgnoreCase(std::string("X-Token"), std::string("x-token")));
}

}  // namespace
}  // namespace nbase
