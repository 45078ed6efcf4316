// What the media bubbles read from a message and the names of the files
// they keep.

#include <gtest/gtest.h>

#include <boost/property_tree/ptree.hpp>

#include "chat_content/bubble_media_files.h"

namespace {

namespace fs = std::filesystem;

// Each row gives a text with two expected results. LeadingNumber reads only the leading digits: no
// sign and no leading space, so "-1" and " 3" give 0. It clamps at 2147483647, so "99999999999"
// gives that value. WholeNumber returns the fallback 0 unless the entire text is an int in range,
// which is why "-1" stays -1 but "5x" and "7.5" give 0.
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

// Each of these inputs reads without an exception and yields "" for url: truncated JSON,
// non-object values, empty text, and a url that is itself an object. The last check shows that a
// number field comes back as its text, "7.5".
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

// Only the file name's last extension is replaced, or ".mp3" is appended when there is none. So
// "a.b.wav" becomes "a.b.mp3", and the dot in the folder "x.y" is never touched.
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

// Every address here must map to a path directly inside the given folder. This covers a full URL
// with query and fragment, "..", a leading dash, an empty last segment, backslashes and a newline.
// The file name must be non-empty, not "..", not start with '-', and hold no backslash or newline.
TEST(BubbleMediaFilesTest, LocalNamesFromAddressesStayInTheirFolder) {
  const char* addresses[] = {
      "/upload/voice/a1.amr",
      "https://h/lumora/upload/v/a1.mp4?sign=x#t",
      "/upload/voice/..",
      "/upload/voice/-rf.amr",
      "/upload/voice/",
      "/upload/a\\..\\..\\b.amr",
      "/upload/bad\nname.amr",
  };
  for (const char* address : addresses) {
    SCOPED_TRACE(address);
    const fs::path path = ui::MediaLocalPath("/data/Audio", address);
    EXPECT_EQ(path.parent_path(), fs::path("/data/Audio"));
    const std::string name = path.filename().string();
    EXPECT_FALSE(name.empty());
    EXPECT_NE(name, "..");
    EXPECT_NE(name[0], '-');
    EXPECT_EQ(name.find_first_of("\\\n"), std::string::npos);
  }
  // The same address is found again; a safe extension is kept for the
  // converters.
  EXPECT_EQ(ui::MediaLocalPath("/d", "/upload/-x.amr"), ui::MediaLocalPath("/d", "/upload/-x.amr"));
  EXPECT_EQ(ui::MediaLocalPath("/d", "/upload/voice/a1.amr").extension(), ".amr");
}

// Each pair shares its last path segment, so the local name has to depend on the folder, the query
// and the host, not on the file name alone.
TEST(BubbleMediaFilesTest, TwoAddressesNeverShareALocalName) {
  // Clips of two customers that end alike, and addresses told apart only
  // by their query or by the host.
  const std::pair<const char*, const char*> pairs[] = {
      {"/upload/voice/20001/1.amr", "/upload/voice/20002/1.amr"},
      {"/upload/video/a/v.mp4", "/upload/video/b/v.mp4"},
      {"/upload/v.mp4?id=1", "/upload/v.mp4?id=2"},
      {"https://one.test/v.mp4", "https://two.test/v.mp4"},
  };
  for (const auto& [a, b] : pairs) {
    SCOPED_TRACE(a);
    EXPECT_NE(ui::MediaLocalPath("/d", a), ui::MediaLocalPath("/d", b));
  }
}

// Both thumbnails sit in "/t", start with "Thumb" and end with the picture's name plus ".jpg" (the
// 13 characters "photo.png.jpg"). Since the paths still differ, the part between prefix and suffix
// carries the source folder, and the same picture always maps to the same path.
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
