// The client's start-up and shutdown, run in-process as main() runs them:
// a first start without data folders or config.ini, the login window, and
// closing it ending the run with status 0 after each shutdown step once;
// the end of the desktop session ending a signed-in client in order.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "connection/login_form.h"
#include "core/app_context.h"
#include "core/config_ini.h"
#include "core/path_util.h"
#include "framework/base/thread_manager.h"
#include "framework/ui/rich_edit.h"
#include "framework/ui/test_driver.h"
#include "framework/ui/window.h"
#include "main_window/main_wnd.h"
#include "orvanta_app.h"
#include "peer/peer_host.h"
#include "platform/app_folders.h"
#include "platform/ini_file.h"

namespace {

namespace fs = std::filesystem;

// The installation layout beside this test program: the repository's skins
// and language strings, and a settings folder without config.ini.
void LayOutInstallation() {
  // config.ini lives in the installation folder: each test process gets its
  // own, since ctest runs them side by side.
  static const fs::path install = [] {
    char templ[] = "/tmp/orv_startup_install_XXXXXX";
    fs::path folder = mkdtemp(templ) ? fs::path(templ) : fs::temp_directory_path() / "orv_startup_install";
    platform::OverrideExecutableFolder(folder);
    return folder;
  }();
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

// Points config.ini's service section at the local service host.
void WriteServiceSettings(const peer::PeerHost& peer) {
  const fs::path ini = GetConfigIniPath();
  const std::pair<const wchar_t*, std::string> values[] = {
      {L"service_host", "127.0.0.1"},
      {L"agreement_host", "127.0.0.1"},
      {L"update_host", "127.0.0.1"},
      {L"rest_port", std::to_string(peer.rest_port())},
      {L"ws_port", std::to_string(peer.ws_port())},
      {L"media_port", std::to_string(peer.media_port())},
      {L"update_port", std::to_string(peer.update_port())},
      {L"ca_file", peer.ca_file().string()},
  };
  for (const auto& [key, value] : values) {
    ASSERT_TRUE(platform::WritePrivateProfileString(L"Service", key, fs::path(value).wstring(), ini));
  }
}

TEST(StartupTest, EndOfTheDesktopSessionEndsASignedInClientInOrder) {
  char templ[] = "/tmp/orv_session_end_test_XXXXXX";
  ASSERT_NE(mkdtemp(templ), nullptr);
  setenv("XDG_DATA_HOME", templ, 1);
  LayOutInstallation();
  peer::PeerHost peer;
  ASSERT_TRUE(peer.Start(peer::PeerOptions{}));
  WriteServiceSettings(peer);

  for (int signal_number : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal_number);
    ui::MainWnd* main_wnd = nullptr;
    ClientRun run;
    orvanta::RunObserver observer;
    observer.on_login_shown = [&main_wnd, signal_number](ui::LoginForm* form) {
      ui::TestDriver driver(form);
      dynamic_cast<ui::RichEdit*>(form->FindControl(L"username"))->SetText(L"kefu01");
      dynamic_cast<ui::RichEdit*>(form->FindControl(L"password"))->SetText(L"123456");
      driver.Click(L"is_agree");
      driver.Click(L"btn_login");
      // The session manager (or the updater) ends the client once its main
      // window runs; the sign-in's answer comes back to the loop first.
      auto end_when_open = std::make_shared<std::function<void()>>();
      std::weak_ptr<std::function<void()>> self = end_when_open;
      *end_when_open = [&main_wnd, form, signal_number, self] {
        main_wnd = form->GetMainWnd();
        if (main_wnd || !form->IsSigningIn()) {
          raise(signal_number);
        } else if (auto again = self.lock()) {
          nbase::ThreadManager::PostDelayedTask(
              nbase::kThreadUI, [again] { (*again)(); }, std::chrono::milliseconds(20));
        }
      };
      nbase::ThreadManager::PostDelayedTask(
          nbase::kThreadUI, [end_when_open] { (*end_when_open)(); }, std::chrono::milliseconds(20));
    };
    observer.on_shutdown_step = [&run](const std::string& step) { run.order.push_back(step); };
    run.status = orvanta::RunClient(&observer);

    EXPECT_EQ(run.status, 0);
    EXPECT_NE(main_wnd, nullptr);
    EXPECT_EQ(AppContext::Instance().mainWnd, nullptr);
    EXPECT_EQ(AppContext::Instance().userDateDB, nullptr);
    EXPECT_EQ(peer.state().AgentByLogin("kefu01")->status, "2");
    EXPECT_EQ(platform::GetPrivateProfileString(L"config", L"user_name", L"", GetConfigIniPath()), L"kefu01");
    EXPECT_EQ(platform::GetPrivateProfileString(L"config", L"WndSize", L"", GetConfigIniPath()), L"1220,830");
    EXPECT_EQ(run.order, (std::vector<std::string>{"loop_cleanup", "main_thread", "app_info"}));
    // The sign-in window stays hidden to the end; the process would end here.
    ui::TestDriver::EnsureUiThread();
    for (ui::Window* w : ui::GetAllWindows()) w->Destroy();
    ui::TestDriver::Pump();
  }
}

}  // namespace
