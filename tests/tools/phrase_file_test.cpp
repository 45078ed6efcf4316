// Phrase files from their bytes to the list and back: the format's line
// ends, blanks and marks, files from other editors and encodings, and
// saves that must leave the old file whole when they cannot finish.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/fsuid.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <random>

#include "tools/phrase_file.h"

namespace {

namespace fs = std::filesystem;

class PhraseFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device random;
    folder_ = fs::temp_directory_path() / ("orv_phrase_test_" + std::to_string(random()));
    fs::create_directories(folder_);
  }
  void TearDown() override {
    fs::permissions(folder_, fs::perms::owner_all);
    fs::remove_all(folder_);
  }
  fs::path Write(const std::string& bytes, const char* name = "phrases.txt") {
    const fs::path path = folder_ / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  static std::string Read(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  }
  fs::path folder_;
};

TEST_F(PhraseFileTest, BytesToPhrasesAndBack) {
  const struct {
    const char* name;
    std::string bytes;
    std::vector<std::wstring> phrases;
    std::string saved;
    PhraseFile::Encoding read_as;
  } cases[] = {
      {"A, empty line, B, three spaces", "A\r\n\r\nB\r\n   \r\n", {L"A", L"B", L"   "}, "A\r\nB\r\n   \r\n",
       PhraseFile::Encoding::kUtf8},
      {"LF only", "A\nB\n", {L"A", L"B"}, "A\r\nB\r\n", PhraseFile::Encoding::kUtf8},
      {"no line end at the end", "A\r\nB", {L"A", L"B"}, "A\r\nB\r\n", PhraseFile::Encoding::kUtf8},
      {"byte-order mark stays in the first phrase", "\xEF\xBB\xBF你好\r\nB\r\n", {L"\uFEFF你好", L"B"},
       "\xEF\xBB\xBF你好\r\nB\r\n", PhraseFile::Encoding::kUtf8},
      {"lone CR stays", "A\rB\r\nC\r", {L"A\rB", L"C\r"}, "A\rB\r\nC\r\r\n", PhraseFile::Encoding::kUtf8},
      {"only one CR before LF is dropped", "A\r\r\n", {L"A\r"}, "A\r\r\n", PhraseFile::Encoding::kUtf8},
      {"empty file", "", {}, "", PhraseFile::Encoding::kUtf8},
      {"lines of nothing", "\r\n\n\r\n", {}, "", PhraseFile::Encoding::kUtf8},
      {"NUL in UTF-8", std::string("A\0B\r\n", 5), {L"A\uFFFDB"}, "A\xEF\xBF\xBD" "B\r\n",
       PhraseFile::Encoding::kUtf8},
      // 0xFF starts nothing in either encoding; "\xC3(" is a cut sequence.
      {"invalid UTF-8", std::string("A\xFF\0B\r\nC\xC3(\r\n", 11), {L"A\uFFFD\uFFFDB", L"C\uFFFD("},
       "A\xEF\xBF\xBD\xEF\xBF\xBD" "B\r\nC\xEF\xBF\xBD(\r\n", PhraseFile::Encoding::kReplaced},
      {"overlong and surrogate forms", "\xC0\xAF|\xED\xA0\x80|\xF4\x90\x80\x80\n", {L"\uFFFD\uFFFD|\uFFFD\uFFFD\uFFFD|\uFFFD\uFFFD\uFFFD\uFFFD"},
       "\xEF\xBF\xBD\xEF\xBF\xBD|\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD|\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\r\n",
       PhraseFile::Encoding::kReplaced},
      // 你好，亲 as a Chinese editor saves "ANSI" text.
      {"GB18030", "\xC4\xE3\xBA\xC3\xA3\xAC\xC7\xD7\r\nA\r\n", {L"你好，亲", L"A"}, "你好，亲\r\nA\r\n",
       PhraseFile::Encoding::kGb18030},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = Write(c.bytes);
    PhraseFile file(path);
    PhraseFile::Encoding read_as = PhraseFile::Encoding::kUtf8;
    EXPECT_EQ(PhraseFile::Parse(c.bytes, &read_as), c.phrases);
    EXPECT_EQ(read_as, c.read_as);
    const PhraseFile::Contents contents = file.Load();
    EXPECT_EQ(contents.status, PhraseFile::Status::kRead);
    ASSERT_EQ(contents.phrases, c.phrases);
    ASSERT_TRUE(file.Save(contents.phrases));
    EXPECT_EQ(Read(path), c.saved);
    EXPECT_EQ(file.Load().phrases, c.phrases) << "a saved file reads back the same";
  }
}

TEST_F(PhraseFileTest, TypedLineBreaksStayInsideThePhrase) {
  EXPECT_EQ(PhraseFile::FromTyped(L"a\nb\r\nc\rd"), L"a\rb\rc\rd");
  const std::vector<std::wstring> phrases = {PhraseFile::FromTyped(L"line 1\nline 2"), L"next"};
  EXPECT_EQ(PhraseFile::Parse(PhraseFile::Serialize(phrases)), phrases);
}

TEST_F(PhraseFileTest, MissingFileIsCreatedEmptyInAnExistingFolderOnly) {
  PhraseFile file(folder_ / "new.txt");
  EXPECT_EQ(file.Load().status, PhraseFile::Status::kMissing);
  ASSERT_TRUE(file.EnsureExists());
  EXPECT_EQ(fs::file_size(file.path()), 0u);
  const fs::path kept = Write("A\r\n", "kept.txt");
  EXPECT_TRUE(PhraseFile(kept).EnsureExists());
  EXPECT_EQ(Read(kept), "A\r\n");
  EXPECT_FALSE(PhraseFile(folder_ / "no" / "such.txt").EnsureExists());
  EXPECT_FALSE(fs::exists(folder_ / "no"));
}

// A file over the limit is someone else's: it is neither read nor replaced.
TEST_F(PhraseFileTest, OversizeFileIsNeitherReadNorOverwritten) {
  const std::string big(PhraseFile::kMaxBytes + 1, 'x');
  const fs::path path = Write(big);
  PhraseFile file(path);
  const auto contents = file.Load();
  EXPECT_EQ(contents.status, PhraseFile::Status::kTooLarge);
  EXPECT_TRUE(contents.phrases.empty());
  EXPECT_FALSE(file.Save({L"A"}));
  EXPECT_EQ(fs::file_size(path), big.size());

  const fs::path at_limit = Write(std::string(PhraseFile::kMaxBytes, 'y'), "limit.txt");
  EXPECT_EQ(PhraseFile(at_limit).Load().status, PhraseFile::Status::kRead);
}

// The folder cannot take the new file: the save says so and the old file
// stays whole. Root passes every permission check, so a root test run
// checks the file system as an ordinary user does (the file system uid of
// this thread only, restored after).
TEST_F(PhraseFileTest, UnwritableFolderKeepsTheOldFile) {
  const fs::path path = Write("old 1\r\nold 2\r\n");
  fs::permissions(folder_, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                               fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  const bool root = geteuid() == 0;
  if (root) setfsuid(65534);
  const bool saved = PhraseFile(path).Save({L"new"});
  if (root) setfsuid(0);
  EXPECT_FALSE(saved);
  EXPECT_EQ(Read(path), "old 1\r\nold 2\r\n");
  fs::permissions(folder_, fs::perms::owner_all);
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1)
      << "no temporary file is left behind";
}

// A write that stops half way (a full disk) leaves the old file whole.
TEST_F(PhraseFileTest, WriteThatCannotFinishKeepsTheOldFile) {
  const fs::path path = Write("old\r\n");
  struct rlimit before {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  auto* previous = signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = before;
  small.rlim_cur = 64;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool saved = PhraseFile(path).Save({std::wstring(200, L'x')});
  setrlimit(RLIMIT_FSIZE, &before);
  signal(SIGXFSZ, previous);
  EXPECT_FALSE(saved);
  EXPECT_EQ(Read(path), "old\r\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1);
}


// The installation's files are in the format the client writes.
TEST_F(PhraseFileTest, ShippedFilesAreInTheWrittenForm) {
  const fs::path text = fs::path(ORV_SOURCE_DIR) / "resources/themes/default/SysFile/Text";
  for (const char* name : {"CommonPhrases.txt", "AutomaticReply.txt"}) {
    SCOPED_TRACE(name);
    const std::string bytes = Read(text / name);
    PhraseFile::Encoding read_as = PhraseFile::Encoding::kReplaced;
    const auto phrases = PhraseFile::Parse(bytes, &read_as);
    EXPECT_EQ(read_as, PhraseFile::Encoding::kUtf8);
    EXPECT_GE(phrases.size(), 3u);
    EXPECT_EQ(PhraseFile::Serialize(phrases), bytes);
  }
}

}  // namespace
