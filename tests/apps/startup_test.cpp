// The client's start-up and shutdown, run in-process as main() runs them:
// a first start without data folders or config.ini, the login window, and
// closing it ending the run with status 0 after each shutdown step once.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "connection/login_form.h"
#include "core/config_ini.h"
#include "core/path_util.h"
#include "framework/ui/window.h"
#include "orvanta_app.h"

namespace {

namespace fs = std::filesystem;

// The installation layout beside this test program: the repository's skins
// and language strings, and a settings folder without config.ini.
void LayOutInstallation() {
  fs::path source = fs::path(ORV_SOURCE_DIR) / "resources";
  fs::path resources = GetExeDir() / "resources";
  fs::create_directories(resources / "themes" / "default" / "SysFile");
  std::error_code ec;
  fs::remove(resources / "themes" / "default" / "SysFile" / "config.ini", ec);
  if (!fs::exists(resources / "lang")) fs::create_directory_symlink(source / "lang", resources / "lang");
  for (const auto& entry : fs::directory_iterator(source / "themes" / "default")) {
    fs::path target = resources / "themes" / "default" / entry.path().filename();
    if (entry.path().filename() == "SysFile" || fs::exists(target)) continue;
    if (entry.is_directory()) fs::create_directory_symlink(entry.path(), target);
    else fs::create_symlink(entry.path(), target);
  }
}

struct ClientRun {
  int status = -1;
  int login_windows = 0;
  std::map<std::string, int> steps;
  std::vector<std::string> order;
};

ClientRun RunAndCloseLoginWindow() {
  ClientRun run;
  orvanta::RunObserver observer;
  observer.on_login_shown = [&run](ui::LoginForm* form) {
    ++run.login_windows;
    EXPECT_EQ(form->GetWindowText(), L"账号登录");
    EXPECT_TRUE(form->IsWindowVisible());
    // The person closes the window once the loop runs.
    ui::PostMessage(form->GetHWND(), WM_CLOSE, 0, 0);
  };
  observer.on_shutdown_step = [&run](const std::string& step) {
    ++run.steps[step];
    run.order.push_back(step);
  };
  run.status = orvanta::RunClient(&observer);
  return run;
}

TEST(StartupTest, FirstStartCreatesFoldersAndClosingEndsWithStatusZero) {
  char templ[] = "/tmp/orv_startup_test_XXXXXX";
  ASSERT_NE(mkdtemp(templ), nullptr);
  setenv("XDG_DATA_HOME", templ, 1);
  LayOutInstallation();
  ASSERT_FALSE(fs::exists(GetConfigIniPath()));

  for (int start = 1; start <= 2; ++start) {
    SCOPED_TRACE(start == 1 ? "first start" : "second start");
    ClientRun run = RunAndCloseLoginWindow();
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.login_windows, 1);
    EXPECT_EQ(run.order, (std::vector<std::string>{"loop_cleanup", "main_thread", "app_info"}));
    for (const auto& [step, count] : run.steps) EXPECT_EQ(count, 1) << step;
    EXPECT_TRUE(ui::GetAllWindows().empty());

    for (const fs::path& folder : {GetDataRootDir(), GetAllUsersDir(), GetAllUsersDir() / "UpData",
                                   GetAllUsersDir() / "Log"}) {
      SCOPED_TRACE(folder.string());
      struct stat st {};
      ASSERT_EQ(stat(folder.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 0777, 0700u);
    }
    EXPECT_EQ(GetDataRootDir(), fs::path(templ) / "LumoraZel");
    EXPECT_FALSE(fs::exists(GetConfigIniPath())) << "starting writes no settings";
  }
}

}  // namespace
