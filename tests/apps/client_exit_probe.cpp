// The client as its program runs it, for the exit tests: the same set-up,
// run and end as main, with kefu01 signed in through the sign-in window.
// Arguments: the installation folder, then a command file. Once it
// appears, "open <customer>" opens that customer's chat as a click on its
// row does (the file is then removed, for the next command); anything else
// sends the main window the quit command (WM_EXIT_APP). The end of the
// desktop session needs nothing: the test sends SIGTERM.

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "connection/login_form.h"
#include "connection/window_messages.h"
#include "framework/base/glib_leak_check.h"
#include "framework/base/string_util.h"
#include "framework/base/thread_manager.h"
#include "framework/ui/list_box.h"
#include "framework/ui/rich_edit.h"
#include "framework/ui/test_driver.h"
#include "main_window/main_wnd.h"
#include "orvanta_app.h"
#include "platform/app_folders.h"

namespace {

constexpr std::chrono::milliseconds kLook{20};
constexpr const char* kOpenCommand = "open ";

void OpenChat(ui::MainWnd* main_wnd, const std::string& customer) {
  auto* list = dynamic_cast<ui::ListBox*>(main_wnd->FindControl(L"tourist_list_item"));
  ui::EventArgs args;
  args.Type = ui::kEventClick;
  args.pSender = list ? list->FindSubControl(nbase::UTF8ToUTF16(customer)) : nullptr;
  if (args.pSender) main_wnd->OnSessionRowClick(&args);
}

// Looks every kLook until the main window is open and the command file is
// there, then follows it.
void FollowCommands(ui::LoginForm* form, const std::filesystem::path& commands) {
  ui::MainWnd* main_wnd = form->GetMainWnd();
  std::error_code error;
  if (main_wnd && std::filesystem::exists(commands, error)) {
    std::ifstream in(commands);
    std::string command;
    std::getline(in, command);
    if (command.rfind(kOpenCommand, 0) != 0) {
      main_wnd->PostMessage(ui::WM_EXIT_APP);
      return;
    }
    std::filesystem::remove(commands, error);
    OpenChat(main_wnd, command.substr(std::char_traits<char>::length(kOpenCommand)));
  }
  nbase::ThreadManager::PostDelayedTask(
      nbase::kThreadUI, form->ToWeakCallback([form, commands] { FollowCommands(form, commands); }), kLook);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  nbase::LeaveGlibsNameTableOutOfTheLeakCheck();
  platform::OverrideExecutableFolder(argv[1]);
  const std::filesystem::path commands = argv[2];
  orvanta::RunObserver observer;
  observer.on_login_shown = [commands](ui::LoginForm* form) {
    ui::TestDriver driver(form);
    dynamic_cast<ui::RichEdit*>(form->FindControl(L"username"))->SetText(L"kefu01");
    dynamic_cast<ui::RichEdit*>(form->FindControl(L"password"))->SetText(L"123456");
    driver.Click(L"is_agree");
    driver.Click(L"btn_login");
    FollowCommands(form, commands);
  };
  return orvanta::FinishProcess(orvanta::RunClient(&observer));
}
