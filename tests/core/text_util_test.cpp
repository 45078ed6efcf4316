/*
 * Table-driven checks of the text helpers: masking of mobile numbers, file extensions, whitespace
 * and ASCII case, and splitting or converting UTF-8 to and from wide strings, each also on empty
 * or malformed input.
 */
#include "core/text_util.h"

#include <gtest/gtest.h>

namespace {

TEST(TextUtil, MaskMobile) {
  const struct {
    std::wstring in, out;
  } cases[] = {
      {L"13812345678", L"1381234****"},
      {L"23812345678", L"23812345678"},  // does not start with 1
      {L"1381234567", L"1381234567"},    // ten digits
      {L"1381234567a", L"1381234567a"},  // a letter in it
      {L"138123456789", L"138123456789"},
      {L"", L""},
  };
  // Only an all-digit, eleven-character string starting with 1 is masked, and then only its last
  // four characters; any other input, empty included, comes back unchanged.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.in.begin(), c.in.end()));
    EXPECT_EQ(MaskMobile(c.in), c.out);
  }
}

TEST(TextUtil, GetFileExtensionLooksAtTheFileNameOnly) {
  const struct {
    std::wstring in, out;
  } cases[] = {
      {L"/home/u/pic.PNG", L"PNG"},
      {L"a.tar.gz", L"gz"},
      {L"/home/u/a.b/c", L""},  // the dot of a folder is not the file's
      {L"C:\\a.b\\c", L""},     // nor with Windows separators
      {L"C:\\a.b\\c.jpg", L"jpg"},
      {L"/home/u/noext", L""},
      {L"ends.", L""},
      {L".hidden", L"hidden"},
      {L"", L""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.in.begin(), c.in.end()));
    EXPECT_EQ(GetFileExtension(c.in), c.out);
  }
}

TEST(TextUtil, StripWhitespaceAndUpperAscii) {
  EXPECT_EQ(StripWhitespace(L" \t\r\n\v\f  \r\n"), L"");
  EXPECT_EQ(StripWhitespace(L" 你 好\r\nhi\t!"), L"你好hi!");
  // Only a to z are raised; the two bytes of the non-ASCII letter pass through unchanged.
  EXPECT_EQ(ToUpperAscii("abcXYZ09-\xC3\xA4"), "ABCXYZ09-\xC3\xA4");
}

TEST(TextUtil, SplitUtf8Chars) {
  const struct {
    const char* name;
    std::string in;
    std::vector<std::string> out;
  } cases[] = {
      {"mixed", "a\xE4\xB8\x80" "b", {"a", "\xE4\xB8\x80", "b"}},
      {"truncated lead", "\xE4\xB8", {"\xE4", "\xB8"}},
      {"four bytes", "\xF0\x9F\x98\x80x", {"\xF0\x9F\x98\x80", "x"}},
      {"stray continuation", "\x80\xC3\xA9", {"\x80", "\xC3\xA9"}},
      {"empty", "", {}},
  };
  // Malformed bytes are kept: a lead byte whose sequence is cut short, or a stray continuation
  // byte, becomes a one-byte piece of its own.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SplitUtf8Chars(c.in), c.out);
  }
}

TEST(TextUtil, Utf8ToCodePoints) {
  const struct {
    const char* name;
    std::string in;
    std::vector<uint32_t> out;
  } cases[] = {
      {"one ideograph", "\xE4\xB8\x80", {0x4E00}},
      {"truncated keeps what came before", "a\xE4\xB8", {'a'}},
      {"emoji", "\xF0\x9F\x98\x80", {0x1F600}},
      {"ascii and two-byte", "A\xC3\xA9", {'A', 0xE9}},
      {"continuation byte alone", "\x80", {0x80}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Seeded with 99 to prove the vector is emptied before it is filled; a truncated sequence at
    // the end adds nothing, while a lone continuation byte comes out as its value 0x80.
    std::vector<uint32_t> out = {99};  // cleared first
    Utf8ToCodePoints(c.in, out);
    EXPECT_EQ(out, c.out);
  }
}

TEST(TextUtil, Conversions) {
  EXPECT_EQ(Utf8ToWide("\xE5\xBC\xA0\xF0\x9F\x98\x80"), L"张\U0001F600");
  EXPECT_EQ(WideToUtf8(L"张\U0001F600"), "\xE5\xBC\xA0\xF0\x9F\x98\x80");
  EXPECT_EQ(Utf8PtrToWide(nullptr), L"");
  EXPECT_EQ(Utf8PtrToWide("ok"), L"ok");
  // Bad input never ends the process.
  EXPECT_FALSE(Utf8ToWide("\xFF\xFE").empty());
}

}  // namespace
