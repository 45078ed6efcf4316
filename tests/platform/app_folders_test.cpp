/*
 * Checks the platform folder helpers against real temporary folders and environment variables. It
 * covers where the roaming data folder comes from, which paths count as inside the data folder
 * once links and .. are resolved, and how the download folder is picked. It also checks that the
 * executable's folder holds this test program, and that private folder creation sets mode 0700 on
 * each level and fails where it cannot make a folder.
 */
#include "platform/app_folders.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include "platform/download_folder_test_util.h"
#include "platform/temp_folder_test_util.h"

namespace {

namespace fs = std::filesystem;
using platform_test::ScopedDownloadFolder;
using platform_test::ScopedEnv;
using platform_test::TempFolder;

TEST(AppFolders, RoamingFolderFollowsXdgDataHome) {
  const struct {
    const char* name;
    const char* xdg;
    const char* home;
    const char* expected;
  } cases[] = {
      {"absolute XDG_DATA_HOME", "/tmp/xdg", "/home/u", "/tmp/xdg"},
      {"unset falls back to HOME", nullptr, "/home/u", "/home/u/.local/share"},
      {"relative value is ignored", "rel/dir", "/home/u", "/home/u/.local/share"},
      {"empty value is ignored", "", "/home/u", "/home/u/.local/share"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // HOME is set in every case so the fallback result is fixed; a null value stands for an unset
    // variable.
    ScopedEnv xdg("XDG_DATA_HOME", c.xdg);
    ScopedEnv home("HOME", c.home);
    EXPECT_EQ(platform::GetRoamingAppDataFolder(), fs::path(c.expected));
  }
}

TEST(AppFolders, TellsWhatLiesInsideTheDataFolder) {
  TempFolder temp;
  fs::path data = temp.path() / "data";
  fs::create_directories(data / "LumoraZel");
  fs::create_directories(temp.path() / "elsewhere");
  // link-in leads from outside into the data folder and link-out from inside to elsewhere, so the
  // results depend on where a path really ends up, not on how it is spelled.
  fs::create_symlink(data / "LumoraZel", temp.path() / "link-in");
  fs::create_symlink(temp.path() / "elsewhere", data / "link-out");
  // The data2 case shows the check works per path component, not as a string prefix; the folder
  // itself does not count as inside.
  const struct {
    const char* name;
    fs::path path;
    bool inside;
  } cases[] = {
      {"a file in a subfolder", data / "LumoraZel" / "config.ini", true},
      {"a file not yet made in a folder not yet made", data / "new" / "x.ini", true},
      {"the folder itself", data, false},
      {"a sibling whose name starts the same", temp.path() / "data2" / "x.ini", false},
      {"climbing out with ..", data / "LumoraZel" / ".." / ".." / "x.ini", false},
      {"through a link into it", temp.path() / "link-in" / "x.ini", true},
      {"through a link out of it", data / "link-out" / "x.ini", false},
      {"elsewhere", temp.path() / "elsewhere" / "x.ini", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedEnv xdg("XDG_DATA_HOME", data.c_str());
    EXPECT_EQ(platform::IsInAppDataFolder(c.path), c.inside);
    // The same answers are expected with a trailing slash on XDG_DATA_HOME.
    ScopedEnv xdg_with_slash("XDG_DATA_HOME", (data.string() + "/").c_str());
    EXPECT_EQ(platform::IsInAppDataFolder(c.path), c.inside);
  }
}

// Save choosers start where the agent's downloads go: the folder the
// desktop's user folders name, or home when that is not a folder.
TEST(AppFolders, DownloadFolderIsTheNamedOneOrElseHome) {
  TempFolder temp;
  const fs::path home = temp.path() / "home";
  // The named folder has a non-ASCII name, and "$HOME" in a named value is expanded to the HOME
  // set here.
  fs::create_directories(home / "下载");
  fs::create_directories(temp.path() / "elsewhere");
  platform_test::WriteBytes(home / "a file", "x");
  ScopedEnv home_env("HOME", home.c_str());
  const struct {
    const char* name;
    std::string named;
    fs::path expected;
  } cases[] = {
      {"under home", "$HOME/下载", home / "下载"},
      {"an absolute path", (temp.path() / "elsewhere").string(), temp.path() / "elsewhere"},
      {"a folder that is not there", "$HOME/Downloads", home},
      {"a file", (home / "a file").string(), home},
  };
  // A named path that does not exist, or that is a file, gives home instead.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedDownloadFolder download(c.named);
    EXPECT_EQ(platform::GetDownloadFolder(), c.expected);
  }
}

TEST(AppFolders, ExecutableFolderHoldsThisProgram) {
  fs::path folder = platform::GetExecutableFolder();
  ASSERT_FALSE(folder.empty());
  // Expects the test binary, named platform_tests, in the returned folder.
  EXPECT_TRUE(fs::exists(folder / "platform_tests"));
}

TEST(AppFolders, CreatesNestedPrivateFolders) {
  TempFolder temp;
  fs::path deep = temp.path() / "LumoraZel" / "All Users" / "UpData";
  ASSERT_TRUE(platform::CreateFolderPrivate(deep));
  // Every level made, not just the last, must have mode 0700 once the nine permission bits are
  // masked.
  for (fs::path p : {temp.path() / "LumoraZel", temp.path() / "LumoraZel" / "All Users", deep}) {
    SCOPED_TRACE(p.string());
    struct stat info {};
    ASSERT_EQ(stat(p.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
  }
  // A second start finds them and goes on.
  EXPECT_TRUE(platform::CreateFolderPrivate(deep));
}

TEST(AppFolders, FailsWhereAFileIsInTheWay) {
  TempFolder temp;
  platform_test::WriteBytes(temp.path() / "file", "x");
  // Creation fails below a file, on a path that is itself a file, and on an empty path.
  EXPECT_FALSE(platform::CreateFolderPrivate(temp.path() / "file" / "sub"));
  EXPECT_FALSE(platform::CreateFolderPrivate(temp.path() / "file"));
  EXPECT_FALSE(platform::CreateFolderPrivate(""));
}

}  // namespace
