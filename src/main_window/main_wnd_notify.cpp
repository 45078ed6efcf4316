// Telling the agent about new messages and bringing the window back: the
// tray icon's set-up and removal, its left click, and the new-message
// chime.

#include <memory>
#include <string>

#include "core/path_util.h"
#include "framework/base/framework_thread.h"
#include "framework/base/logger.h"
#include "framework/base/thread_manager.h"
#include "framework/ui/language_table.h"
#include "main_window/main_wnd.h"
#include "main_window/main_wnd_notify.h"
#include "platform/media_command_sender.h"

namespace ui {

namespace {

constexpr const char* kLogSource = "main_wnd";
constexpr int kAppIconId = 10001;
constexpr int kFlashFrameId = 10002;
constexpr const wchar_t* kTitleStringId = L"STRID_MIANWINDOW_TITLE";
constexpr const char* kSoundFile = "resources/themes/default/SysFile/Voice/22.mp3";
// Shared with the voice clips of the chat: one device plays at a time.
constexpr const char* kSoundAlias = "voice";

// The sounds' one serial worker. Never destroyed: a sound still opening
// at exit must not meet a destroyed worker. UI thread only.
bool PostToSoundRoad(nbase::StdClosure task) {
  static nbase::FrameworkThread* road = [] {
    auto* worker = new nbase::FrameworkThread("message_sound", nbase::kThreadMessageSound,
                                              nbase::FrameworkThread::ContextKind::kOwn);
    if (!worker->Start() || !worker->WaitUntilStarted(std::chrono::seconds(5))) {
      QLOG_ERR(kLogSource, L"the sound worker did not start");
    }
    return worker;
  }();
  return road->IsRunning() && nbase::ThreadManager::PostTask(nbase::kThreadMessageSound, std::move(task));
}

void PlaySoundFile(const std::filesystem::path& file, platform::MediaNotifyWindow window) {
  platform::MediaCommandSender& sender = platform::MediaCommandSender::Instance();
  // While the chime of an earlier message plays, the alias is open and the
  // open fails: that message's sound is the one playing.
  if (sender.Send("open \"" + file.string() + "\" alias " + kSoundAlias) != platform::kMediaOk) return;
  // The alias closes itself when the chime ends, so the next message
  // plays again.
  sender.SendClosingAtEnd(std::string("play ") + kSoundAlias, window);
}

}  // namespace

void SetUpTrayIcon(ITrayIconDelegate* delegate) {
  TrayIcon* tray = TrayIcon::GetInstance();
  tray->Init(delegate);
  const std::wstring title = LanguageTable::GetInstance()->GetStringViaID(kTitleStringId);
  // One handle for the program's icon, as the normal icon and the first
  // frame: its file is read once.
  IconHandle icon = LoadIconResource(kAppIconId);
  if (icon) tray->SetNormalIcon(icon, title);
  tray->SetFrames({icon, LoadIconResource(kFlashFrameId)});
}

void RemoveTrayIcon() {
  TrayIcon* tray = TrayIcon::GetInstance();
  tray->Destroy();
  tray->ReleaseIcons();
}

void MainWnd::PlayNewMessageSound() {
  const std::filesystem::path file = GetExeDir() / kSoundFile;
  const auto window = reinterpret_cast<platform::MediaNotifyWindow>(GetHWND());
  if (!PostToSoundRoad([file, window] { PlaySoundFile(file, window); })) {
    QLOG_WAR(kLogSource, L"new-message sound not played: no sound worker");
  }
}

void MainWnd::OnTrayLeftClick() {
  TrayIcon::GetInstance()->StopFlash();
  // Hidden by a close.
  if (!IsWindowVisible()) ShowWindow(true, true);
  if (IsIconic()) {
    // The kit's restore gives a minimised window its normal size; one
    // minimised from maximised comes back maximised.
    const bool was_maximised = IsZoomed();
    SendMessage(WM_SYSCOMMAND, SC_RESTORE);
    if (was_maximised) SendMessage(WM_SYSCOMMAND, SC_MAXIMIZE);
  }
  SetForegroundWindow(GetHWND());
}

}  // namespace ui
