/*
 * Implements a combo that owns its list box for its whole life. While the list is closed, the list
 * sits in the combo's window with no parent. ShowDropDown creates a pop-up window, moves the list
 * into a fresh vertical box root there, and places the pop-up under the combo. CloseDropDown
 * destroys the pop-up, whose WM_DESTROY detaches the list from its root, then hands the list back
 * to the combo's window. Choosing an item bubbles select up to OnListSelect, which records the
 * choice, raises select on the combo and closes the pop-up.
 */
#include "framework/ui/combo.h"

#include "framework/ui/dpi_manager.h"
#include "framework/ui/list_container_element.h"
#include "framework/ui/window.h"

namespace ui {

namespace {

// The pop-up holding the combo's list while it is dropped down. The list
// stays the combo's: it is handed back before the pop-up's tree goes.
class ComboDropWindow : public Window {
 public:
  explicit ComboDropWindow(ListBox* list) : list_(list) {}
  LRESULT HandleMessage(UINT msg, WPARAM wparam, LPARAM lparam) override {
    if (msg == WM_DESTROY && GetRoot()) {
      GetRoot()->Detach(list_);
    } else if (msg == WM_KILLFOCUS || (msg == WM_ACTIVATE && LOWORD(wparam) == 0) ||
               (msg == WM_KEYDOWN && wparam == VK_ESCAPE)) {
      // Losing focus, deactivation or Escape closes the pop-up, and the message goes no further.
      Close();
      return 0;
    }
    return Window::HandleMessage(msg, wparam, lparam);
  }

 protected:
  // The pop-up deletes itself once its window is gone; the combo keeps only its handle.
  void OnFinalMessage(HWND) override { delete this; }

 private:
  ListBox* list_;
};

}  // namespace

Combo::Combo() : list_(std::make_unique<ListBox>()) {
  SetCursorType(IDC_HAND);
  list_->SetBkColor(L"white");
  list_->SetBorderColor(L"edit_border");
  list_->SetBorderSize(1);
  list_->AttachBubbledEvent(kEventSelect, [this](EventArgs* args) { return OnListSelect(args); });
}

// Closing first makes the pop-up detach the list before list_ is freed with the combo.
Combo::~Combo() { CloseDropDown(); }

void Combo::SetWindow(Window* window, Box* parent, bool init) {
  LabelTemplate<Control>::SetWindow(window, parent, init);
  // While dropped, the list belongs to the pop-up's window and is left there.
  if (!IsDropped()) list_->SetWindow(window, nullptr, init);
}

bool Combo::SelectItem(int index, bool trigger) {
  // Accepts -1, which clears the choice, up to count - 1; with three items, -1 to 2.
  if (index < -1 || index >= static_cast<int>(list_->GetCount())) return false;
  cur_sel_ = index;
  list_->SelectItem(index, false, false);
  Invalidate();
  if (trigger) SendEvent(kEventSelect, static_cast<WPARAM>(index));
  return true;
}

std::wstring Combo::GetText() const {
  Control* item = cur_sel_ >= 0 ? list_->GetItemAt(static_cast<std::size_t>(cur_sel_)) : nullptr;
  return item ? item->GetText() : text_;
}

void Combo::RemoveAll() {
  CloseDropDown();
  list_->RemoveAll();
  cur_sel_ = -1;
  Invalidate();
}

bool Combo::OnListSelect(EventArgs* args) {
  int index = list_->GetItemIndex(args->pSender);
  // Selections made while the list is closed are ignored here.
  if (index < 0 || !IsDropped()) return true;
  // A select handler may destroy the combo, so CloseDropDown runs only if it still exists.
  std::weak_ptr<nbase::WeakFlag> self = GetWeakFlag();
  cur_sel_ = index;
  Invalidate();
  SendEvent(kEventSelect, static_cast<WPARAM>(index));
  if (!self.expired()) CloseDropDown();
  return true;
}

void Combo::ShowDropDown() {
  if (IsDropped() || !GetWindow()) return;
  auto* drop = new ComboDropWindow(list_.get());
  drop->Create(GetWindow()->GetHWND(), L"", WS_POPUP, WS_EX_TOOLWINDOW | WS_EX_TOPMOST, true, UiRect());
  auto* root = new VBox;
  drop->AttachRoot(root);
  // The list leaves the combo's window before joining the pop-up's tree.
  list_->SetWindow(nullptr, nullptr, false);
  root->Add(list_.get());
  UiRect r = GetPos();
  CPoint top_left = GetWindow()->ClientToScreen(CPoint(r.left, r.bottom));
  // drop_height_ is in unscaled units; for example, 150 at 150% scaling gives 225.
  int height = DpiManager::GetInstance()->ScaleInt(drop_height_);
  drop->SetPos(UiRect(top_left.x, top_left.y, top_left.x + r.GetWidth(), top_left.y + height));
  drop->ShowWindow(true, true);
  drop_hwnd_ = drop->GetHWND();
}

void Combo::CloseDropDown() {
  if (!drop_hwnd_) return;
  HWND hwnd = drop_hwnd_;
  // Cleared before Destroy, so messages raised during destruction that reach CloseDropDown find
  // nothing open and return.
  drop_hwnd_ = nullptr;
  if (Window* drop = Window::FromHandle(hwnd)) drop->Destroy();
  list_->SetWindow(GetWindow(), nullptr, false);
}

void Combo::HandleEvent(EventArgs& args) {
  if (IsEnabled() && args.Type == kEventMouseButtonUp && GetPos().IsPointIn(args.ptMouse)) {
    if (IsDropped()) CloseDropDown();
    else ShowDropDown();
  }
  LabelTemplate<Control>::HandleEvent(args);
}

void Combo::PaintText(Render* render) {
  UiRect rc = GetPos();
  rc.Deflate(label_.text_padding);
  // Keeps the text 16 pixels clear of the right edge, where the arrow is drawn.
  rc.right -= 16;
  TextStyle style = label_.Style(IsEnabled() ? kControlStateNormal : kControlStateDisabled);
  render->DrawText(rc, GetText(), style);
  // The drop-down arrow.
  UiRect pos = GetPos();
  // The arrow is a V, 8 pixels wide and 4 high, centred 10 pixels in from the right edge.
  int cx = pos.right - 10, cy = pos.top + pos.GetHeight() / 2;
  render->DrawLine(CPoint(cx - 4, cy - 2), CPoint(cx, cy + 2), 1, style.color);
  render->DrawLine(CPoint(cx, cy + 2), CPoint(cx + 4, cy - 2), 1, style.color);
}

bool Combo::ApplyAttribute(const std::wstring& name, const std::wstring& value) {
  if (name == L"dropboxheight" || name == L"dropheight") {
    // Only the first number of the parsed value is used as the height.
    drop_height_ = ParseRect(value).left;
    return true;
  }
  if (name == L"dropboxattr" || name == L"dropbox") {
    list_->SetAttributeList(value);
    return true;
  }
  return LabelTemplate<Control>::ApplyAttribute(name, value);
}

}  // namespace ui
