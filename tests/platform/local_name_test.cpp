#include "platform/local_name.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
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
}

TEST(LocalName, ThumbnailsOfSameNamedFilesDiffer) {
  std::string a = platform::ThumbnailName("/data/u1/Image/photo.png");
  std::string b = platform::ThumbnailName("/data/u1/File/photo.png");
  EXPECT_NE(a, b);
  EXPECT_EQ(a, "Thumb" + NameDigest("/data/u1/Image/photo.png") + "photo.png");
  EXPECT_EQ(platform::ThumbnailName("/data/u1/Image/photo.png"), a) << "the same file finds its copy again";
}

TEST(LocalName, TemporarySiblingsKeepTheExtensionAndDiffer) {
  std::filesystem::path target = "/data/Thumb/cover.jpg";
  std::filesystem::path a = platform::TemporarySibling(target), b = platform::TemporarySibling(target);
  EXPECT_NE(a, b);
  EXPECT_EQ(a.parent_path(), target.parent_path());
  EXPECT_EQ(a.extension(), ".jpg");
  EXPECT_EQ(a.filename().string()[0], '.');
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
    EXPECT_EQ(platform::KeyedLocalName(c.readable, key, "pdf"), c.expected);
  }
}

TEST(LocalName, NamesThatFitStayAndLongerOnesKeepAsMuchOfTheirStartAsFits) {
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
    // What stays of the name is its start, as much as fits whole.
    const std::string tail = "_" + NameDigest(c.name) + c.suffix;
    ASSERT_GT(fitted.size(), tail.size());
    EXPECT_EQ(fitted.substr(fitted.size() - tail.size()), tail);
    const std::string head = fitted.substr(0, fitted.size() - tail.size());
    EXPECT_EQ(c.name.compare(0, head.size(), head), 0);
    EXPECT_GT(head.size() + 4, 255 - tail.size()) << "more was cut than a character";
  }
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

// Every name the naming functions make from the longest names fits a file
// system (255 bytes, whole characters, no separator), stays in its folder,
// ends as the function promises (its suffix, or the input's extension), and
// is its own: two inputs never share it, and a temporary name is new at
// every call. The components' own tests show that each uses them.
TEST(LocalName, NamesMadeFromTheLongestNamesFitStayInTheirFolderAndAreTheirOwn) {
  namespace fs = std::filesystem;
  const std::string longer_chinese = Repeat(kHan, 100) + ".pdf";
  const std::string its_cut = platform::FittedName(longer_chinese, ".avi");
  struct Input {
    const char* label;
    std::string name;
  };
  const Input inputs[] = {
      {"short", "report.pdf"},
      {"254 bytes", std::string(250, 'a') + ".pdf"},
      {"255 bytes", std::string(251, 'a') + ".pdf"},
      {"255 bytes without an extension", std::string(255, 'n')},
      {"255 bytes of characters", Repeat(kHan, 83) + "ab.pdf"},
      {"255 bytes, four-byte characters", "xyz" + Repeat(kFace, 62) + ".jpg"},
      {"an extension too long to keep", "a." + std::string(253, 'e')},
      {"a received file's name", platform::KeyedLocalName(Repeat(kHan, 72) + "ab", "key", "pdf")},
      {"longer than a file system holds", std::string(300, 'n') + "1.pdf"},
      {"alike to past the cut", std::string(300, 'n') + "2.pdf"},
      {"longer, of characters", longer_chinese},
      {"reads like that name's cut form", its_cut.substr(0, its_cut.size() - 4)},
  };
  using Make = std::function<fs::path(const std::string&)>;
  struct Namer {
    const char* label;
    fs::path folder;
    Make make;
    bool on_disk;    // the input names a file that is there, so it fits already
    bool temporary;  // hidden, and new at every call
    bool own;        // two inputs never share a name
    std::string ending;  // what the name ends with; empty: the input's safe extension
  };
  const fs::path files = "/data/File", thumbs = "/data/Thumb";
  platform_test::TempFolder taken;
  const Namer namers[] = {
      {"converted copy", files,
       [&](const std::string& n) { return files / fs::u8path(platform::FittedName(n, ".avi")); }, false, false, true,
       ".avi"},
      {"temporary", files, [&](const std::string& n) { return platform::TemporarySibling(files / fs::u8path(n)); },
       true, true, true, ""},
      {"received file", files,
       [&](const std::string& n) {
         return files / fs::u8path(platform::KeyedLocalName(n, n, platform::SafeExtensionOf(n)));
       },
       false, false, true, ""},
      {"thumbnail", thumbs,
       [&](const std::string& n) {
         return thumbs / fs::u8path(platform::ThumbnailName(files / fs::u8path(n), ".jpg"));
       },
       true, false, true, ".jpg"},
      {"downloaded address", files,
       [&](const std::string& n) {
         return files / fs::u8path(platform::LocalNameFromAddress("https://media.example/upload/" + n));
       },
       false, false, true, ""},
      // It only looks at the folder; a name it hands out is free.
      {"numbered when taken", taken.path(),
       [&](const std::string& n) {
         platform_test::WriteBytes(taken.path() / fs::u8path(n), "taken");
         return platform::UniqueLocalPath(taken.path(), n);
       },
       true, false, false, ""},
  };
  for (const Namer& namer : namers) {
    SCOPED_TRACE(namer.label);
    std::map<std::string, std::string> seen;  // name made, from which input
    for (const Input& input : inputs) {
      if (namer.on_disk && input.name.size() > 255) continue;
      SCOPED_TRACE(input.label);
      const fs::path made = namer.make(input.name);
      const std::string name = made.filename().u8string();
      EXPECT_EQ(made.parent_path(), namer.folder);
      EXPECT_LE(name.size(), 255u);
      EXPECT_TRUE(platform::IsSafeLocalName(name)) << name;
      EXPECT_TRUE(WholeCharacters(name)) << name;
      const std::string extension = platform::SafeExtensionOf(input.name);
      const std::string ending = !namer.ending.empty() ? namer.ending : extension.empty() ? "" : "." + extension;
      EXPECT_EQ(name.substr(name.size() - std::min(name.size(), ending.size())), ending);
      if (namer.temporary) {
        EXPECT_EQ(name[0], '.');
        EXPECT_NE(namer.make(input.name), made);
      }
      if (namer.on_disk && !namer.temporary) {
        EXPECT_FALSE(fs::exists(made)) << "a name taken already";
      }
      if (namer.own) {
        const auto [first, fresh] = seen.emplace(name, input.label);
        EXPECT_TRUE(fresh) << "shares its name with " << first->second;
      }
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
