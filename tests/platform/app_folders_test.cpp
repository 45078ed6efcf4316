#include "platform/app_folders.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <optional>
#include <string>

#include "platform/temp_folder_test_util.h"

namespace {

namespace fs = std::filesystem;
using platform_test::TempFolder;

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = getenv(name)) old_ = old;
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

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
    ScopedEnv xdg("XDG_DATA_HOME", c.xdg);
    ScopedEnv home("HOME", c.home);
    EXPECT_EQ(platform::GetRoamingAppDataFolder(), fs::path(c.expected));
  }
}

TEST(AppFolders, ExecutableFolderHoldsThisProgram) {
  fs::path folder = platform::GetExecutableFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_TRUE(fs::exists(folder / "platform_tests"));
}

TEST(AppFolders, CreatesNestedPrivateFolders) {
  TempFolder temp;
  fs::path deep = temp.path() / "LumoraZel" / "All Users" / "UpData";
  ASSERT_TRUE(platform::CreateFolderPrivate(deep));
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
  EXPECT_FALSE(platform::CreateFolderPrivate(temp.path() / "file" / "sub"));
  EXPECT_FALSE(platform::CreateFolderPrivate(temp.path() / "file"));
  EXPECT_FALSE(platform::CreateFolderPrivate(""));
}

}  // namespace
