#include "framework/ui/scrollable_box.h"

#include <algorithm>

#include "framework/ui/global_manager.h"
#include "framework/ui/render.h"
#include "framework/ui/window.h"

namespace ui {

ScrollableBox::ScrollableBox(LayoutKind kind) : Box(kind), vbar_(std::make_unique<ScrollBar>()) {
  vbar_->SetOwner(this);
  vbar_->SetScrollsWithParent(false);
  vbar_->SetAttributeList(GlobalManager::GetDefaultAttributes(L"ScrollBar"));
}

ScrollableBox::~ScrollableBox() {
  if (window_) window_->OnControlRemoved(vbar_.get());
}

void ScrollableBox::SetWindow(Window* window, Box* parent, bool init) {
  Box::SetWindow(window, parent, init);
  vbar_->SetWindow(window, this, init);
}

bool ScrollableBox::BarShown() const { return bar_enabled_ && vbar_->IsVisible() && range_y_ > 0; }

UiRect ScrollableBox::ViewRect() const {
  UiRect view = GetPos();
  view.Deflate(params_.padding);
  return view;
}

void ScrollableBox::SetPos(UiRect rect) {
  bool same = rect == GetPos();
  Control::SetPos(rect);
  if (same && !layout_dirty_) {
    return;
  }
  layout_dirty_ = false;
  UiRect pos = GetPos();
  UiRect content = pos;
  content.Offset(0, -scroll_y_);
  // Children are laid out as if the box were as tall as they need; the
  // bar floats over the right edge so the width never depends on the range.
  CSize used = ArrangeChildren(content);
  int view_h = ViewRect().GetHeight();
  range_y_ = std::max(0, used.cy - view_h);
  // Children follow the scroll position: clamping it moves them too.
  if (scroll_y_ > range_y_) scroll_y_ = range_y_;
  int bar_w = vbar_->GetFixedWidth() > 0 ? vbar_->GetFixedWidth() : 6;
  vbar_->SetPos(UiRect(pos.right - bar_w, pos.top, pos.right, pos.bottom));
}

void ScrollableBox::SetScrollPos(CSize pos) {
  int y = std::clamp(pos.cy, 0, range_y_);
  if (y == scroll_y_) return;
  // Children are placed from the scroll position: changing it moves them
  // all at once, whatever the list holds.
  scroll_y_ = y;
  Invalidate();
  SendEvent(kEventScrollChange, 0, scroll_y_);
}

void ScrollableBox::LineUp() { SetScrollPosY(scroll_y_ - vbar_->GetLineSize()); }
void ScrollableBox::LineDown() { SetScrollPosY(scroll_y_ + vbar_->GetLineSize()); }
void ScrollableBox::PageUp() { SetScrollPosY(scroll_y_ - std::max(1, ViewRect().GetHeight())); }
void ScrollableBox::PageDown() { SetScrollPosY(scroll_y_ + std::max(1, ViewRect().GetHeight())); }

void ScrollableBox::EndDown() {
  if (window_) window_->UpdateLayout();
  SetScrollPosY(range_y_);
}

void ScrollableBox::EnsureVisible(Control* control) {
  if (!control) return;
  if (window_) window_->UpdateLayout();
  UiRect view = ViewRect();
  const UiRect& r = control->GetPos();
  if (r.top < view.top) SetScrollPosY(scroll_y_ - (view.top - r.top));
  else if (r.bottom > view.bottom) SetScrollPosY(scroll_y_ + (r.bottom - view.bottom));
}

void ScrollableBox::EnableScrollBar(bool enable) {
  bar_enabled_ = enable;
  Invalidate();
}

Control* ScrollableBox::FindControlAt(CPoint pt) {
  if (!IsVisible() || !GetPos().IsPointIn(pt)) return nullptr;
  if (BarShown() && vbar_->GetPos().IsPointIn(pt)) return vbar_.get();
  return Box::FindControlAt(pt);
}

void ScrollableBox::HandleEvent(EventArgs& args) {
  if (args.Type == kEventMouseWheel) {
    int delta = GET_WHEEL_DELTA_WPARAM(args.wParam);
    int lines = 3 * (delta >= 0 ? 1 : -1) * std::max(1, std::abs(delta) / WHEEL_DELTA);
    int before = scroll_y_;
    SetScrollPosY(scroll_y_ - lines * vbar_->GetLineSize());
    // At an end the wheel goes on to an outer scrolling box.
    if (before == scroll_y_ && parent_) parent_->HandleEvent(args);
    return;
  }
  Box::HandleEvent(args);
}

void ScrollableBox::Paint(Render* render, const UiRect& paint_rect) {
  if (!IsVisible() || !GetPos().Intersects(paint_rect)) return;
  Box::Paint(render, paint_rect);
  if (BarShown()) vbar_->Paint(render, paint_rect);
}

bool ScrollableBox::ApplyAttribute(const std::wstring& name, const std::wstring& value) {
  if (name == L"vscrollbar") {
    EnableScrollBar(value == L"true");
  } else if (name == L"vscrollbarstyle") {
    vbar_->SetAttributeList(value);
  } else if (name == L"scrollbarfloat" || name == L"hscrollbar") {
    // The bar always floats; there is no horizontal bar.
  } else {
    return Box::ApplyAttribute(name, value);
  }
  return true;
}

}  // namespace ui
