// What the media bubbles read from a message and the names of the files
// they keep.

#include <gtest/gtest.h>

#include <boost/property_tree/ptree.hpp>

#include "chat_content/bubble_media_files.h"

namespace {

namespace fs = std::filesystem;

TEST(BubbleMediaFilesTest, NumbersAreReadLenientlyOrWholeAndNeverWrap) {
  struct Case {
    const char* text;
    int leading;
    int whole;  // with fallback 0
  } cases[] = {
      {"12", 12, 12},   {"7.5", 7, 0},           {"", 0, 0},          {"x", 0, 0},
      {"5x", 5, 0},     {"-1", 0, -1},           {"9", 9, 9},         {" 3", 0, 0},
      {"2147483647", 2147483647, 2147483647},    {"99999999999", 2147483647, 0},
      {"12345678901234567890123", 2147483647, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ui::LeadingNumber(c.text), c.leading);
    EXPECT_EQ(ui::WholeNumber(c.text, 0), c.whole);
  }
}

TEST(BubbleMediaFilesTest, MalformedContentReadsAsNoKeysWithoutThrowing) {
  const wchar_t* contents[] = {L"{\"url\":", L"not json", L"[1,2]", L"\"text\"", L"", L"{\"url\":{\"a\":1}}"};
  for (const wchar_t* content : contents) {
    SCOPED_TRACE(testing::Message() << content);
    boost::property_tree::ptree tree;
    ASSERT_NO_THROW(tree = ui::ReadBubbleContent(content));
    EXPECT_EQ(ui::ContentText(tree, "url"), "");
  }
  EXPECT_EQ(ui::ContentText(ui::ReadBubbleContent(L"{\"time\":7.5,\"url\":\"/a/b.amr\"}"), "time"), "7.5");
}

TEST(BubbleMediaFilesTest, ConvertedClipsAreNamedFromTheFileNameOnly) {
  struct Case {
    const char* name;
    const char* from;
    const char* mp3;
  } cases[] = {
      {"plain", "/d/Audio/a1.amr", "/d/Audio/a1.mp3"},
      {"no extension", "/d/Audio/clip", "/d/Audio/clip.mp3"},
      {"dots in a folder", "/d/x.y/Audio/clip", "/d/x.y/Audio/clip.mp3"},
      {"two dots", "/d/Audio/a.b.wav", "/d/Audio/a.b.mp3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ui::Mp3PathFor(c.from), fs::path(c.mp3));
  }
}

TEST(BubbleMediaFilesTest, LocalNamesFromAddressesStayInTheirFolder) {
  struct Case {
    const char* address;
    const char* kept;  // null: a digest name
  } cases[] = {
      {"/upload/voice/a1.amr", "a1.amr"},
      {"https://h/lumora/upload/v/a1.mp4?sign=x#t", "a1.mp4"},
      {"/upload/voice/..", nullptr},
      {"/upload/voice/-rf.amr", nullptr},
      {"/upload/voice/", nullptr},
      {"/upload/a\\..\\..\\b.amr", nullptr},
      {"/upload/bad\nname.amr", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    const fs::path path = ui::MediaLocalPath("/data/Audio", c.address);
    EXPECT_EQ(path.parent_path(), fs::path("/data/Audio"));
    const std::string name = path.filename().string();
    if (c.kept) {
      EXPECT_EQ(name, c.kept);
    } else {
      EXPECT_FALSE(name.empty());
      EXPECT_NE(name, "..");
      EXPECT_NE(name[0], '-');
      EXPECT_EQ(name.find_first_of("\\\n"), std::string::npos);
    }
  }
  // An unsafe name is the same every time, so a clip is found again.
  EXPECT_EQ(ui::MediaLocalPath("/d", "/upload/-x.amr"), ui::MediaLocalPath("/d", "/upload/-x.amr"));
}

TEST(BubbleMediaFilesTest, ThumbnailsOfSameNamedPicturesInTwoFoldersDiffer) {
  const fs::path a = ui::ThumbPathFor("/t", "/one/photo.png");
  const fs::path b = ui::ThumbPathFor("/t", "/two/photo.png");
  EXPECT_NE(a, b);
  EXPECT_EQ(a.parent_path(), fs::path("/t"));
  EXPECT_EQ(a.filename().string().rfind("Thumb", 0), 0u);
  EXPECT_EQ(a.filename().string().substr(a.filename().string().size() - 13), "photo.png.jpg");
  EXPECT_EQ(a, ui::ThumbPathFor("/t", "/one/photo.png"));
}

}  // namespace
