#include "orvanta_app.h"

#include <chrono>
#include <cstdlib>
#include <memory>

#include "chat_content/bubble_media_road.h"
#include "connection/login_form.h"
#include "connection/login_roads.h"
#include "core/app_context.h"
#include "core/config_ini.h"
#include "core/path_util.h"
#include "core/service_settings.h"
#include "core/time_util.h"
#include "framework/base/logger.h"
#include "framework/base/main_thread.h"
#include "framework/base/thread_manager.h"
#include "framework/base/trace.h"
#include "framework/ui/global_manager.h"
#include "framework/ui/language_table.h"
#include "framework/ui/render.h"
#include "framework/ui/window.h"
#include "framework/ui/window_host.h"
#include "host_setup.h"
#include "main_window/main_wnd.h"
#include "platform/media_command_sender.h"
#include "main_window/serial_worker.h"
#include "platform/download.h"
#include "platform/session_end.h"
#include "platform/single_instance.h"
#include "tools/tools_road.h"

namespace orvanta {

namespace {

constexpr DWORD kLoginWindowStyle = 0xCE0000;  // overlapped window without the maximise box
constexpr const char* kLogSource = "orvanta";
constexpr const wchar_t* kRunningElsewhereText = L"客服系统已在运行中，请使用已打开的窗口。";
constexpr const wchar_t* kTipCaption = L"提示";

void Report(const RunObserver* observer, const char* step) {
  if (observer && observer->on_shutdown_step) observer->on_shutdown_step(step);
}

// The desktop session is ending: a signed-in agent leaves in order through
// the main window; before that there is nothing to report and the loop ends.
void EndSession() {
  if (ui::MainWnd* main_wnd = AppContext::Instance().mainWnd) {
    ui::PostMessage(main_wnd->GetHWND(), WM_ENDSESSION, 1, 0);
  } else {
    ui::PostQuitMessage(0);
  }
}

// A later start on this data folder was refused and asks for this client:
// its window comes to the front, where the desktop lets it. The main window
// comes back as from its tray icon; before a sign-in, every shown window
// in the order they were made, so that the newest (a box, a prompt) ends in
// front.
void ShowRunningWindow() {
  QLOG_APP(kLogSource, L"another start on this data folder was refused: this client's window comes to the front");
  if (ui::MainWnd* main_wnd = AppContext::Instance().mainWnd) {
    main_wnd->OnTrayLeftClick();
    return;
  }
  for (ui::Window* window : ui::GetAllWindows()) {
    if (window->IsWindowVisible()) window->ActiveWindow();
  }
}

// This start found another client running on the data folder: that one is
// asked to show its window and the person is told why no second one opens.
void RefuseSecondStart(const platform::SingleInstance& single_instance) {
  QLOG_APP(kLogSource, L"the client runs already on {0} (process {1}): this start ends")
      << GetDataRootDir().string() << single_instance.holder();
  single_instance.AskHolderToShow();
  MessageBoxW(nullptr, kRunningElsewhereText, kTipCaption, MB_OK | MB_ICONINFORMATION);
}

}  // namespace

int RunClient(const RunObserver* observer) {
  // The TLS library's global set-up is not safe beside threads already
  // using it: the sign-in window makes it on this thread after its first
  // picture, before its first worker (the version check) starts; no thread
  // before that uses it. The transfer library's follows at the sign-in,
  // before the first transfer.
  // Windows made before the loop runs post to the UI thread already.
  nbase::ThreadManager::RegisterThread(nbase::kThreadUI);

  auto* app_info = new AppInfo;
  AppContext::Instance().appInfo = app_info;
  CreateDataFolders();
  // Taken first thing, held until the run ends; a second start learns here
  // that this one runs, and ends once it has told the person so.
  platform::SingleInstance single_instance(GetDataRootDir(), [] { ShowRunningWindow(); });
  auto end_early = [app_info](int status) {
    AppContext::Instance().appInfo = nullptr;
    delete app_info;
    return status;
  };

  // Where the service is must be known before anything talks to it.
  ui::ServiceSettings::Instance().Load(GetConfigIniPath());
  if (!ui::ServiceSettings::Instance().trace_file.empty()) {
    nbase::TraceSink::Instance().SetFile(ui::ServiceSettings::Instance().trace_file);
  }
  LoadConfigIni();

  ui::GlobalManager::Startup(GetExeDir() / "resources", L"themes/default", L"lang/zh_CN/gdstrings.ini");
  SetYesterdayText(ui::LanguageTable::GetInstance()->GetStringViaID(L"STRID_SESSION_ITEM_DAY_YESTERDAY"));
  if (!InstallHost()) return end_early(1);
  if (single_instance.state() == platform::SingleInstance::State::kRunningElsewhere) {
    RefuseSecondStart(single_instance);
    return end_early(kStatusRunningElsewhere);
  }
  ui::Render::WarmUpText();

  AppContext::Instance().openMainWnd = [] {
    // Sounds and videos play from the main window on: the media stack loads
    // beside it on the media thread, so that no first sound waits for it.
    platform::MediaCommandSender::Instance().PrepareEngine();
    // Its workers download (the sign-in has set the library up already).
    platform::InitTransferLibraries();
    return ui::MainWnd::OpenForSignedInAgent();
  };
  platform::SessionEndWatch session_end([](int) { EndSession(); });

  auto* login_form = new ui::LoginForm;
  if (login_form->Create(nullptr, L"账号登录", kLoginWindowStyle, 0, true)) {
    login_form->CenterWindow();
    login_form->ShowWindow(true, true);
    if (observer && observer->on_login_shown) observer->on_login_shown(login_form);
  } else {
    delete login_form;
  }

  {
    nbase::MainThread main_thread;
    nbase::MainThread::AddProcessReleaseHook([observer] { Report(observer, "loop_cleanup"); });
    main_thread.RunOnCurrentThreadWithLoop();
  }
  Report(observer, "main_thread");
  // The login database's open is local work a closed window no longer
  // waits for; it must not meet the process's teardown (its cipher's
  // library cleans up at exit).
  ui::WaitLoginRoadIdle(ui::LoginRoad::kStore, std::chrono::seconds(10));
  // Nor may a goods picture or a tools call: downloads are cancelled, and a
  // call the service leaves unanswered ends the process early (main).
  StopToolsRoads(std::chrono::seconds(2));
  AppContext::Instance().openMainWnd = nullptr;
  AppContext::Instance().appInfo = nullptr;
  delete app_info;
  Report(observer, "app_info");
  return 0;
}

int FinishProcess(int status) {
  const bool transfers_ended = platform::EndTransfers(std::chrono::milliseconds(500));
  const bool login_roads_idle = ui::StopLoginRoads(std::chrono::milliseconds(200));
  const bool workers_idle = transfers_ended && login_roads_idle && !ToolsRoadsBusy() &&
                            ui::SerialWorker::Stragglers() == 0 && ui::WaitBubbleRoadsIdle(std::chrono::milliseconds(0));
  if (!workers_idle) std::_Exit(status);
  return status;
}

}  // namespace orvanta
