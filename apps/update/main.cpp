// Update: compares the installed version with the service's and, when they
// differ, replaces the installation's files from the update host.

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>

#include "framework/base/logger.h"
#include "framework/base/main_thread.h"
#include "framework/base/trace.h"
#include "framework/host/display_host.h"
#include "framework/ui/global_manager.h"
#include "framework/ui/window.h"
#include "platform/download.h"
#include "updater/up_data_main_wnd.h"
#include "updater/update_journal.h"
#include "updater/update_paths.h"
#include "updater/update_session.h"
#include "updater/update_startup.h"

namespace {

void StartLog(const std::filesystem::path& install) {
  std::filesystem::path folder = install / "resources" / "themes" / "default" / "SysFile" / "Log";
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  nbase::DayLogResult log = nbase::OpenDayLogFile(folder, nbase::LV_APP);
  switch (log.status) {
    case nbase::DayLogFile::kCreated: nbase::Trace(L"文件创建成功。"); break;
    case nbase::DayLogFile::kExisted: nbase::Trace(L"文件已存在，无需创建。"); break;
    case nbase::DayLogFile::kFailed: nbase::Trace(L"错误：无法创建文件。"); break;
  }
  QLOG_APP("update", L"用户更新app: {0}{1}");
}

// The UI loop; the update window opens once it runs and ends it when closed.
class UpdateMainThread : public nbase::MainThread {
 public:
  UpdateMainThread(updater::VersionInfo info, updater::UpdateOptions options)
      : info_(std::move(info)), options_(std::move(options)) {}

 protected:
  void Init() override {
    nbase::MainThread::Init();
    host::InstallDisplayHost();
    std::filesystem::path install = options_.install_folder;
    if (!ui::CUpDataMainWndUI::Open(std::move(info_), std::move(options_))) {
      updater::UpdateProcedure::StartClientUnlessRunning(install);
      ui::PostQuitMessage(0);
    }
  }

 private:
  updater::VersionInfo info_;
  updater::UpdateOptions options_;
};

// The update without a window (ORV_UPDATE_CONSOLE set): the same ticks,
// reported on standard output.
int RunWithoutWindow(const updater::UpdateOptions& options) {
  updater::UpdateSession session(options);
  session.Start();
  for (;;) {
    updater::TickResult tick = session.Tick();
    if (tick.event == updater::TickEvent::kShow || tick.event == updater::TickEvent::kCompleted) {
      std::printf("\r%d%%", tick.shown);
      std::fflush(stdout);
    }
    if (tick.event != updater::TickEvent::kShow && tick.event != updater::TickEvent::kNone) {
      std::printf("\n%s\n", tick.event == updater::TickEvent::kFailed ? "update failed; the old version is kept"
                                                                       : "update done");
      session.Finish(tick.event);
      return 0;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

}  // namespace

int main() {
  // Before any other thread: the transfer and TLS libraries' global set-up
  // is not safe beside threads already using them.
  platform::InitTransferLibraries();
  std::filesystem::path install = updater::GetInstallFolder();
  if (install.empty()) return 0;
  StartLog(install);
  // An update ended half way is taken back before anything reads the
  // installation's files.
  updater::RollBackUnfinishedUpdate(install, updater::GetUpDataFolder());

  updater::UpdateSettings settings;
  settings.Load(updater::ConfigIniPath(install));
  if (!settings.trace_file.empty()) nbase::TraceSink::Instance().SetFile(settings.trace_file);

  updater::VersionInfo info;
  if (!updater::CheckForUpdate(settings, install, &info)) {
    // The client closed before it started us; with nothing to update it
    // must come back.
    updater::UpdateProcedure::StartClientUnlessRunning(install);
    return 0;
  }
  updater::UpdateOptions options = updater::MakeUpdateOptions(settings, install);
  // Tests run the whole program and need not sit through the pauses that
  // let a person see each step.
  if (std::getenv("ORV_UPDATE_NO_PAUSE")) {
    options.pause_after_end = options.pause_after_list = options.pause_after_extract = options.pause_after_lists =
        std::chrono::milliseconds(0);
  }
  // Tests stop the process between two moves of the installation's files,
  // to end it there as a power cut or a kill would.
  if (const char* stop = std::getenv("ORV_UPDATE_STOP_AFTER_MOVES")) {
    int at = std::atoi(stop);
    options.after_move = [at](int moves) {
      if (moves == at) ::raise(SIGSTOP);
    };
  }
  if (std::getenv("ORV_UPDATE_CONSOLE")) return RunWithoutWindow(options);

  ui::GlobalManager::Startup(install / "resources", L"themes/default", L"lang/zh_CN/gdstrings.ini");
  UpdateMainThread loop(std::move(info), std::move(options));
  loop.RunOnCurrentThreadWithLoop();
  return 0;
}
