/*
 * Checks the emoji table loader against XML written into a scratch install: which faces reach the
 * picker list, which reach the ID and tag lookup maps, how a face's code attribute becomes its
 * characters, what a missing or broken table leaves behind and logs, and how preview text swaps
 * faces for tags. Each test goes through the fixture's Load, which rewrites the file before
 * reloading, so every case starts from the XML it names.
 */
#include "chat_content/emoji_table.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "chat_content/chat_content_test_util.h"

namespace {

using chat_test::ChatContentTest;

class EmojiTableTest : public ChatContentTest {
 protected:
  // Writes the table first and loads second; LoadEmojiTable reads whatever file is present when it
  // is called.
  void Load(const std::string& xml) {
    install_->WriteEmojiTable(xml);
    ui::LoadEmojiTable();
  }
};

TEST_F(EmojiTableTest, PickerListHoldsTheFirstGroupAndTheMapsEveryGroup) {
  // Both groups use ID 1 and one tag is shared. The picker list takes only group a's two faces,
  // while group b overwrites the maps' entries for ID 1 and for the shared tag, so that tag
  // resolves to ID 3.
  Load(R"(<r>
    <a><f ID="1" Tag="[笑]" File="one.png" code="263A"/><f ID="2" Tag="[哭]" File="two.png" code="D83DDE22"/></a>
    <b><f ID="1" Tag="[笑二]" File="one_b.png" code="263A"/><f ID="3" Tag="[哭]" File="three.png" code="D83DDE00"/></b>
  </r>)");
  ASSERT_EQ(ui::emojiList.size(), 2u);
  EXPECT_EQ(ui::emojiList[0].ID, 1);
  EXPECT_EQ(ui::emojiList[0].Tag, L"[笑]");
  EXPECT_EQ(ui::emojiList[0].File, L"one.png");
  // The path is built from the install's res/emoji folder and the File attribute.
  EXPECT_EQ(ui::emojiList[0].path, (install_->res() / "emoji" / "one.png").wstring());
  EXPECT_EQ(ui::emojiList[1].ID, 2);
  // The face read last wins.
  EXPECT_EQ(ui::emojiIdToFile.at(1), L"one_b.png");
  EXPECT_EQ(ui::emojiIdToFile.at(3), L"three.png");
  EXPECT_EQ(ui::emojiTagToFile.at(L"[哭]"), L"three.png");
  // Lookups read the maps and so see group b's values: the shared tag gives 3, and ID 1 gives
  // group b's tag.
  EXPECT_EQ(ui::FindEmojiId(L"[哭]"), 3);
  EXPECT_EQ(ui::FindEmojiTag(1), L"[笑二]");
  // Loading again starts from scratch.
  ui::LoadEmojiTable();
  // A count of four here would mean the first load's entries had been kept.
  EXPECT_EQ(ui::emojiList.size(), 2u);
}

// The cases expect hex UTF-16 units in upper or lower case, four digits each. A length that is not
// a multiple of four, any non-hex digit, an empty code or a lone high surrogate gives an empty
// string for the whole code.
TEST_F(EmojiTableTest, CodesGiveTheFacesCharacter) {
  struct Case {
    const char* code;
    std::wstring chars;
  } cases[] = {
      {"263A", L"\u263A"},
      {"D83DDE00", L"\U0001F600"},  // a surrogate pair is one character here
      {"263AFE0F", L"\u263A\uFE0F"},
      {"d83dde00", L"\U0001F600"},
      {"26", L""},
      {"", L""},
      {"XYZW", L""},
      {"263AZZZZ", L""},
      {"D83D", L""},  // half a pair
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    // Each case reloads a table with one face, so the list holds exactly that face.
    Load(std::string("<r><a><f ID=\"1\" Tag=\"[x]\" File=\"x.png\" code=\"") + c.code + "\"/></a></r>");
    ASSERT_EQ(ui::emojiList.size(), 1u);
    EXPECT_EQ(ui::emojiList[0].chars, c.chars);
  }
}

// A missing file logs the open failure with its number, while an unparsable or empty file logs a
// load failure. Every case's text must also mention EmojiInfo.
TEST_F(EmojiTableTest, MissingOrBrokenTableLeavesItEmptyWithOneLogLine) {
  struct Case {
    const char* name;
    bool write;
    std::string xml;
    std::string line;
  } cases[] = {
      {"missing", false, "", "open xml file fail: 2"},
      {"not xml", true, "<r><a>", "load xml fail: "},
      {"empty", true, "", "load xml fail: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removing the file first makes the missing case real and keeps one case's file out of the
    // next.
    std::filesystem::remove(install_->res() / "emoji.xml");
    if (c.write) install_->WriteEmojiTable(c.xml);
    chat_test::LogCapture log(install_->root() / "logs");
    // The log folder is made afresh and removed at the end of each case, so one case's lines do
    // not carry into the next.
    std::filesystem::create_directories(install_->root() / "logs");
    ui::LoadEmojiTable();
    EXPECT_TRUE(ui::emojiList.empty());
    EXPECT_TRUE(ui::emojiIdToFile.empty());
    EXPECT_TRUE(ui::emojiTagToFile.empty());
    std::string text = log.Text();
    EXPECT_NE(text.find(c.line), std::string::npos) << text;
    EXPECT_NE(text.find("EmojiInfo"), std::string::npos);
    std::filesystem::remove_all(install_->root() / "logs");
  }
}

// A face with an empty character matched everywhere and the preview's
// replacing never ended.
TEST_F(EmojiTableTest, PreviewTagsSkipTheCharacterOfAFaceWithoutOne) {
  // Face 2's code is not hex, so its character is empty. The cases check that the preview still
  // ends and still turns f[002] into that face's tag.
  Load(R"(<r><a>
    <f ID="1" Tag="[笑]" File="a.png" code="263A"/>
    <f ID="2" Tag="[坏]" File="b.png" code="zz"/>
    <f ID="3" Tag="[哭]" File="c.png" code="D83DDE22"/>
  </a></r>)");
  // Both the f[NNN] form and a face's character become the tag: f[001] and U+263A both give face
  // 1's tag, and U+1F622 gives face 3's.
  struct Case {
    std::wstring text;
    std::wstring preview;
  } cases[] = {
      {L"hi f[001] \u263A", L"hi [笑] [笑]"},
      {L"f[002]f[002]", L"[坏][坏]"},
      {L"\U0001F622!", L"[哭]!"},
      {L"plain", L"plain"},
      {L"", L""},
  };
  for (const Case& c : cases) {
    // The trace narrows each wide character to one byte, which is enough to tell the cases apart.
    SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
    EXPECT_EQ(ui::ReplaceFacesWithTags(c.text), c.preview);
  }
}

}  // namespace
