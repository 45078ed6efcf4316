#include "platform/local_name.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "framework/base/string_util.h"
#include "platform/temp_folder_test_util.h"

namespace {

using platform::LocalNameFromAddress;
using platform::NameDigest;

std::string Repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// False when the name ends or breaks inside a UTF-8 sequence.
bool WholeCharacters(const std::string& name) { return nbase::UTF8ToUTF16(name).find(L'\ufffd') == std::wstring::npos; }

const std::string kHan = "文";      // three bytes
const std::string kFace = "😀";  // four bytes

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

TEST(LocalName, KeyedNamesAtTheLongestLengthKeepTheirFormerForm) {
  // "_" + 32 digits + ".pdf": 37 bytes besides the readable part. Names
  // already on disk must be found again, so these are the names as stored.
  const std::string key = "msg\nhttps://media.example/f.pdf";
  const std::string tail = "_" + NameDigest(key) + ".pdf";
  struct Case {
    const char* label;
    std::string readable;
    std::string expected;
  };
  const Case cases[] = {
      {"254 bytes", std::string(217, 'r'), std::string(217, 'r') + tail},
      {"255 bytes", std::string(218, 'r'), std::string(218, 'r') + tail},
      {"256 bytes loses one byte", std::string(219, 'r'), std::string(218, 'r') + tail},
      {"a character at the cut goes whole", Repeat(kHan, 73), Repeat(kHan, 72) + tail},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::string name = platform::KeyedLocalName(c.readable, key, "pdf");
    EXPECT_EQ(name, c.expected);
    EXPECT_LE(name.size(), 255u);
  }
}

TEST(LocalName, NamesThatFitStayAndLongerOnesAreCutOnACharacter) {
  struct Case {
    const char* label;
    std::string name;
    std::string suffix;
    bool kept;
  };
  const Case cases[] = {
      {"254 bytes", std::string(250, 'a'), ".avi", true},
      {"255 bytes", std::string(251, 'a'), ".avi", true},
      {"256 bytes", std::string(252, 'a'), ".avi", false},
      {"255 bytes of characters", Repeat(kHan, 83) + "ab", ".jpg", true},
      {"256 bytes of characters", Repeat(kHan, 84), ".jpg", false},
      {"cut one byte into a character", "a" + Repeat(kHan, 90), ".mp3", false},
      {"cut two bytes into a character", "abc" + Repeat(kHan, 90), ".mp3", false},
      {"cut three bytes into a character", Repeat(kFace, 70), ".12", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::string fitted = platform::FittedName(c.name, c.suffix);
    if (c.kept) {
      EXPECT_EQ(fitted, c.name + c.suffix);
      continue;
    }
    EXPECT_LE(fitted.size(), 255u);
    EXPECT_TRUE(WholeCharacters(fitted)) << fitted;
    EXPECT_TRUE(platform::IsSafeLocalName(fitted));
    // What stays of the name is its start, as much as fits whole.
    const std::string tail = "_" + NameDigest(c.name) + c.suffix;
    ASSERT_GT(fitted.size(), tail.size());
    EXPECT_EQ(fitted.substr(fitted.size() - tail.size()), tail);
    const std::string head = fitted.substr(0, fitted.size() - tail.size());
    EXPECT_EQ(c.name.compare(0, head.size(), head), 0);
    EXPECT_GT(head.size() + 4, 255 - tail.size()) << "more was cut than a character";
  }
  // Names alike up to past the cut stay two names, and each finds its own again.
  const std::string a = std::string(300, 'n') + "1", b = std::string(300, 'n') + "2";
  EXPECT_NE(platform::FittedName(a, ".avi"), platform::FittedName(b, ".avi"));
  EXPECT_EQ(platform::FittedName(a, ".avi"), platform::FittedName(a, ".avi"));
  EXPECT_LE(platform::FittedName("x", std::string(300, 's')).size(), 255u) << "a suffix too long to keep";
}

// A name that fits is kept as it is, unless it reads exactly like the cut
// form of a longer name: kept, the two names would be one file.
TEST(LocalName, ANameThatReadsLikeALongerNamesCutFormIsAnotherFile) {
  struct Case {
    const char* label;
    std::string long_name;
    std::string suffix;
  };
  const Case cases[] = {
      {"cut between letters", std::string(300, 'a'), ".avi"},
      {"cut one byte into a character", "a" + Repeat(kHan, 90), ".mp3"},
      {"cut two bytes into a character", "abc" + Repeat(kHan, 90), ".mp3"},
      {"cut three bytes into a character", Repeat(kFace, 70), ".12"},
      {"a picture named in Chinese", Repeat("发", 90), ".jpg"},
      {"no suffix", std::string(300, 'n'), ""},
      {"not UTF-8", std::string(300, '\x80'), ".jpg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string cut = platform::FittedName(c.long_name, c.suffix);
    ASSERT_LE(cut.size(), 255u);
    const std::string lookalike = cut.substr(0, cut.size() - c.suffix.size());
    const std::string own = platform::FittedName(lookalike, c.suffix);
    EXPECT_NE(own, cut);
    EXPECT_LE(own.size(), 255u);
    EXPECT_EQ(own.substr(own.size() - c.suffix.size()), c.suffix);
    EXPECT_EQ(platform::FittedName(lookalike, c.suffix), own) << "each finds its own file again";
    EXPECT_EQ(platform::FittedName(c.long_name, c.suffix), cut);
  }
  // Names that only partly read like a cut form fit and stay as they were:
  // files on disk and stored records name them.
  const std::string digest = NameDigest("x");
  std::string upper = digest;
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  const std::string kept[] = {
      "photo_" + digest,
      std::string(214, 'a') + "_" + digest,  // shorter than any cut form
      std::string(218, 'a') + "_" + upper,
      std::string(219, 'a') + "_" + digest.substr(1),
      std::string(218, 'a') + "-" + digest,
  };
  for (const std::string& name : kept) {
    SCOPED_TRACE(name);
    EXPECT_EQ(platform::FittedName(name, ".jpg"), name + ".jpg");
  }
}

TEST(LocalName, TemporarySiblingsOfTheLongestNamesFit) {
  struct Case {
    const char* label;
    std::string name;
    std::string extension;  // kept at the end; empty: not checked
  };
  const Case cases[] = {
      {"254 bytes", std::string(250, 'l') + ".mp4", ".mp4"},
      {"255 bytes", std::string(251, 'l') + ".mp4", ".mp4"},
      {"255 bytes of characters", Repeat(kHan, 83) + "ab.pdf", ".pdf"},
      {"a received file's name", platform::KeyedLocalName(Repeat(kHan, 80), "key", "pdf"), ".pdf"},
      {"cut inside a four-byte character", "x" + Repeat(kFace, 62) + ".jpg", ".jpg"},
      {"no extension", std::string(255, 'n'), ""},
      {"an extension too long to keep", "a." + std::string(253, 'e'), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ASSERT_LE(c.name.size(), 255u);
    const std::filesystem::path target = std::filesystem::path("/data/File") / std::filesystem::u8path(c.name);
    std::filesystem::path a = platform::TemporarySibling(target), b = platform::TemporarySibling(target);
    EXPECT_NE(a, b);
    EXPECT_EQ(a.parent_path(), target.parent_path());
    const std::string name = a.filename().u8string();
    EXPECT_LE(name.size(), 255u);
    EXPECT_EQ(name[0], '.');
    EXPECT_TRUE(WholeCharacters(name)) << name;
    if (!c.extension.empty()) {
      EXPECT_EQ(a.extension().u8string(), c.extension);
    }
  }
}

TEST(LocalName, TemporaryFilesAreMadeNewAndEmptyBesideTheirTarget) {
  platform_test::TempFolder folder;
  const std::filesystem::path target =
      folder.path() / std::filesystem::u8path(platform::KeyedLocalName(Repeat(kHan, 80), "key", "pdf"));
  std::filesystem::path temporary;
  const int fd = platform::CreateTemporarySibling(target, &temporary);
  ASSERT_GE(fd, 0) << std::strerror(errno);
  ::close(fd);
  EXPECT_EQ(temporary.parent_path(), folder.path());
  struct stat st {};
  ASSERT_EQ(::lstat(temporary.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_size, 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_FALSE(std::filesystem::exists(target));
}

// Temporary names can be told in advance (a process id and a count): one
// that is taken, by a link too, is passed over and never opened.
TEST(LocalName, TemporaryFilesPassOverNamesAlreadyTaken) {
  platform_test::TempFolder folder;
  const std::filesystem::path target = folder.path() / "report.pdf";
  const std::filesystem::path victim = folder.path() / "victim.txt";
  platform_test::WriteBytes(victim, "keep me");
  // The next names, from the one just handed out: ".report.part<pid>-<n>.pdf".
  const std::string seen = platform::TemporarySibling(target).filename().u8string();
  const std::size_t dash = seen.rfind('-'), dot = seen.find('.', dash);
  const unsigned n = static_cast<unsigned>(std::stoul(seen.substr(dash + 1, dot - dash - 1)));
  std::vector<std::filesystem::path> taken;
  for (unsigned k = 1; k <= 3; ++k) {
    taken.push_back(folder.path() / (seen.substr(0, dash + 1) + std::to_string(n + k) + seen.substr(dot)));
    std::filesystem::create_symlink(victim, taken.back());
  }
  std::filesystem::path temporary;
  const int fd = platform::CreateTemporarySibling(target, &temporary);
  ASSERT_GE(fd, 0) << std::strerror(errno);
  EXPECT_EQ(::write(fd, "x", 1), 1);
  ::close(fd);
  for (const auto& link : taken) EXPECT_NE(temporary, link);
  EXPECT_FALSE(std::filesystem::is_symlink(temporary));
  EXPECT_EQ(platform_test::ReadBytes(victim), "keep me");
}

}  // namespace
