#pragma once
// The agent kefu01 signed in on the local service host through the sign-in
// window, as a person would, so that a benchmark drives the real main
// window: data and installation folders of its own under /tmp, the
// repository's skins, the headless host.

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "connection/login_form.h"
#include "connection/login_roads.h"
#include "core/app_context.h"
#include "core/app_info.h"
#include "core/config_ini.h"
#include "core/path_util.h"
#include "core/service_settings.h"
#include "framework/base/logger.h"
#include "framework/ui/global_manager.h"
#include "framework/ui/rich_edit.h"
#include "framework/ui/test_driver.h"
#include "framework/ui/window.h"
#include "main_window/main_wnd.h"
#include "peer/peer_chat_socket.h"
#include "peer/peer_host.h"
#include "platform/app_folders.h"
#include "tools/tools_road.h"

namespace bench_util {

// Starts peer and signs in; the main window once its chat link is open,
// else null. name names the folder under /tmp.
inline ui::MainWnd* SignInDesk(peer::PeerHost& peer, const std::string& name) {
  std::string home = "/tmp/" + name + "_XXXXXX";
  if (!mkdtemp(home.data())) return nullptr;
  setenv("XDG_DATA_HOME", home.c_str(), 1);
  const std::filesystem::path install = std::filesystem::path(home) / "install";
  std::filesystem::create_directories(install);
  ui::TestDriver::EnsureUiThread();
  platform::OverrideExecutableFolder(install);
  CreateDataFolders();
  ui::GlobalManager::Startup(std::filesystem::path(ORV_BENCH_SOURCE_DIR) / "resources", L"themes/default",
                             L"lang/zh_CN/gdstrings.ini");
  nbase::Logger::Instance().SetLogFile(std::filesystem::path(home) / "bench.log");
  static AppInfo app_info;
  app_info.UniqueId = L"0123456789ABCDEF";
  AppContext::Instance().appInfo = &app_info;
  if (!peer.Start(peer::PeerOptions{})) return nullptr;
  peer.ApplyTo(&ui::ServiceSettings::Instance());
  std::filesystem::create_directories(GetConfigIniPath().parent_path());
  AppContext::Instance().openMainWnd = [] { return ui::MainWnd::OpenForSignedInAgent(); };
  auto* login = new ui::LoginForm;
  login->Create(nullptr, L"账号登录", 0xCE0000, 0, true);
  login->ShowWindow(true, true);
  ui::TestDriver driver(login);
  ui::TestDriver::Pump();
  dynamic_cast<ui::RichEdit*>(login->FindControl(L"username"))->SetText(L"kefu01");
  dynamic_cast<ui::RichEdit*>(login->FindControl(L"password"))->SetText(L"123456");
  driver.Click(L"is_agree");
  driver.Click(L"btn_login");
  ui::TestDriver::RunUntil([login] { return !login->IsSigningIn(); }, std::chrono::seconds(10));
  ui::TestDriver::Pump();
  ui::MainWnd* wnd = login->GetMainWnd();
  const bool linked = wnd && ui::TestDriver::RunUntil([&peer] { return peer.chat_socket().OpenConnections() == 1; },
                                                      std::chrono::milliseconds(5000));
  return linked ? wnd : nullptr;
}

// Closes every window, waits for the work they started and stops the
// service host: threads still at work when the process ends would meet its
// statics being destroyed.
inline void CloseDesk(peer::PeerHost& peer) {
  for (ui::Window* window : ui::GetAllWindows()) window->Destroy();
  ui::TestDriver::Pump();
  ui::WaitLoginRoadsIdle(std::chrono::seconds(10));
  ui::TestDriver::RunUntil([] { return !ToolsRoadsBusy(); }, std::chrono::seconds(10));
  peer.Stop();
}

}  // namespace bench_util
