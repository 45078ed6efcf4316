/*
 * Tests PinyinTable, which turns UTF-8 text into joined pinyin syllables or into upper-case
 * initials. Code points outside the range from kFirst up to kFirst + kCount are copied by ToPinyin
 * and dropped by ToInitials. Letters and digits are kept, and other ASCII is dropped from
 * initials. The last test checks that Instance fills an empty slot in AppContext and otherwise
 * returns the table already placed there.
 */
#include "core/pinyin_table.h"

#include <gtest/gtest.h>

#include "core/app_context.h"

namespace {

// One table is built on first use and shared by every test in this file.
const PinyinTable& Table() {
  static PinyinTable table;
  return table;
}

TEST(PinyinTable, ToPinyin) {
  const struct {
    const char* name;
    std::string in, out;
  } cases[] = {
      {"two ideographs run together", "\xE5\xBC\xA0\xE4\xB8\x89", "zhangsan"},
      {"letters and digits copied", "a1\xE4\xB8\x80", "a1yi"},
      {"first ten", "\xE4\xB8\x80\xE4\xB8\x81\xE4\xB8\x82\xE4\xB8\x83\xE4\xB8\x84\xE4\xB8\x85\xE4\xB8\x86"
                    "\xE4\xB8\x87\xE4\xB8\x88\xE4\xB8\x89",
       "yidingyuqishangxiamyeonwanzhangsan"},
      {"last two", "\xE9\xBE\xA4\xE9\xBE\xA5", "xieyu"},
      {"U+9FA6 is not in the table", "\xE9\xBE\xA6", "\xE9\xBE\xA6"},
      {"U+4DFF is not in the table", "\xE4\xB7\xBF", "\xE4\xB7\xBF"},
      {"emoji copied", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"truncated end dropped", "a\xE4\xB8", "a\xB8"},
      {"empty", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Table().ToPinyin(c.in), c.out);
  }
}

TEST(PinyinTable, ToInitials) {
  const struct {
    const char* name;
    std::string in, out;
  } cases[] = {
      {"two ideographs", "\xE4\xB8\x80\xE4\xB8\x81", "YD"},
      {"letters digits kept, hyphen dropped", "Ab-3", "Ab3"},
      {"emoji dropped", "\xF0\x9F\x98\x80", ""},
      {"first ten", "\xE4\xB8\x80\xE4\xB8\x81\xE4\xB8\x82\xE4\xB8\x83\xE4\xB8\x84\xE4\xB8\x85\xE4\xB8\x86"
                    "\xE4\xB8\x87\xE4\xB8\x88\xE4\xB8\x89",
       "YDYQSXMWZS"},
      {"last two", "\xE9\xBE\xA4\xE9\xBE\xA5", "XY"},
      {"U+9FA6 dropped", "\xE9\xBE\xA6", ""},
      {"name", "\xE5\xBC\xA0\xE4\xB8\x89 Li", "ZSLi"},
      {"empty", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Table().ToInitials(c.in), c.out);
  }
}

TEST(PinyinTable, EveryIdeographHasALowerCaseSyllableMatchingItsInitial) {
  // Each code point is packed into three-byte UTF-8: 0xE0 joined with its top four bits, then two
  // six-bit groups each joined with 0x80. For 0x4E00 that gives 0xE4 0xB8 0x80.
  for (unsigned code = PinyinTable::kFirst; code < PinyinTable::kFirst + PinyinTable::kCount; ++code) {
    std::string utf8 = {static_cast<char>(0xE0 | (code >> 12)), static_cast<char>(0x80 | ((code >> 6) & 0x3F)),
                        static_cast<char>(0x80 | (code & 0x3F))};
    std::string syllable = Table().ToPinyin(utf8);
    std::string initial = Table().ToInitials(utf8);
    ASSERT_FALSE(syllable.empty()) << std::hex << code;
    for (char c : syllable) ASSERT_TRUE(c >= 'a' && c <= 'z') << std::hex << code;
    ASSERT_EQ(initial.size(), 1u) << std::hex << code;
    // The initial is the first letter of the syllable in upper case; for 'z', 'z' - 'a' + 'A'
    // gives 'Z'. ASSERT stops at the first code point that breaks this, which is printed in hex.
    ASSERT_EQ(initial[0], syllable[0] - 'a' + 'A') << std::hex << code;
  }
}

TEST(PinyinTable, InstanceLivesInTheContext) {
  AppContext& context = AppContext::Instance();
  PinyinTable* saved = context.pinyinTable;
  // An empty slot gets a working table, kept there.
  context.pinyinTable = nullptr;
  PinyinTable* made = PinyinTable::Instance();
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(context.pinyinTable, made);
  EXPECT_EQ(made->ToPinyin("\xE5\xBC\xA0\xE4\xB8\x89"), "zhangsan");
  // A table already in the slot is the one handed out.
  PinyinTable placed;
  context.pinyinTable = &placed;
  EXPECT_EQ(PinyinTable::Instance(), &placed);
  // The original slot content is put back. If there was one, the table Instance made is deleted;
  // otherwise it is left in the slot as the context's table.
  context.pinyinTable = saved != nullptr ? saved : made;
  if (saved != nullptr) delete made;
}

}  // namespace
