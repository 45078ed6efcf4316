/*
 * Pop-up menu windows whose items are CMenuElementUI rows made from the skin's MenuElement tags.
 * Init stores the skin names, creates the popup window and then places it with ShowAt, which sizes
 * the root and keeps the menu on the work area. Key presses reach HandleMenuKey through
 * HandleMessage. There, Up and Down move a highlight over the items that can be chosen now,
 * tracked by key_index_, and Return activates the highlighted item. Activating an item runs the
 * row's handlers and then closes the window. Losing focus, deactivation and Esc close it as well.
 */
#include "framework/ui/menu.h"

#include <algorithm>
#include <functional>

#include "framework/ui/box.h"
#include "framework/ui/window_builder.h"
#include "framework/ui/window_host.h"

namespace nim_comp {

CMenuElementUI::CMenuElementUI() {
  SetFixedHeight(28);
  SetCursorType(IDC_ARROW);
}

void CMenuElementUI::Activate() {
  if (!IsEnabled()) return;
  ui::Window* window = GetWindow();
  // The weak flag tells afterwards whether a handler run by the base Activate destroyed this item;
  // if it did, the window is left alone.
  std::weak_ptr<nbase::WeakFlag> self = GetWeakFlag();
  ui::ListContainerElement::Activate();
  // The choice is made: the menu closes after the handlers ran.
  if (!self.expired() && window && !window->IsClosing()) window->Close();
}

void CMenuWnd::Init(const std::wstring& skin_file, ui::CPoint point, const std::wstring& skin_folder) {
  skin_file_ = skin_file;
  skin_folder_ = skin_folder;
  // ShowAt measures GetRoot(), so the window is created first; with no root it falls back to 160
  // by 100.
  Create(parent_, L"", WS_POPUP, WS_EX_TOOLWINDOW | WS_EX_TOPMOST, true, ui::UiRect());
  ShowAt(point);
}

void CMenuWnd::ShowAt(ui::CPoint point) {
  ui::Box* root = GetRoot();
  ui::CSize size(160, 100);
  if (root) {
    size = root->EstimateSize(ui::CSize(600, 800));
    // Each negative dimension from the estimate is replaced by its default on its own, e.g. (-1,
    // 84) gives 160 by 84.
    if (size.cx < 0) size.cx = 160;
    if (size.cy < 0) size.cy = 100;
  }
  ui::UiRect work = ui::GetHostPlatform()->GetWorkArea();
  // E.g. a work area of 1920 by 1080, a size of 200 by 300 and a point at (1800, 900): x =
  // min(1800, 1720) = 1720, and 900 + 300 > 1080, so y = 600 and the menu opens above the point.
  int x = std::min(point.x, work.right - size.cx);
  int y = point.y + size.cy > work.bottom ? point.y - size.cy : point.y;
  // The max calls keep the top-left corner on the work area when the menu is larger than the room
  // left.
  SetPos(ui::UiRect(std::max(work.left, x), std::max(work.top, y), std::max(work.left, x) + size.cx,
                    std::max(work.top, y) + size.cy));
  ShowWindow(true, true);
}

ui::Control* CMenuWnd::CreateControl(const std::wstring& class_name) {
  if (class_name == L"MenuElement") return new CMenuElementUI;
  return nullptr;
}

std::vector<CMenuElementUI*> CMenuWnd::ChoosableItems() {
  std::vector<CMenuElementUI*> items;
  // Depth-first walk in child order. A hidden or disabled box excludes every item under it, and an
  // item's own children are not searched.
  std::function<void(ui::Control*)> walk = [&](ui::Control* c) {
    if (!c->IsVisible() || !c->IsEnabled()) return;
    if (auto* item = dynamic_cast<CMenuElementUI*>(c)) {
      items.push_back(item);
      return;
    }
    if (auto* box = dynamic_cast<ui::Box*>(c)) {
      for (ui::Control* child : box->GetItems()) walk(child);
    }
  };
  if (GetRoot()) walk(GetRoot());
  return items;
}

bool CMenuWnd::HandleMenuKey(UINT vk) {
  // The list is rebuilt on every key, so key_index_ is a position among the items choosable now
  // and can name another item after items appear or vanish.
  std::vector<CMenuElementUI*> items = ChoosableItems();
  if (items.empty()) return false;
  if (vk == VK_UP || vk == VK_DOWN) {
    int n = static_cast<int>(items.size());
    if (key_index_ >= 0 && key_index_ < n) items[static_cast<std::size_t>(key_index_)]->SetState(ui::kControlStateNormal);
    // The first press picks the first item (Down) or the last (Up). Later presses wrap around:
    // adding n-1 steps back, e.g. n = 4, index 0 and Up give (0+3)%4 = 3.
    key_index_ = key_index_ < 0 ? (vk == VK_DOWN ? 0 : n - 1) : (key_index_ + (vk == VK_DOWN ? 1 : n - 1)) % n;
    items[static_cast<std::size_t>(key_index_)]->SetState(ui::kControlStateHot);
    return true;
  }
  if (vk == VK_RETURN && key_index_ >= 0 && key_index_ < static_cast<int>(items.size())) {
    items[static_cast<std::size_t>(key_index_)]->Activate();
    return true;
  }
  return false;
}

LRESULT CMenuWnd::HandleMessage(UINT msg, WPARAM wparam, LPARAM lparam) {
  if (msg == WM_KEYDOWN && HandleMenuKey(static_cast<UINT>(wparam))) return 0;
  // Losing the focus or being deactivated closes the menu, as a click elsewhere does.
  if (msg == WM_KILLFOCUS || (msg == WM_ACTIVATE && LOWORD(wparam) == 0)) {
    Close();
    return 0;
  }
  return WindowImplBase::HandleMessage(msg, wparam, lparam);
}

void CMenuWnd::OnEsc(BOOL& handled) {
  handled = TRUE;
  Close();
}

}  // namespace nim_comp
