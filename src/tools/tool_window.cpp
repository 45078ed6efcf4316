/*
 * Gives the tool windows one way to open: create owned, centre, then show modelessly or
 * fake-modal. The helpers also give one thin look for the phrase lists' scroll bar and one notice
 * box. The pop-up menu is built at the pointer from a skin, and only the requested items are
 * revealed and wired to a single callback. RowOf turns any control inside a row into that row.
 */
#include "tools/tool_window.h"

#include "core/msg_box.h"
#include "framework/base/trace.h"
#include "framework/ui/list_container_element.h"
#include "framework/ui/menu.h"
#include "framework/ui/scroll_bar.h"
#include "framework/ui/scrollable_box.h"
#include "framework/ui/window_host.h"
#include "framework/ui/window_impl_base.h"

namespace ui {

namespace {
constexpr const wchar_t* kThumbImage = L"file='SysBtn\\Thumb2.png' corner='0,10,0,10'";
constexpr int kThumbMinLength = 32;
constexpr int kBarWidth = 5;
constexpr const wchar_t* kNoticeTitle = L"提示";
constexpr const wchar_t* kNoticeButton = L"确定";
}  // namespace

bool OpenToolWindow(WindowImplBase* wnd, HWND owner, const std::wstring& title, DWORD style, DWORD ex_style,
                    bool fake_modal) {
  // Centring and showing happen only after Create succeeds.
  if (!wnd->Create(owner, title, style, ex_style, true)) return false;
  wnd->CenterWindow();
  if (fake_modal) {
    wnd->ShowModalFake(owner);
  } else {
    wnd->ShowWindow(true, true);
  }
  return true;
}

void StylePhraseScrollBar(ScrollableBox* list) {
  ScrollBar* bar = list ? list->GetVerticalScrollBar() : nullptr;
  if (!bar) return;
  // All three thumb states get the same image, so the thumb keeps its look on hover and press.
  for (const wchar_t* state : {L"thumbnormalimage", L"thumbhotimage", L"thumbpushedimage"}) {
    bar->SetAttribute(state, kThumbImage);
  }
  // The kit scales both by the display's scale.
  bar->SetFixedWidth(kBarWidth, true, true);
  // The minimum length is passed as attribute text, here "32".
  bar->SetAttribute(L"thumbminlength", std::to_wstring(kThumbMinLength));
}

ListContainerElement* RowOf(Control* control) {
  for (Control* c = control; c; c = c->GetParent()) {
    // The first list element found upward wins, so a row inside a row gives the inner one.
    if (auto* row = dynamic_cast<ListContainerElement*>(c)) return row;
  }
  return nullptr;
}

void ShowItemMenu(HWND owner, const std::wstring& skin_file, std::initializer_list<const wchar_t*> items,
                  const EventCallback& on_item) {
  auto* menu = new nim_comp::CMenuWnd(owner);
  // The pointer is read once, so Init and ShowAt use the same point.
  const CPoint point = GetHostPlatform()->GetCursorPos();
  menu->Init(skin_file, point);
  for (const wchar_t* item : items) {
    if (Control* element = menu->FindControl(item)) {
      // Each named item the skin has is shown and gets on_item; names the skin lacks are passed
      // over.
      element->SetVisible(true);
      element->AttachClick(on_item);
    }
  }
  // Sized again for the items made visible.
  menu->ShowAt(point);
}

void ShowToolNotice(HWND owner, const std::wstring& text) {
  // It tells that something the agent typed was not kept: it stays until
  // the agent has read it.
  nim_comp::MsgBox::Show(owner, nullptr, text, false, kNoticeTitle, false, kNoticeButton, false, L"", false, false);
}

void TraceClick(const Control* control) {
  if (!control) return;
  // Example: a control named save with data id 7 traces "\nname:save   ID:7".
  nbase::Trace(L"\nname:" + control->GetName() + L"   ID:" + control->GetDataID());
}

}  // namespace ui
