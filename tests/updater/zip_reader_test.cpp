/*
 * Tests ZipReader, which opens an archive built by WriteZip and extracts its entries by index
 * under a base folder. GetEntry describes an entry (index -1 gives the count), ExtractEntry writes
 * it, and after Close further calls return kZipNotReader. The cases cover names and modes, entries
 * that would leave the base or are not plain files or folders, links already in the base, damaged
 * entries, the total size limit, extended timestamps and files that are not archives. Each test
 * runs in a fresh temp folder with the base as its work subfolder, so writes outside the base can
 * be seen.
 */
#include "updater/zip_reader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "updater/zip_test_util.h"

namespace {

namespace fs = std::filesystem;
using updater::ZipEntryInfo;
using updater::ZipReader;
using namespace updater_test;

class ZipReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = MakeTempFolder("zip");
    base_ = root_ / "work";
    fs::create_directories(base_);
    archive_ = root_ / "update.zip";
  }
  void TearDown() override { fs::remove_all(root_); }

  // Uses EXPECT rather than ASSERT because gtest's ASSERT macros work only in functions returning
  // void.
  std::unique_ptr<ZipReader> OpenWith(const std::vector<ZipSpec>& entries) {
    EXPECT_TRUE(WriteZip(archive_, entries));
    auto reader = ZipReader::Open(archive_, base_);
    EXPECT_NE(reader, nullptr);
    return reader;
  }

  fs::path root_, base_, archive_;
};

TEST_F(ZipReaderTest, ExtractsFilesFoldersAndKeepsExecutableBit) {
  // The entries are a plain executable, a nested file, a backslash name with no Unix mode, a
  // folder entry ending in '/', a set-uid file and a UTF-8 name.
  auto reader = OpenWith({
      {"Orvanta", "new client", 0100755},
      {"resources/themes/a.xml", "<a/>", 0100644},
      {"lib\\win.dll", "dos entry", 0},
      {"empty/deeper/", "", 040755},
      {"suid", "x", 0104755},
      {"中文名.txt", "utf8", 0100644},
  });
  ZipEntryInfo count;
  // Index -1 asks for the entry count, which comes back in index: six here.
  ASSERT_EQ(reader->GetEntry(-1, &count), updater::kZipOk);
  EXPECT_EQ(count.index, 6);
  for (int i = 0; i < count.index; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(reader->ExtractEntry(i), updater::kZipOk);
  }
  EXPECT_EQ(ReadFile(base_ / "Orvanta"), "new client");
  EXPECT_EQ(ReadFile(base_ / "resources/themes/a.xml"), "<a/>");
  // The backslash in the stored name becomes a folder separator.
  EXPECT_EQ(ReadFile(base_ / "lib/win.dll"), "dos entry");
  EXPECT_TRUE(fs::is_directory(base_ / "empty/deeper"));
  EXPECT_EQ(ReadFile(base_ / "中文名.txt"), "utf8");

  struct stat st {};
  ASSERT_EQ(::stat((base_ / "Orvanta").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  // For 0104755 the set-uid bit is cleared while the owner execute bit stays.
  ASSERT_EQ(::stat((base_ / "suid").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07000, 0u) << "set-id bits must be dropped";
  EXPECT_EQ(st.st_mode & 0100, 0100u);

  // Going back to an earlier entry after the last one still works.
  ZipEntryInfo first;
  ASSERT_EQ(reader->GetEntry(0, &first), updater::kZipOk);
  EXPECT_EQ(first.name, L"Orvanta");
  // 10 is the length of "new client". Index 6 is one past the last entry and -2 is below the -1
  // count query, so both are refused.
  EXPECT_EQ(first.uncompressed_size, 10);
  EXPECT_EQ(reader->GetEntry(6, &first), updater::kZipBadArgument);
  EXPECT_EQ(reader->GetEntry(-2, &first), updater::kZipBadArgument);
}

// Each entry is written under a temporary name beside its own
// (CreateTemporarySibling): an entry named as long as a file system holds,
// in a folder, is still extracted.
TEST_F(ZipReaderTest, AnEntryWithTheLongestNameIsExtracted) {
  std::string han;
  for (int i = 0; i < 84; ++i) han += "新";
  // 84 characters of three UTF-8 bytes each plus three ASCII letters: 252 + 3 = 255 bytes.
  const std::string name = "lib/" + han + "abc";  // a file name of 255 bytes
  auto reader = OpenWith({{name, "the longest name"}});
  EXPECT_EQ(reader->ExtractEntry(0), updater::kZipOk);
  EXPECT_EQ(ReadFile(base_ / fs::u8path(name)), "the longest name");
  std::size_t files = 0;
  // Counts regular files anywhere under the base; only the extracted one may be there.
  for (const auto& entry : fs::recursive_directory_iterator(base_)) files += entry.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 1u) << "no temporary file stays behind";
}

TEST_F(ZipReaderTest, RefusesEntriesThatLeaveTheBaseOrAreNotPlainFiles) {
  struct Case {
    const char* label;
    ZipSpec spec;
  } cases[] = {
      {"parent", {"../evil.txt", "x"}},
      {"parent inside", {"bin/../../evil.txt", "x"}},
      {"parent backslash", {"bin\\..\\x.dll", "x"}},
      {"absolute", {"/tmp/evil.txt", "x"}},
      {"leading backslash", {"\\\\server\\evil.txt", "x"}},
      {"drive", {"C:\\evil.txt", "x"}},
      {"drive relative", {"C:evil.txt", "x"}},
      {"symlink", {"link", "/etc/passwd", 0120777}},
      {"fifo", {"pipe", "", 010644}},
      {"char device", {"dev", "", 020644}},
  };
  // All rows go into one archive in order, so each index matches its row; GetEntry and
  // ExtractEntry must both refuse with kZipUnsafeEntry.
  std::vector<ZipSpec> specs;
  for (const Case& c : cases) specs.push_back(c.spec);
  auto reader = OpenWith(specs);
  // The snapshot covers the whole temp root, not just the base, so a write that escapes the base
  // is seen too.
  auto outside_before = SnapshotTree(root_);
  for (int i = 0; i < static_cast<int>(specs.size()); ++i) {
    SCOPED_TRACE(cases[i].label);
    ZipEntryInfo info;
    EXPECT_EQ(reader->GetEntry(i, &info), updater::kZipUnsafeEntry);
    EXPECT_EQ(reader->ExtractEntry(i), updater::kZipUnsafeEntry);
  }
  EXPECT_EQ(SnapshotTree(root_), outside_before);
}

TEST_F(ZipReaderTest, LinkAlreadyInTheBaseIsNotFollowed) {
  fs::path outside = root_ / "outside";
  fs::create_directories(outside);
  // A folder link placed in the base before extraction must not let the entry be written through
  // it.
  fs::create_directory_symlink(outside, base_ / "sub");
  auto reader = OpenWith({{"sub/planted.txt", "x"}});
  EXPECT_NE(reader->ExtractEntry(0), updater::kZipOk);
  EXPECT_FALSE(fs::exists(outside / "planted.txt"));
}

TEST_F(ZipReaderTest, FolderEntryUnderALinkAlreadyInTheBaseIsNotMade) {
  fs::path outside = root_ / "outside";
  fs::create_directories(outside);
  fs::create_directory_symlink(outside, base_ / "sub");
  auto reader = OpenWith({{"sub/newdir/", "", 040755}, {"sub/newdir/deeper/", "", 040755}});
  // Neither the folder nor its child folder may be made through the link.
  EXPECT_NE(reader->ExtractEntry(0), updater::kZipOk);
  EXPECT_NE(reader->ExtractEntry(1), updater::kZipOk);
  EXPECT_TRUE(fs::is_empty(outside));
}

// Extracted files and folders never give the group or others write, even
// with umask 0 and whatever the archive stores.
TEST_F(ZipReaderTest, ModesNeverGiveGroupOrOthersWrite) {
  // The rows show group and others losing write (0777 to 0755, 0666 to 0644, 0622 to 0600), set-id
  // bits dropped, an entry without a mode getting 0644, and a folder stored as 0777 getting 0700.
  struct Case {
    ZipSpec spec;
    unsigned expected;
  } cases[] = {
      {{"all.bin", "x", 0100777}, 0755},
      {{"rw.txt", "x", 0100666}, 0644},
      {{"odd.txt", "x", 0100622}, 0600},
      {{"setid.bin", "x", 0106777}, 0755},
      {{"dos.txt", "x", 0}, 0644},
      {{"open/", "", 040777}, 0700},
  };
  std::vector<ZipSpec> specs;
  for (const Case& c : cases) specs.push_back(c.spec);
  auto reader = OpenWith(specs);
  // With umask 0 the checked modes come only from ZipReader, not from the process mask; the old
  // mask is restored after the loop.
  mode_t old_mask = ::umask(0);
  for (int i = 0; i < static_cast<int>(specs.size()); ++i) {
    SCOPED_TRACE(specs[i].name);
    EXPECT_EQ(reader->ExtractEntry(i), updater::kZipOk);
    struct stat st {};
    // lstat so a link would show as a link rather than as its target.
    ASSERT_EQ(::lstat((base_ / specs[i].name).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, cases[i].expected);
  }
  ::umask(old_mask);
}

TEST_F(ZipReaderTest, DamagedEntriesLeaveNothingBehind) {
  struct Case {
    const char* label;
    ZipSpec spec;
    updater::ZipResult expected;
  } cases[] = {
      {"bad crc", {"crc.bin", "some payload", 0100644, /*wrong_crc=*/true}, updater::kZipBadCrc},
      {"encrypted", {"secret.bin", "payload", 0100644, false, /*encrypted_flag=*/true}, updater::kZipNeedsPassword},
  };
  std::vector<ZipSpec> specs;
  for (const Case& c : cases) specs.push_back(c.spec);
  auto reader = OpenWith(specs);
  // Each damaged entry gets its own result code, and neither may leave a partial or empty file in
  // the base.
  for (int i = 0; i < static_cast<int>(specs.size()); ++i) {
    SCOPED_TRACE(cases[i].label);
    EXPECT_EQ(reader->ExtractEntry(i), cases[i].expected);
  }
  EXPECT_TRUE(fs::is_empty(base_)) << "no partial or empty file may stay";
}

// The description cache stands for the entry the archive is positioned on;
// a description that failed half way moved that position.
TEST_F(ZipReaderTest, FailedDescriptionDoesNotLeaveAStaleCache) {
  ASSERT_TRUE(WriteZip(archive_, {{"a.txt", "first"}, {"b.txt", "second"}, {"c.txt", "third"}}));
  std::string bytes = ReadFile(archive_);
  const std::string local_header("PK\x03\x04", 4);
  // The search starts one byte past the first signature, so it finds the second entry's local
  // header.
  std::size_t second = bytes.find(local_header, bytes.find(local_header) + 1);
  ASSERT_NE(second, std::string::npos);
  // Overwrites the signature's third byte, so the second entry's local header no longer matches.
  bytes[second + 2] = 'X';
  ASSERT_TRUE(WriteTextFile(archive_, bytes));
  auto reader = ZipReader::Open(archive_, base_);
  ASSERT_NE(reader, nullptr);

  ZipEntryInfo info;
  ASSERT_EQ(reader->GetEntry(0, &info), updater::kZipOk);
  // Describing entry 1 fails part way; asking for entry 0 again must read it afresh rather than
  // reuse state from the failed description, and entries 0 and 2 still extract.
  EXPECT_EQ(reader->GetEntry(1, &info), updater::kZipBadLocalHeader);
  ASSERT_EQ(reader->GetEntry(0, &info), updater::kZipOk);
  EXPECT_EQ(info.name, L"a.txt");
  EXPECT_EQ(reader->ExtractEntry(0), updater::kZipOk);
  EXPECT_EQ(ReadFile(base_ / "a.txt"), "first");
  EXPECT_EQ(reader->ExtractEntry(2), updater::kZipOk);
  EXPECT_EQ(ReadFile(base_ / "c.txt"), "third");
  EXPECT_FALSE(fs::exists(base_ / "b.txt"));
}

TEST_F(ZipReaderTest, SizeCapCountsEveryEntry) {
  auto reader = OpenWith({{"a", std::string(600, 'a')}, {"b", std::string(600, 'b')}});
  // The 1000-byte limit counts across entries: the first 600 bytes fit, but 600 + 600 = 1200 does
  // not, and the refused entry leaves no file.
  reader->SetSizeLimit(1000);
  EXPECT_EQ(reader->ExtractEntry(0), updater::kZipOk);
  EXPECT_EQ(reader->ExtractEntry(1), updater::kZipTooLarge);
  EXPECT_FALSE(fs::exists(base_ / "b"));
}

TEST_F(ZipReaderTest, ExtendedTimestampGivesTheModificationTime) {
  // "UT" block: flags 1 (modification time only), then 1700000000 little-endian.
  std::string ut("UT\x05\x00\x01", 5);
  const std::uint32_t when = 1700000000u;
  for (int i = 0; i < 4; ++i) ut.push_back(static_cast<char>((when >> (8 * i)) & 0xff));
  ZipSpec spec{"stamped.txt", "x"};
  spec.local_extra = ut;
  auto reader = OpenWith({spec});
  ZipEntryInfo info;
  ASSERT_EQ(reader->GetEntry(0, &info), updater::kZipOk);
  // The time from the extra field is reported by GetEntry and also set as the extracted file's
  // modification time.
  EXPECT_EQ(info.modification_time, 1700000000);
  ASSERT_EQ(reader->ExtractEntry(0), updater::kZipOk);
  struct stat st {};
  ASSERT_EQ(::stat((base_ / "stamped.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, 1700000000);
}

TEST_F(ZipReaderTest, OpenRefusesWhatIsNotAnArchive) {
  ASSERT_TRUE(WriteTextFile(archive_, "<html>404 Not Found</html>"));
  // A saved error page and a missing path both make Open return null.
  EXPECT_EQ(ZipReader::Open(archive_, base_), nullptr);
  EXPECT_EQ(ZipReader::Open(root_ / "missing.zip", base_), nullptr);

  auto reader = OpenWith({{"a", "x"}});
  // Index 1 is past the only entry; after Close, a second Close and any extraction report
  // kZipNotReader.
  EXPECT_EQ(reader->ExtractEntry(1), updater::kZipBadArgument);
  EXPECT_EQ(reader->Close(), updater::kZipOk);
  EXPECT_EQ(reader->Close(), updater::kZipNotReader);
  EXPECT_EQ(reader->ExtractEntry(0), updater::kZipNotReader);
}

}  // namespace
