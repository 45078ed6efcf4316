// The client as its program runs it, for the exit tests: the same set-up,
// run and end as main, with kefu01 signed in through the sign-in window.
// Arguments: the installation folder, then a file whose appearance sends
// the main window the quit command (WM_EXIT_APP). The end of the desktop
// session needs nothing: the test sends SIGTERM.

#include <filesystem>
#include <functional>
#include <memory>

#include "connection/login_form.h"
#include "connection/window_messages.h"
#include "framework/base/glib_leak_check.h"
#include "framework/base/thread_manager.h"
#include "framework/ui/rich_edit.h"
#include "framework/ui/test_driver.h"
#include "main_window/main_wnd.h"
#include "orvanta_app.h"
#include "platform/app_folders.h"

namespace {

constexpr std::chrono::milliseconds kLook{20};

// Looks every kLook until the main window is open and the file is there,
// then quits it once.
void QuitWhenAsked(ui::LoginForm* form, const std::filesystem::path& trigger) {
  ui::MainWnd* main_wnd = form->GetMainWnd();
  std::error_code error;
  if (main_wnd && std::filesystem::exists(trigger, error)) {
    main_wnd->PostMessage(ui::WM_EXIT_APP);
    return;
  }
  nbase::ThreadManager::PostDelayedTask(
      nbase::kThreadUI, form->ToWeakCallback([form, trigger] { QuitWhenAsked(form, trigger); }), kLook);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  nbase::LeaveGlibsNameTableOutOfTheLeakCheck();
  platform::OverrideExecutableFolder(argv[1]);
  const std::filesystem::path trigger = argv[2];
  orvanta::RunObserver observer;
  observer.on_login_shown = [trigger](ui::LoginForm* form) {
    ui::TestDriver driver(form);
    dynamic_cast<ui::RichEdit*>(form->FindControl(L"username"))->SetText(L"kefu01");
    dynamic_cast<ui::RichEdit*>(form->FindControl(L"password"))->SetText(L"123456");
    driver.Click(L"is_agree");
    driver.Click(L"btn_login");
    QuitWhenAsked(form, trigger);
  };
  return orvanta::FinishProcess(orvanta::RunClient(&observer));
}
