/*
 * Checks two text helpers against fixed tables: FileSizeText, run under a comma-decimal locale,
 * and DraftPreview, whose every result is a fixed bracketed label and a space followed by the
 * expected preview.
 */
#include "messaging/message_texts.h"

#include <gtest/gtest.h>

#include "messaging/comma_locale_test_util.h"

namespace {

TEST(MessageTextsTest, FileSizesKeepTheirPointUnderACommaLocale) {
  orv_test::CommaLocale comma;
  // When comma.ok() is false the test stops with why(), so no size case runs without the comma
  // locale it is meant to check.
  ASSERT_TRUE(comma.ok()) << comma.why();
  // The table expects KB up to and including 1048576 bytes (1024.00KB) and MB from one byte more;
  // 5000 bytes is 5000/1024 = 4.8828, shown as 4.88KB, and five times 1024^3 stays in MB as
  // 5120.00MB.
  struct Case {
    std::uint64_t bytes;
    const char* text;
  } cases[] = {
      {0, "0.00KB"},          {1536, "1.50KB"},          {1048576, "1024.00KB"},
      {1048577, "1.00MB"},    {52428800, "50.00MB"},     {5000, "4.88KB"},
      {1024 * 1024 * 1024ULL * 5, "5120.00MB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(FileSizeText(c.bytes), c.text);
  }
}

TEST(MessageTextsTest, DraftPreviews) {
  const std::wstring emoji = L"\U0001F600";
  const std::wstring family = L"\U0001F468\u200D\U0001F469\u200D\U0001F467";
  // Taken together the cases expect up to 18 width units shown whole, and at 19 or more the units
  // begun below 19 kept and "..." added. Ten wide characters of two units reach 20 and all stay,
  // and a face code of four starting at 16 runs to 20 but is kept whole.
  struct Case {
    const char* name;
    std::wstring draft;
    std::wstring preview;
  } cases[] = {
      {"18 letters stay whole", L"abcdefghijklmnopqr", L"abcdefghijklmnopqr"},
      {"19 letters get the mark", L"abcdefghijklmnopqrs", L"abcdefghijklmnopqrs..."},
      {"20 letters keep 19", L"abcdefghijklmnopqrst", L"abcdefghijklmnopqrs..."},
      {"picture between letters", L"abc/c[/tmp/a.png]/def", L"abc[图片]def"},
      {"file", L"/o[/tmp/r.pdf]/", L"[文件]"},
      {"open picture marker stays as typed", L"a /c[ b", L"a /c[ b"},
      {"two pictures", L"/c[1]//c[2]/", L"[图片][图片]"},
      {"wide characters count two", L"一二三四五六七八九十", L"一二三四五六七八九十..."},
      {"face code counts four and is never cut", L"abcdefghijklmnof[001]xyz", L"abcdefghijklmnof[001]..."},
      {"emoji beyond the first plane is not cut", L"abcdefghijklmnop" + emoji + L"z", L"abcdefghijklmnop" + emoji + L"..."},
      {"joined emoji stays whole", L"abcdefghijklmnopq" + family + L"z", L"abcdefghijklmnopq" + family + L"..."},
      {"flag pair stays whole", L"abcdefghijklmnopq\U0001F1E8\U0001F1F3z", L"abcdefghijklmnopq\U0001F1E8\U0001F1F3..."},
      {"empty", L"", L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DraftPreview(c.draft), L"[草稿] " + c.preview);
  }
}

}  // namespace
