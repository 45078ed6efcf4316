// The main window's side of the agent tools: its rules, the to-do list
// and the presence shown on its state button.

#include "framework/base/logger.h"
#include "framework/base/trace.h"
#include "framework/ui/button.h"
#include "main_window/main_wnd.h"
#include "tools/online_state.h"
#include "tools/to_do_list_panel.h"

namespace ui {

namespace {
constexpr const char* kLogSource = "main_wnd_tools";
}  // namespace

void MainWnd::InitAgentTools() {
  auto_reply_store_.Reload();
  todo_panel_ = std::unique_ptr<ToDoListPanel, void (*)(ToDoListPanel*)>(
      new ToDoListPanel(controls_.to_do_list, controls_.to_do_tip, ToWeakCallback([this](EventArgs*) {
                          return OnNewToDo();
                        })),
      [](ToDoListPanel* panel) { delete panel; });
  // The link opens later; until then the skin's 在线 would say too much.
  ShowOnlineState();
}

void MainWnd::SetOnlineState(int code) {
  if (!FindOnlineStateLook(code)) return;
  online_state_ = code;
  ShowOnlineState();
}

void MainWnd::SetLinkPresence(bool link_up) {
  link_up_ = link_up && !signin_ended_;
  ShowOnlineState();
}

void MainWnd::ShowOnlineState() {
  // Without the chat link no customer reaches the agent: whatever was
  // picked, the window does not say otherwise until the link is back.
  const int code = link_up_ ? online_state_ : kOnlineStateOffline;
  Control* button = FindControl(L"btn_on_line");
  if (!button) {
    QLOG_WAR(kLogSource, L"no btn_on_line to show the presence {0}") << code;
    return;
  }
  const OnlineStateLook* look = FindOnlineStateLook(code);
  if (!look) return;
  if (button->GetText() == look->text && button->GetBkImage() == look->image) return;
  button->SetText(look->text);
  button->StopGifPlay();
  button->SetBkImage(look->image);
  if (button->GetFixedWidth() == DUI_LENGTH_AUTO || button->GetFixedHeight() == DUI_LENGTH_AUTO) {
    button->Arrange();
  } else {
    button->Invalidate();
  }
  nbase::Trace(std::wstring(L"设置状态图片属性：") + look->image);
}

}  // namespace ui
