#include "tools/online_state_wnd.h"

#include <map>

#include "framework/ui/button.h"
#include "framework/ui/tab_box.h"
#include "tools/automatic_reply.h"
#include "tools/online_state.h"
#include "tools/tool_window.h"
#include "tools/tools_host.h"

namespace ui {

OnlineStateWnd* OnlineStateWnd::Open(HWND host) {
  auto* wnd = new OnlineStateWnd(host);
  if (!OpenToolWindow(wnd, host, kTitle, kToolWindowStyle, kToolWindowExStyle, true)) return nullptr;
  return wnd;
}

void OnlineStateWnd::InitWindow() {
  GetRoot()->AttachBubbledEvent(kEventClick, ToWeakCallback([this](EventArgs* a) { return OnStateClick(a); }));
  online_list_tabbox_ = dynamic_cast<TabBox*>(FindControl(L"online_list_tabbox"));
  btn_busy_ = dynamic_cast<Button*>(FindControl(L"btn_busy"));
  btn_away_ = dynamic_cast<Button*>(FindControl(L"btn_away"));
  mask_layer_ = FindControl(L"mask_layer");
  for (Button* button : {btn_busy_, btn_away_}) {
    if (button) button->AttachClick(ToWeakCallback([this](EventArgs* a) { return OpenAutoReply(a); }));
  }
}

LRESULT OnlineStateWnd::HandleMessage(UINT msg, WPARAM wparam, LPARAM lparam) {
  // The automatic-reply window holds the popup disabled while it is open,
  // and its end enables the popup again: the mask goes with it, or it would
  // cover the close box of a popup nothing else can close.
  if (msg == WM_ENABLE && wparam != 0 && mask_layer_) mask_layer_->SetVisible(false);
  return WindowImplBase::HandleMessage(msg, wparam, lparam);
}

void OnlineStateWnd::OnEsc(BOOL& handled) {
  handled = TRUE;
  if (IsWindowEnabled()) Close();
}

bool OnlineStateWnd::OpenAutoReply(EventArgs*) {
  // Lies over the popup while the automatic-reply window is open.
  if (AutomaticReply::Open(GetHWND(), host_) && mask_layer_) mask_layer_->SetVisible(true);
  return true;
}

bool OnlineStateWnd::OnStateClick(EventArgs* args) {
  static const std::map<std::wstring, OnlineState> kStates = {
      {L"btn_online", kOnlineStateOnline},
      {L"btn_busy", kOnlineStateBusy},
      {L"btn_away", kOnlineStateAway},
      {L"btn_offline", kOnlineStateOffline},
  };
  if (!args->pSender) return false;
  auto it = kStates.find(args->pSender->GetName());
  if (it == kStates.end()) return false;
  if (online_list_tabbox_) online_list_tabbox_->SelectItem(it->second);
  if (ToolsHost* host = ToolsHost::FromHandle(host_)) host->SetOnlineState(it->second);
  // The click ends here: nothing else of the popup reacts to it.
  return false;
}

}  // namespace ui
