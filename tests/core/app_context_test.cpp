/*
 * Checks process-wide state: AppContext slots start empty, and both AppContext::Instance and
 * GlobalSettings::Instance are shared across threads. It also checks how SetServerHost builds
 * baseUrl from the media port, how the login name is lowered, and where the data folders go and
 * with what permissions. Each test that changes shared settings, the counter or XDG_DATA_HOME puts
 * the old value back so later tests see it unchanged.
 */
#include "core/app_context.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <thread>

#include "core/global_settings.h"
#include "core/path_util.h"
#include "core/service_settings.h"
#include "platform/temp_folder_test_util.h"

namespace {

namespace fs = std::filesystem;
using platform_test::TempFolder;

TEST(AppContext, SlotsStartEmpty) {
  AppContext fresh;
  EXPECT_EQ(fresh.loginForm, nullptr);
  EXPECT_EQ(fresh.mainWnd, nullptr);
  EXPECT_EQ(fresh.websocketClient, nullptr);
  EXPECT_EQ(fresh.appInfo, nullptr);
  EXPECT_EQ(fresh.userInfo, nullptr);
  EXPECT_EQ(fresh.userDateDB, nullptr);
  EXPECT_EQ(fresh.sessionItemCounter, 0);
}

// What one thread puts into the process-wide context, another finds there.
TEST(AppContext, InstanceIsOneObjectForEveryThread) {
  AppContext& context = AppContext::Instance();
  const int saved = context.sessionItemCounter;
  context.sessionItemCounter = 4711;
  int seen = 0;
  // join completes before seen is read, so the other thread's write is visible here.
  std::thread([&] { seen = AppContext::Instance().sessionItemCounter; }).join();
  EXPECT_EQ(seen, 4711);
  context.sessionItemCounter = saved;
}

TEST(AppContext, SetServerHostBuildsTheMediaAddress) {
  ui::ServiceSettings& settings = ui::ServiceSettings::Instance();
  const int saved = settings.media_port;
  // A media_port of 0 leaves the port out of baseUrl, while 8443 adds ":8443" after the host.
  settings.media_port = 0;
  SetServerHost("desk.example.com");
  EXPECT_EQ(serviceHost, "desk.example.com");
  EXPECT_EQ(baseUrl, "https://desk.example.com/lumora");
  settings.media_port = 8443;
  SetServerHost("127.0.0.1");
  EXPECT_EQ(baseUrl, "https://127.0.0.1:8443/lumora");
  settings.media_port = saved;
}

TEST(GlobalSettings, LoginNameLowersOnlyAsciiCapitals) {
  // Only the ASCII capitals A and Z are lowered; the non-ASCII bytes pass through unchanged.
  GlobalSettings::Instance().SetLoginName("Agent_\xC3\x84Z9");
  EXPECT_EQ(GlobalSettings::Instance().loginName, "agent_\xC3\x84z9");
  // The process-wide settings: another thread reads the name just set.
  std::string seen;
  std::thread([&] { seen = GlobalSettings::Instance().loginName; }).join();
  EXPECT_EQ(seen, "agent_\xC3\x84z9");
}

TEST(PathUtil, FoldersUnderTheDataHome) {
  TempFolder temp;
  const char* old = getenv("XDG_DATA_HOME");
  std::string saved = old ? old : "";
  // The third argument 1 overwrites any existing value. The variable is restored at the end, or
  // unset if it was absent before.
  setenv("XDG_DATA_HOME", temp.path().c_str(), 1);

  EXPECT_EQ(GetAllUsersDir(), temp.path() / "LumoraZel" / "All Users");
  // Upper-case MD5 of the UTF-8 user id.
  EXPECT_EQ(GetUserDataPath(L"abc"), temp.path() / "LumoraZel" / "900150983CD24FB0D6963F7D28E17F72");
  UserInfo user;
  user.userId = L"abc";
  // Points at a local UserInfo, so it is reset to nullptr before user goes out of scope.
  AppContext::Instance().userInfo = &user;
  EXPECT_EQ(GetUserDataPath(), GetUserDataPath(L"abc"));
  AppContext::Instance().userInfo = nullptr;

  // A first start creates the folders, a second finds them.
  ASSERT_TRUE(CreateDataFolders());
  ASSERT_TRUE(CreateDataFolders());
  for (fs::path p : {GetDataRootDir(), GetAllUsersDir(), GetAllUsersDir() / "UpData", GetAllUsersDir() / "Log"}) {
    SCOPED_TRACE(p.string());
    struct stat info {};
    ASSERT_EQ(stat(p.c_str(), &info), 0);
    // Compares only the permission bits and ignores the file-type bits in st_mode.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
  }
  EXPECT_TRUE(fs::exists(GetExeDir()));

  if (old) {
    setenv("XDG_DATA_HOME", saved.c_str(), 1);
  } else {
    unsetenv("XDG_DATA_HOME");
  }
}

}  // namespace
