// Ending and restoring the agent's presence: the quit command, the end of
// the desktop session, a fresh chat connection after a refused one, and the
// end of a sign-in the service no longer takes.

#include <string>

#include "connection/http_client.h"
#include "connection/websocket_client.h"
#include "connection/window_messages.h"
#include "core/app_context.h"
#include "core/config_ini.h"
#include "core/mobile_code.h"
#include "core/user_date_db.h"
#include "framework/base/thread_manager.h"
#include "framework/ui/window_host.h"
#include "main_window/chat_state_bar.h"
#include "main_window/main_wnd.h"
#include "main_window/main_wnd_notify.h"
#include "main_window/main_wnd_pipeline.h"
#include "platform/ini_file.h"

namespace ui {

namespace {

constexpr const wchar_t* kConfigSection = L"config";
constexpr const wchar_t* kSignInEndedText = L"登录已失效，收不到客户消息，请退出后重新登录。";
constexpr const wchar_t* kTipCaption = L"提示";
constexpr const char* kOfflineStatus = "2";
constexpr int kAgentRole = 0;

}  // namespace

LRESULT MainWnd::ExitApp() {
  if (exited_) return 0;
  exited_ = true;
  // Transfers on the roads end meanwhile, so the roads' end below waits a
  // moment at most. The read road's batch under way is not one of them.
  if (pipeline_) pipeline_->CancelRoads();
  // The batch of read marks whose receipts are on their way is stored if
  // they leave in a moment; no batch is stored after. What is not stored
  // stays unread, and the next sign-in finds it waiting.
  FinishReadReceipts();
  if (chat_client_) {
    chat_client_->Close(std::string());
    // Ends the acknowledgement watches, which write resend marks into the
    // user database closed below.
    chat_client_->Shutdown();
  }
  http_client_->SetUserStatus(kAgentRole, kOfflineStatus);
  WriteWindowSettings();
  RemoveTrayIcon();
  CloseUserDatabase();
  if (IsWindow(GetHWND())) Destroy();
  PostQuitMessage(0);
  return 0;
}

LRESULT MainWnd::OnEndSession() {
  // The desktop session (SIGTERM or SIGHUP here) ends the client too, in
  // order: the exit tells the service once that the agent left.
  return ExitApp();
}

LRESULT MainWnd::Reconnect() {
  if (!chat_client_ || exited_) return 1;
  chat_client_->Close(std::string());
  const UserInfo* user = AppContext::Instance().userInfo;
  const std::string encoded_mobile = EncodeMobile(user ? user->mobile : std::wstring());
  chat_client_->Redial(ChatAddress::FromAppContext().Mobile(encoded_mobile));
  return 1;
}

LRESULT MainWnd::OnSignInEnded() {
  if (signin_ended_ || exited_) return 0;
  signin_ended_ = true;
  StateBar().SetSignInEnded(kSignInEndedText);
  SetLinkPresence(false);
  // The box runs the loop inside until it is answered, and the window may
  // end meanwhile: it comes from a task of its own that holds the handle
  // only, not from inside this window's handler.
  const HWND hwnd = GetHWND();
  nbase::ThreadManager::PostTask(nbase::kThreadUI, [hwnd] {
    if (IsWindow(hwnd)) MessageBoxW(hwnd, kSignInEndedText, kTipCaption, MB_OK | MB_ICONWARNING);
  });
  return 0;
}

void MainWnd::QuitApp() {
  PostMessage(WM_EXIT_APP);
  PostMessage(WM_CLOSE);
}

bool MainWnd::HideToTray() {
  if (TrayIcon::GetInstance()->HasTrayHost()) {
    ShowWindow(false, false);
  } else {
    // No notification area to bring the window back from: the task bar
    // keeps it reachable instead.
    Minimize();
  }
  return true;
}

void MainWnd::WriteWindowSettings() {
  const std::filesystem::path file = GetConfigIniPath();
  const UserInfo* user = AppContext::Instance().userInfo;
  // The password digest is never written to the settings file.
  platform::WritePrivateProfileString(kConfigSection, L"user_name", user ? user->loginName : std::wstring(), file);
  const std::wstring edit_height =
      controls_.editLabel ? std::to_wstring(controls_.editLabel->GetFixedHeight()) : std::wstring();
  platform::WritePrivateProfileString(kConfigSection, L"RechEditSize", edit_height, file);
  const UiRect restored = GetRestoredPos();
  platform::WritePrivateProfileString(
      kConfigSection, L"WndSize", std::to_wstring(restored.GetWidth()) + L"," + std::to_wstring(restored.GetHeight()),
      file);
  platform::WritePrivateProfileString(kConfigSection, L"IsMaxWnd", IsZoomed() ? L"1" : L"0", file);
}

void MainWnd::CloseUserDatabase() {
  AppContext& context = AppContext::Instance();
  if (!context.userDateDB) return;
  WriteUnkeptBeforeClose();
  context.userDateDB->Close();
  context.userDateDB = nullptr;
  // Shares the file with the slot's object; closed as well, never freed.
  UserDateDB::Instance().Close();
}

}  // namespace ui
