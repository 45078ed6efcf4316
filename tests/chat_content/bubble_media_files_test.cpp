// What the media bubbles read from a message and the names of the files
// they keep.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <boost/property_tree/ptree.hpp>
#include <fstream>
#include <sstream>

#include "chat_content/bubble_media_files.h"
#include "chat_content/bubble_test_util.h"

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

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

TEST(BubbleMediaFilesTest, ConvertedCopiesAreNamedFromTheFileNameOnly) {
  struct Case {
    const char* name;
    const char* from;
    const char* mp3;
    const char* avi;
  } cases[] = {
      {"plain", "/d/Vedio/a1.mp4", "/d/Vedio/a1.mp3", "/d/Vedio/a1.avi"},
      {"no extension", "/d/Vedio/clip", "/d/Vedio/clip.mp3", "/d/Vedio/clip.avi"},
      {"folder with .mp4 and dots", "/d/x.mp4.y/Vedio/v.mov", "/d/x.mp4.y/Vedio/v.mp3", "/d/x.mp4.y/Vedio/v.mov.avi"},
      {"mp4 inside the name", "/d/Vedio/a.mp4.bak", "/d/Vedio/a.mp4.mp3", "/d/Vedio/a.avi"},
      {"amr clip", "/d/Audio/a1.amr", "/d/Audio/a1.mp3", "/d/Audio/a1.amr.avi"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ui::Mp3PathFor(c.from), fs::path(c.mp3));
    EXPECT_EQ(ui::AviPathFor(c.from), fs::path(c.avi));
  }
}

TEST(BubbleMediaFilesTest, ThumbnailsOfSameNamedPicturesInTwoFoldersDiffer) {
  const fs::path a = ui::ThumbPathFor("/t", "/one/photo.png");
  const fs::path b = ui::ThumbPathFor("/t", "/two/photo.png");
  EXPECT_NE(a, b);
  EXPECT_EQ(a.parent_path(), fs::path("/t"));
  EXPECT_EQ(a.filename().string().rfind("Thumb", 0), 0u);
  EXPECT_EQ(a.filename().string().substr(a.filename().string().size() - 9), "photo.png");
  EXPECT_EQ(a, ui::ThumbPathFor("/t", "/one/photo.png"));
}

TEST(BubbleMediaFilesTest, WholeCopyReplacesTheTargetOnlyWhenItSucceeds) {
  const fs::path dir = fs::temp_directory_path();
  const fs::path root = dir / ("orv_copy_" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root);
  std::ofstream(root / "from.txt") << "new";
  std::ofstream(root / "to.txt") << "old";
  EXPECT_TRUE(ui::CopyFileWhole(root / "from.txt", root / "to.txt"));
  EXPECT_EQ(ReadAll(root / "to.txt"), "new");

  // A missing source, a target folder that does not exist and a target that
  // is a folder all fail and leave nothing behind.
  EXPECT_FALSE(ui::CopyFileWhole(root / "none.txt", root / "to.txt"));
  EXPECT_FALSE(ui::CopyFileWhole(root / "from.txt", root / "missing" / "to.txt"));
  fs::create_directories(root / "folder");
  EXPECT_FALSE(ui::CopyFileWhole(root / "from.txt", root / "folder"));
  EXPECT_EQ(ReadAll(root / "to.txt"), "new");
  std::size_t entries = 0;
  for (const auto& entry : fs::directory_iterator(root)) entries += entry.path().filename().string()[0] == '.';
  EXPECT_EQ(entries, 0u) << "a temporary file was left behind";
  fs::remove_all(root);
}

}  // namespace
