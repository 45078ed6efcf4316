#include "platform/local_name.h"

#include <gtest/gtest.h>

#include <string>

#include "framework/base/string_util.h"
#include "platform/temp_folder_test_util.h"

namespace {

using platform::LocalNameFromAddress;
using platform::NameDigest;

TEST(LocalName, AddressesGiveTheirDigestAndASafeExtension) {
  struct Case {
    const char* name;
    std::string address;
    std::string extension;  // kept after the digest of the whole address
  };
  const std::string kBase = "https://media.example/upload/";
  const Case cases[] = {
      {"plain segment", kBase + "a1.amr", "amr"},
      {"query is not the extension", kBase + "a1.amr?token=1/2", "amr"},
      {"fragment is not the extension", kBase + "v/clip.mp4#t=3", "mp4"},
      {"no slash", "a1.amr", "amr"},
      {"unicode segment", kBase + "语音 1.amr", "amr"},
      {"no extension", kBase + "cdn/8f3a2b", ""},
      {"trailing slash", kBase, ""},
      {"dot", kBase + ".", ""},
      {"dot dot", kBase + "..", ""},
      {"dot dot after query cut", kBase + "..?x=1", ""},
      {"backslash climb", kBase + "..\\..\\evil.amr", "amr"},
      {"leading dash", kBase + "-rf.mp4", "mp4"},
      {"control character", kBase + "a\nb.jpg", "jpg"},
      {"delete character", kBase + "a\x7f.jpg", "jpg"},
      {"long extension dropped", kBase + "photo.jpeg-large", ""},
      {"extension with symbols dropped", kBase + "-x.a$b", ""},
      {"too long for a file system", kBase + std::string(300, 'n') + ".png", "png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string name = LocalNameFromAddress(c.address);
    EXPECT_EQ(name, NameDigest(c.address) + (c.extension.empty() ? "" : "." + c.extension));
    EXPECT_TRUE(platform::IsSafeLocalName(name));
  }
  // Alike last segments in two folders of the server are two files.
  EXPECT_NE(LocalNameFromAddress(kBase + "20001/1.amr"), LocalNameFromAddress(kBase + "20002/1.amr"));
}

TEST(LocalName, DigestsAreStableAndTellInputsApart) {
  EXPECT_EQ(NameDigest("abc"), NameDigest("abc"));
  EXPECT_NE(NameDigest("abc"), NameDigest("abd"));
  EXPECT_EQ(NameDigest("abc").size(), 32u);
  // SHA-256 of "abc", first half.
  EXPECT_EQ(NameDigest("abc"), "ba7816bf8f01cfea414140de5dae2223");
  // The same unsafe name from two addresses gives two files.
  EXPECT_NE(LocalNameFromAddress("http://a/x/.."), LocalNameFromAddress("http://b/x/.."));
}

TEST(LocalName, Extensions) {
  struct Case {
    const char* name;
    std::string extension;
  };
  const Case cases[] = {{"photo.JPG", "JPG"},  {"a.tar.gz", "gz"},   {"noext", ""},  {"dot.", ""},
                        {"x.abcdefgh", "abcdefgh"}, {"x.abcdefghi", ""}, {"x.p/ng", ""}, {"x.p g", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(platform::SafeExtensionOf(c.name), c.extension);
  }
}

TEST(LocalName, TakenNamesGetANumberBeforeTheExtension) {
  platform_test::TempFolder folder;
  auto taken = [&](const std::string& name) { platform_test::WriteBytes(folder.path() / name, "x"); };
  EXPECT_EQ(platform::UniqueLocalPath(folder.path(), "report.pdf"), folder.path() / "report.pdf");
  taken("report.pdf");
  EXPECT_EQ(platform::UniqueLocalPath(folder.path(), "report.pdf"), folder.path() / "report (1).pdf");
  taken("report (1).pdf");
  EXPECT_EQ(platform::UniqueLocalPath(folder.path(), "report.pdf"), folder.path() / "report (2).pdf");
  taken("README");
  EXPECT_EQ(platform::UniqueLocalPath(folder.path(), "README"), folder.path() / "README (1)");
  // A dangling link takes its name too: writing there would follow it.
  std::filesystem::create_symlink(folder.path() / "nowhere", folder.path() / "link.txt");
  EXPECT_EQ(platform::UniqueLocalPath(folder.path(), "link.txt"), folder.path() / "link (1).txt");
  // A long name keeps its extension and stays a valid name.
  std::string long_name = std::string(255 - 4, 'n') + ".txt";
  taken(long_name);
  std::filesystem::path numbered = platform::UniqueLocalPath(folder.path(), long_name);
  EXPECT_EQ(numbered.extension(), ".txt");
  EXPECT_LE(numbered.filename().string().size(), 255u);
  EXPECT_FALSE(std::filesystem::exists(numbered));
}

TEST(LocalName, ThumbnailsOfSameNamedFilesDiffer) {
  std::string a = platform::ThumbnailName("/data/u1/Image/photo.png");
  std::string b = platform::ThumbnailName("/data/u1/File/photo.png");
  EXPECT_NE(a, b);
  EXPECT_EQ(a, "Thumb" + NameDigest("/data/u1/Image/photo.png") + "photo.png");
  EXPECT_EQ(platform::ThumbnailName("/data/u1/Image/photo.png"), a) << "the same file finds its copy again";
  // A long name keeps its end and stays one valid name.
  std::string long_name;
  for (int i = 0; i < 100; ++i) long_name += "图";
  std::string t = platform::ThumbnailName("/d/" + long_name + ".jpg");
  EXPECT_LE(t.size(), 255u);
  EXPECT_EQ(t.substr(t.size() - 4), ".jpg");
  EXPECT_TRUE(platform::IsSafeLocalName(t));
  EXPECT_EQ(nbase::UTF8ToUTF16(t).find(L'\ufffd'), std::wstring::npos) << "not cut inside a character";
}

TEST(LocalName, TemporarySiblingsKeepTheExtensionAndDiffer) {
  std::filesystem::path target = "/data/Thumb/cover.jpg";
  std::filesystem::path a = platform::TemporarySibling(target), b = platform::TemporarySibling(target);
  EXPECT_NE(a, b);
  EXPECT_EQ(a.parent_path(), target.parent_path());
  EXPECT_EQ(a.extension(), ".jpg");
  EXPECT_EQ(a.filename().string()[0], '.');
  std::filesystem::path long_target = "/d/" + std::string(250, 'l') + ".mp4";
  EXPECT_LE(platform::TemporarySibling(long_target).filename().string().size(), 255u);
}

}  // namespace
