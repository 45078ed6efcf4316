/*
 * Tests the profile-file functions on real files, each case in a fresh temporary folder. Read
 * cases pin down how sections, keys, comments, quotes, blanks, encodings and defaults resolve, and
 * integers parse. Write cases compare the whole file afterwards to show that one write changes
 * only its entry and keeps line endings, BOM, encoding and foreign bytes, then read the value
 * back. Further tests cover input refused because it would forge lines, file modes under varied
 * umasks and in the XDG data folder, writing through a symlink, and four threads writing to one
 * file at once.
 */
#include "platform/ini_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>
#include <thread>
#include <vector>

#include "platform/temp_folder_test_util.h"

namespace {

using platform::GetPrivateProfileInt;
using platform::GetPrivateProfileString;
using platform::WritePrivateProfileString;
using platform_test::ReadBytes;
using platform_test::ScopedEnv;
using platform_test::TempFolder;
using platform_test::WriteBytes;

// One lookup: the file's bytes, or none written, plus the section, key and default passed in, and
// the string the lookup must return.
struct ReadCase {
  const char* name;
  std::optional<std::string> file;  // nullopt: no file at all
  std::wstring section;
  std::wstring key;
  std::wstring def;
  std::wstring expected;
};

TEST(IniFile, ReadsLikeTheProfileFunctions) {
  // The fixture holds the hard cases: a key before any section, keys and values padded with
  // blanks, quoted values, comments marked with ";" and "#", a section header padded inside its
  // brackets, and a second section with the same name as an earlier one.
  const std::string config =
      "; leading comment\n"
      "orphan=before any section\n"
      "[EquipmentInfo]\n"
      "UniqueId=BFEBFBFF000906EA\n"
      "  DeviceModel  =  Debian 12  \n"
      "Quoted=\"  padded  \"\n"
      "Single='x'\n"
      "Unbalanced=\"x\n"
      "Empty=\n"
      "WithEquals=a=b\n"
      ";UniqueId=commented out\n"
      "#IpAddress=also a comment\n"
      "[ config ]\n"
      "user_name=\xE5\xBC\xA0\xE4\xB8\x89_averyveryverylongaccount\n"
      "IsSync=1\n"
      "[config]\n"
      "later=second section of the same name\n";
  // Among these rules: an empty value is returned as empty, not replaced by the default; quotes
  // are stripped only when both ends match; the value is split at the first "="; and a key that
  // appears before any section is never found.
  const ReadCase cases[] = {
      {"plain value", config, L"EquipmentInfo", L"UniqueId", L"", L"BFEBFBFF000906EA"},
      {"section and key ignore case", config, L"equipmentinfo", L"UNIQUEID", L"", L"BFEBFBFF000906EA"},
      {"blanks around key and value", config, L"EquipmentInfo", L"DeviceModel", L"", L"Debian 12"},
      {"double quotes stripped", config, L"EquipmentInfo", L"Quoted", L"", L"  padded  "},
      {"single quotes stripped", config, L"EquipmentInfo", L"Single", L"", L"x"},
      {"unbalanced quote kept", config, L"EquipmentInfo", L"Unbalanced", L"", L"\"x"},
      {"empty value is not the default", config, L"EquipmentInfo", L"Empty", L"dflt", L""},
      {"first equals splits", config, L"EquipmentInfo", L"WithEquals", L"", L"a=b"},
      {"commented key is missing", config, L"EquipmentInfo", L"IpAddress", L"none", L"none"},
      {"key outside any section", config, L"", L"orphan", L"none", L"none"},
      {"key of another section", config, L"config", L"UniqueId", L"none", L"none"},
      {"blanks inside brackets", config, L"config", L"IsSync", L"", L"1"},
      {"no width cut, UTF-8", config, L"config", L"user_name", L"", L"张三_averyveryverylongaccount"},
      {"repeated section searched", config, L"config", L"later", L"", L"second section of the same name"},
      {"missing section", config, L"Service", L"service_host", L"127.0.0.1", L"127.0.0.1"},
      {"default loses trailing blanks", config, L"Service", L"x", L"abc  ", L"abc"},
      {"missing file", std::nullopt, L"config", L"user_name", L"d", L"d"},
      {"CRLF file", std::string("[a]\r\nk=v\r\n"), L"A", L"K", L"", L"v"},
      {"UTF-8 BOM", std::string("\xEF\xBB\xBF[a]\nk=v\n"), L"a", L"k", L"", L"v"},
      {"UTF-16LE file", std::string("\xFF\xFE[\0a\0]\0\r\0\n\0k\0=\0\x2D\x4E\r\0\n\0", 22), L"a",
       L"k", L"", L"中"},
      {"no final line break", std::string("[a]\nk=v"), L"a", L"k", L"", L"v"},
  };
  // Each case gets its own folder, so a case without a file never sees one left by an earlier
  // case.
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    auto file = folder.path() / "config.ini";
    if (c.file) WriteBytes(file, *c.file);
    // In the UTF-16LE case the explicit length of 22 keeps the zero bytes a C string would stop
    // at.
    EXPECT_EQ(GetPrivateProfileString(c.section, c.key, c.def, file), c.expected);
  }
}

// A section's keys are the ones GetPrivateProfileString would find there:
// from every section of that name, and never a comment's.
TEST(IniFile, ListsTheKeysOfASection) {
  // Lists the keys the string lookup would reach: those from every section of that name in any
  // case, in file order, skipping comments and lines without "=", and with blanks trimmed but the
  // key's case kept.
  TempFolder folder;
  const auto file = folder.path() / "list.ini";
  EXPECT_TRUE(platform::GetPrivateProfileKeys(L"newFilesList", file).empty()) << "no file";
  WriteBytes(file,
             "orphan=1\n[newFilesList]\nnFile1=a\n;nFile2=commented\n  NFILE3 = c\nnot an entry\n"
             "[updateFilesList]\nuFile1=b\n[ newfileslist ]\nnFile7=end\n");
  // "NFILE3" keeps its upper case and loses its blanks; "nFile7" comes from the later "[
  // newfileslist ]" section.
  EXPECT_EQ(platform::GetPrivateProfileKeys(L"NewFilesList", file),
            (std::vector<std::wstring>{L"nFile1", L"NFILE3", L"nFile7"}));
  EXPECT_TRUE(platform::GetPrivateProfileKeys(L"deleteFilesList", file).empty()) << "no section";
}

TEST(IniFile, ReadsIntegers) {
  struct IntCase {
    const char* value;  // nullptr: key missing
    int expected;
  };
  // A missing or empty value gives the default, 7. Leading digits are read up to the first other
  // character, so "12abc" gives 12, while "abc" gives 0 rather than the default. Values out of
  // range clamp to the int limits, and surrounding blanks are skipped.
  const IntCase cases[] = {
      {nullptr, 7}, {"", 7}, {"42", 42}, {"-5", -5}, {"+3", 3}, {"12abc", 12}, {"abc", 0},
      {"99999999999", 2147483647}, {"-99999999999", -2147483647 - 1}, {" 8 ", 8},
  };
  for (const IntCase& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(missing)");
    TempFolder folder;
    auto file = folder.path() / "a.ini";
    // The missing case still writes the section, so the default comes from a missing key, not a
    // missing file.
    WriteBytes(file, c.value ? std::string("[s]\nk=") + c.value + "\n" : "[s]\n");
    EXPECT_EQ(GetPrivateProfileInt(L"s", L"k", 7, file), c.expected);
  }
}

// before is the file's starting bytes, or none written; after is the exact bytes expected once the
// one write is done.
struct WriteCase {
  const char* name;
  std::optional<std::string> before;
  std::wstring section;
  std::wstring key;
  std::wstring value;
  std::string after;
};

TEST(IniFile, WritesKeepEverythingElse) {
  // A new key goes after the section's last entry, ahead of blank lines and the comment that come
  // before the next section. With two sections of one name, a new key goes into the first, while
  // an existing key is updated where it stands. A commented ";x" is not a match.
  const WriteCase cases[] = {
      {"creates the file", std::nullopt, L"config", L"IsSync", L"0", "[config]\nIsSync=0\n"},
      {"replaces a value, keeps key spelling and neighbours",
       std::string("; c\n[Config]\nUSER_NAME=old\nother=1\n"), L"config", L"user_name", L"new",
       "; c\n[Config]\nUSER_NAME=new\nother=1\n"},
      {"adds a key after the section's last entry",
       std::string("[a]\nx=1\n\n; about b\n[b]\ny=2\n"), L"A", L"z", L"3",
       "[a]\nx=1\nz=3\n\n; about b\n[b]\ny=2\n"},
      {"adds to the first of two sections of one name", std::string("[a]\nx=1\n[b]\n[A]\ny=2\n"), L"a", L"z",
       L"3", "[a]\nx=1\nz=3\n[b]\n[A]\ny=2\n"},
      {"finds a key in the second section of one name", std::string("[a]\nx=1\n[A]\ny=2\n"), L"a", L"y", L"3",
       "[a]\nx=1\n[A]\ny=3\n"},
      {"adds a key to an empty section", std::string("[a]\n[b]\n"), L"a", L"k", L"v", "[a]\nk=v\n[b]\n"},
      {"appends a section", std::string("[a]\nx=1\n"), L"b", L"k", L"v", "[a]\nx=1\n[b]\nk=v\n"},
      {"appends after a last line without ending", std::string("[a]\nx=1"), L"b", L"k", L"v",
       "[a]\nx=1\n[b]\nk=v\n"},
      {"keeps CRLF", std::string("[a]\r\nx=1\r\n"), L"a", L"x", L"2", "[a]\r\nx=2\r\n"},
      {"keeps a BOM", std::string("\xEF\xBB\xBF[a]\nx=1\n"), L"a", L"y", L"2",
       "\xEF\xBB\xBF[a]\nx=1\ny=2\n"},
      {"keeps bytes that are not UTF-8", std::string("[a]\nraw=\xFF\xFE\n"), L"a", L"x", L"1",
       "[a]\nraw=\xFF\xFE\nx=1\n"},
      {"commented key stays, real key added", std::string("[a]\n;x=old\n"), L"a", L"x", L"new",
       "[a]\nx=new\n;x=old\n"},
      {"writes UTF-8", std::nullopt, L"config", L"user_name", L"张三", "[config]\nuser_name=张三\n"},
      {"UTF-16LE stays UTF-16LE", std::string("\xFF\xFE[\0a\0]\0\n\0", 10), L"a", L"k", L"v",
       std::string("\xFF\xFE[\0a\0]\0\n\0k\0=\0v\0\n\0", 18)},
  };
  for (const WriteCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    auto file = folder.path() / "config.ini";
    if (c.before) WriteBytes(file, *c.before);
    // Every case here must succeed; a failed write would stop the case before the byte comparison.
    ASSERT_TRUE(WritePrivateProfileString(c.section, c.key, c.value, file));
    EXPECT_EQ(ReadBytes(file), c.after);
    // Reading back with "?" as the default shows the written key is found, not that the default
    // was returned.
    EXPECT_EQ(GetPrivateProfileString(c.section, c.key, L"?", file), c.value);
  }
}

// Each input would put a line break, a NUL, an "=", a "]" or a comment marker where the parser
// would read a new entry or section, or leaves the key or section empty.
TEST(IniFile, RefusesNamesAndValuesThatWouldForgeEntries) {
  const struct {
    const char* name;
    std::wstring section, key, value;
  } cases[] = {
      {"line break in value", L"config", L"user_name", L"x\n[EquipmentInfo]\nUniqueId=forged"},
      {"carriage return in value", L"config", L"user_name", L"x\rUniqueId=1"},
      {"NUL in value", L"config", L"user_name", std::wstring(L"a\0b", 3)},
      {"equals in key", L"config", L"a=b", L"v"},
      {"bracket in section", L"con]fig", L"k", L"v"},
      {"line break in section", L"a\n", L"k", L"v"},
      {"empty key", L"config", L"", L"v"},
      {"empty section", L"", L"k", L"v"},
      {"comment-like key", L"config", L";k", L"v"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    auto file = folder.path() / "config.ini";
    WriteBytes(file, "[config]\nuser_name=old\n");
    EXPECT_FALSE(WritePrivateProfileString(c.section, c.key, c.value, file));
    // A refusal must leave the file byte for byte as it was, with no partial write.
    EXPECT_EQ(ReadBytes(file), "[config]\nuser_name=old\n");
  }
}

// Sets the process's umask for one test and puts the old one back.
class ScopedUmask {
 public:
  // umask returns the previous mask, which is kept and put back on destruction. The mask applies
  // to the whole process, so only the write in its scope should run under it.
  explicit ScopedUmask(mode_t mask) : old_(umask(mask)) {}
  ~ScopedUmask() { umask(old_); }

 private:
  mode_t old_;
};

mode_t ModeOf(const std::filesystem::path& file) {
  struct stat info {};
  // Keeps the permission and set-id bits; a failed stat gives 0, which no case expects, so a
  // missing file fails the check.
  return stat(file.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// config.ini can hold keys: a new file honours the umask as any other
// program's would, and one in the application-data folder is the user's
// alone whatever the umask allows.
TEST(IniFile, NewFilesHonourTheUmaskAndAreOwnerOnlyInTheDataFolder) {
  // Outside the data folder a new file gets 0666 without the masked bits, for example 022 gives
  // 0644; in the data folder it is always 0600, even under umask 000.
  const struct {
    const char* name;
    mode_t mask;
    bool in_data_folder;
    mode_t expected;
  } cases[] = {
      {"umask 077", 077, false, 0600},
      {"umask 022", 022, false, 0644},
      {"umask 002", 002, false, 0664},
      {"data folder under umask 022", 022, true, 0600},
      {"data folder under umask 000", 000, true, 0600},
      {"data folder under umask 077", 077, true, 0600},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder data;
    TempFolder elsewhere;
    // Pointing XDG_DATA_HOME at a temporary folder makes that folder the application-data folder
    // for this case only.
    ScopedEnv xdg("XDG_DATA_HOME", data.path().c_str());
    std::filesystem::path folder = c.in_data_folder ? data.path() / "LumoraZel" : elsewhere.path();
    std::filesystem::create_directories(folder);
    std::filesystem::path file = folder / "config.ini";
    {
      // The mask is narrowed to the write alone, so the test's own folders are made under the
      // usual mask.
      ScopedUmask mask(c.mask);
      ASSERT_TRUE(WritePrivateProfileString(L"a", L"k", L"v", file));
    }
    EXPECT_EQ(ModeOf(file), c.expected);
  }
}

// A rewrite replaces the file by a new one: it must carry the old file's
// mode, neither the umask's nor the data folder's.
TEST(IniFile, RewritesKeepTheModeAndLeaveNoTemporaryFiles) {
  // Each file is made, given the case's mode with chmod, then rewritten under a different umask,
  // in or out of the data folder; the rewritten file must keep that mode, including read-only
  // 0400.
  const struct {
    const char* name;
    mode_t mode;
    mode_t mask;
    bool in_data_folder;
  } cases[] = {
      {"0600 under umask 022", 0600, 022, false},
      {"0640 under umask 077", 0640, 077, false},
      {"0644 under umask 077", 0644, 077, false},
      {"0644 in the data folder", 0644, 022, true},
      {"0400 in the data folder", 0400, 022, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder data;
    TempFolder elsewhere;
    ScopedEnv xdg("XDG_DATA_HOME", data.path().c_str());
    const std::filesystem::path& folder = c.in_data_folder ? data.path() : elsewhere.path();
    auto file = folder / "config.ini";
    WriteBytes(file, "[a]\n");
    ASSERT_EQ(chmod(file.c_str(), c.mode), 0);
    {
      ScopedUmask mask(c.mask);
      ASSERT_TRUE(WritePrivateProfileString(L"a", L"k", L"v", file));
    }
    EXPECT_EQ(ReadBytes(file), "[a]\nk=v\n");
    EXPECT_EQ(ModeOf(file), c.mode);
    // Only config.ini may be left in the folder: a second entry would be a temporary file that
    // survived the rewrite.
    int entries = 0;
    for (auto& entry : std::filesystem::directory_iterator(folder)) {
      (void)entry;
      ++entries;
    }
    EXPECT_EQ(entries, 1);
  }
}

// A missing parent folder makes the write fail instead of creating the folder.
TEST(IniFile, WriteFailsWithoutItsFolder) {
  TempFolder folder;
  EXPECT_FALSE(WritePrivateProfileString(L"a", L"k", L"v", folder.path() / "missing" / "x.ini"));
}

// The write must change the file the link points to and leave the link a link, not replace it with
// a regular file.
TEST(IniFile, WriteThroughALinkKeepsTheLink) {
  TempFolder folder;
  auto real = folder.path() / "real.ini";
  auto link = folder.path() / "link.ini";
  WriteBytes(real, "[a]\n");
  std::filesystem::create_symlink(real, link);
  ASSERT_TRUE(WritePrivateProfileString(L"a", L"k", L"v", link));
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(ReadBytes(real), "[a]\nk=v\n");
}

// Four threads each write 25 distinct keys to one section of one file. All 100 must be readable
// afterwards, so no writer's rewrite may drop a key another writer added in between.
TEST(IniFile, ConcurrentWritersLoseNoKey) {
  TempFolder folder;
  auto file = folder.path() / "config.ini";
  std::vector<std::thread> writers;
  for (int t = 0; t < 4; ++t) {
    writers.emplace_back([&, t] {
      for (int i = 0; i < 25; ++i) {
        WritePrivateProfileString(L"s", L"k" + std::to_wstring(t) + L"_" + std::to_wstring(i), L"v", file);
      }
    });
  }
  for (auto& w : writers) w.join();
  for (int t = 0; t < 4; ++t) {
    for (int i = 0; i < 25; ++i) {
      EXPECT_EQ(GetPrivateProfileString(L"s", L"k" + std::to_wstring(t) + L"_" + std::to_wstring(i), L"", file),
                L"v");
    }
  }
}

}  // namespace
