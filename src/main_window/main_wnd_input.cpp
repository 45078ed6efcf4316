// The input area's height: the agent drags the bar above the input box
// ("editLabel", a box with a top grip in the skin), and the window's height
// bounds it.

#include <algorithm>

#include "chat_content/con_list.h"
#include "framework/ui/dpi_manager.h"
#include "main_window/main_wnd.h"

namespace ui {

namespace {

constexpr const wchar_t* kInputArea = L"editLabel";
// Room the window keeps for its bars and the chat list when the input area
// is at its highest.
constexpr int kRoomAboveInputArea = 230;

}  // namespace

LRESULT MainWnd::OnInputAreaDrag(UINT msg, WPARAM wparam, LPARAM lparam) {
  // A press on the bar focuses it, and the focus rules of the search boxes
  // then hand the focus on to the input box: the bar's own drag counts too.
  Control* focus = GetFocus();
  auto* bar = dynamic_cast<Box*>(controls_.editLabel);
  const bool dragging = (focus && focus->GetName() == kInputArea) || (bar && bar->IsGripDragging());
  if (!dragging) return WindowImplBase::HandleMessage(msg, wparam, lparam);
  // The kit moves the bar; the chat list then takes the room that is left
  // and shows its latest messages.
  WindowImplBase::HandleMessage(msg, wparam, lparam);
  if (ConList* chat = GetChatList()) {
    UpdateLayout();
    chat->SetScrollPos(CSize(chat->GetScrollPos().cx, chat->GetScrollRange().cy));
  }
  PostMessage(WM_PAINT, 0, 0);
  return 1;
}

LRESULT MainWnd::OnSizing(UINT msg, WPARAM wparam, LPARAM lparam) {
  const auto* proposed = reinterpret_cast<const RECT*>(lparam);
  if (controls_.editLabel && proposed) {
    // The window's rectangle is in screen pixels already; only the room
    // kept above is scaled with the display.
    int highest = proposed->GetHeight() - DpiManager::GetInstance()->ScaleInt(kRoomAboveInputArea);
    controls_.editLabel->SetMaxHeight(std::max(highest, std::max(controls_.editLabel->GetMinHeight(), 0)), false);
  }
  return WindowImplBase::HandleMessage(msg, wparam, lparam);
}

}  // namespace ui
