/*
 * Checks the path helpers the updater uses to keep its writes inside one folder. SafeRelativePath
 * either turns a listed name into a relative path or refuses it. IsInsideFolder follows links
 * before it compares. The work folder is built from XDG_DATA_HOME. Each test puts back the files
 * or environment it changed.
 */
#include "updater/update_paths.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "framework/base/string_util.h"
#include "updater/zip_test_util.h"

namespace {

namespace fs = std::filesystem;

TEST(UpdatePathsTest, SafeRelativePathRefusesWhatLeavesTheFolder) {
  // Each case pairs a name with the path expected from it. The accepted names show that
  // backslashes become slashes, and that "." and doubled separators drop out.
  struct Case {
    std::wstring name;
    std::string expected;  // empty: refused
  } cases[] = {
      {L"a.dll", "a.dll"},
      {L"bin\\x.dll", "bin/x.dll"},
      {L"./res//a.png", "res/a.png"},
      {L"中文/名.txt", "中文/名.txt"},
      {L"", ""},
      {L".", ""},
      {L"..", ""},
      {L"../x", ""},
      {L"bin/../x.dll", ""},
      {L"bin\\..\\..\\x.dll", ""},
      {L"/etc/passwd", ""},
      {L"\\\\server\\share", ""},
      {L"C:\\Windows\\x.dll", ""},
      {L"c:x", ""},
      {std::wstring(L"a\0b", 3), ""},
  };
  // SCOPED_TRACE names the failing input, because every case shares one EXPECT.
  for (const Case& c : cases) {
    SCOPED_TRACE(nbase::UTF16ToUTF8(c.name));
    EXPECT_EQ(updater::SafeRelativePath(c.name).string(), c.expected);
  }
}

TEST(UpdatePathsTest, InsideFolderFollowsLinks) {
  fs::path root = updater_test::MakeTempFolder("paths");
  fs::create_directories(root / "base/sub");
  fs::create_directories(root / "elsewhere");
  // The link under base leads to a sibling folder, so a path through it lies outside base once
  // links are followed.
  fs::create_directory_symlink(root / "elsewhere", root / "base/link");
  EXPECT_TRUE(updater::IsInsideFolder(root / "base", root / "base/sub/new.txt"));
  EXPECT_FALSE(updater::IsInsideFolder(root / "base", root / "base/link/new.txt"));
  // A sibling whose name starts with the base's name must not count as inside; a plain string
  // prefix test would accept it.
  EXPECT_FALSE(updater::IsInsideFolder(root / "base", root / "base-other/x"));
  // A missing base written with a trailing separator, and the base itself.
  EXPECT_TRUE(updater::IsInsideFolder(root / "missing/", root / "missing"));
  EXPECT_TRUE(updater::IsInsideFolder(root / "missing/", root / "missing/x"));
  EXPECT_FALSE(updater::IsInsideFolder(root / "missing/", root / "missing-other"));
  fs::remove_all(root);
}

TEST(UpdatePathsTest, WorkFolderIsTheClientsApplicationDataFolder) {
  // The variable is saved and restored so the change does not carry into later tests in the same
  // process.
  const char* old = getenv("XDG_DATA_HOME");
  std::string saved = old ? old : "";
  setenv("XDG_DATA_HOME", "/tmp/orv_xdg", 1);
  EXPECT_EQ(updater::GetUpDataFolder(), fs::path("/tmp/orv_xdg/LumoraZel/All Users/UpData"));
  if (old) setenv("XDG_DATA_HOME", saved.c_str(), 1); else unsetenv("XDG_DATA_HOME");
  // A missing separator is added as a backslash. A forward slash already present counts as one,
  // and an empty string stays empty.
  EXPECT_EQ(updater::EnsureTrailingSeparator(L"a"), L"a\\");
  EXPECT_EQ(updater::EnsureTrailingSeparator(L"a/"), L"a/");
  EXPECT_EQ(updater::EnsureTrailingSeparator(L""), L"");
}

}  // namespace
