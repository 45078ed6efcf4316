// The input area's height: the agent drags the bar above the input box
// ("editLabel", a box with a top grip in the skin), and the window's height
// bounds it. The line under the box says what the box's limit cut off.

#include <algorithm>
#include <string>

#include "chat_content/con_list.h"
#include "framework/ui/dpi_manager.h"
#include "framework/ui/label.h"
#include "framework/ui/rich_edit.h"
#include "main_window/main_wnd.h"

namespace ui {

namespace {

constexpr const wchar_t* kInputArea = L"editLabel";
// Room the window keeps for its bars and the chat list when the input area
// is at its highest.
constexpr int kRoomAboveInputArea = 230;
// The line under the input box: its hint, or what the limit cut off.
constexpr const wchar_t* kInputLine = L"enter";
constexpr const wchar_t* kHintColor = L"gray";
constexpr const wchar_t* kCutColor = L"redcolor";

}  // namespace

void MainWnd::BindInputLimitNotice() {
  RichEdit* input = controls_.input_edit;
  if (!input) return;
  if (Control* line = FindControl(kInputLine)) input_hint_ = line->GetText();
  input->AttachEvent(kEventTextLimit, ToWeakCallback([this](EventArgs* args) {
    OnInputCut(static_cast<std::size_t>(args->wParam));
    return true;
  }));
  input->AttachTextChange(ToWeakCallback([this](EventArgs*) {
    OnInputTextChange();
    return true;
  }));
}

void MainWnd::OnInputCut(std::size_t units) {
  if (pasted_cut_ >= 0) {
    pasted_cut_ += static_cast<long long>(units);
    return;
  }
  ShowInputCutNotice(units);
}

void MainWnd::ShowInputCutNotice(std::size_t units) {
  auto* line = dynamic_cast<Label*>(FindControl(kInputLine));
  if (!line || !controls_.input_edit) return;
  line->SetText(L"超出 " + std::to_wstring(controls_.input_edit->GetLimitText()) + L" 字，已截去 " +
                std::to_wstring(units) + L" 字");
  line->SetTextColor(kCutColor);
}

void MainWnd::OnInputTextChange() {
  RichEdit* input = controls_.input_edit;
  auto* line = dynamic_cast<Label*>(FindControl(kInputLine));
  // The notice stays while the box is full: the next cut says what it lost.
  if (!input || !line || input->GetTextLength() >= input->GetLimitText()) return;
  if (line->GetText() == input_hint_) return;
  line->SetText(input_hint_);
  line->SetTextColor(kHintColor);
}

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
