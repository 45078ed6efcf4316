/*
 * Box owns raw child pointers in items_, attaches them to its window and places them through the
 * box layouts. Every change to the child list calls OnItemsChanged and then Arrange. Changes other
 * than appending also call ForgetPlacement, so the next layout starts over. Boxes with at least
 * kMemoFrom children keep a Memo holding the last placement and each child's vertical span. With
 * it, appended children are placed alone (PlaceAppended), and painting and hit-testing
 * binary-search the spans (ChildrenNear). The top grip turns mouse drags into a new fixed height,
 * and TileBox adds cell size and column settings on top of Box.
 */
#include "framework/ui/box.h"

#include <algorithm>

#include "framework/ui/dpi_manager.h"
#include "framework/ui/render.h"
#include "framework/ui/window.h"

namespace ui {

Box::Box(LayoutKind kind) { params_.kind = kind; }

Box::~Box() {
  // Children go first so none of them outlives the box it points to.
  std::vector<Control*> items;
  // Swapping first leaves items_ empty while the children are destroyed.
  items.swap(items_);
  for (Control* c : items) delete c;
}

std::wstring Box::GetType() const { return L"Box"; }

bool Box::Add(Control* control) { return AddAt(control, items_.size()); }

bool Box::AddAt(Control* control, std::size_t index) {
  // Adding the box to itself is refused along with null and already parented controls.
  if (!control || control->GetParent() || control == this) return false;
  // An index at or past the end appends, which keeps the remembered placement so only the new
  // child is laid out. Inserting earlier shifts later children, so the placement is forgotten.
  if (index >= items_.size()) {
    index = items_.size();
  } else {
    ForgetPlacement();
  }
  items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(index), control);
  control->SetWindow(window_, this, true);
  OnItemsChanged();
  Arrange();
  return true;
}

Control* Box::Detach(Control* control) {
  auto it = std::find(items_.begin(), items_.end(), control);
  if (it == items_.end()) return nullptr;
  items_.erase(it);
  ForgetPlacement();
  // A detached control has no place in this layout any more.
  control->placed_ = false;
  OnItemsChanged();
  // The window is told while the control still points at it; only afterwards is the control cut
  // loose.
  if (window_) window_->OnControlRemoved(control);
  control->SetWindow(nullptr, nullptr, false);
  Arrange();
  Invalidate();
  return control;
}

bool Box::Remove(Control* control) {
  Control* detached = Detach(control);
  if (!detached) return false;
  // Detach has already notified the subclass and the window, so deleting is the last step.
  delete detached;
  return true;
}

bool Box::RemoveAt(std::size_t index) {
  if (index >= items_.size()) return false;
  return Remove(items_[index]);
}

void Box::RemoveAll() {
  std::vector<Control*> items;
  // Swapping first means OnItemsChanged and each OnControlRemoved see the box already empty.
  items.swap(items_);
  ForgetPlacement();
  OnItemsChanged();
  for (Control* c : items) {
    if (window_) window_->OnControlRemoved(c);
    delete c;
  }
  Arrange();
  Invalidate();
}

int Box::GetItemIndex(const Control* control) const {
  auto it = std::find(items_.begin(), items_.end(), control);
  return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

bool Box::SetItemIndex(Control* control, std::size_t index) {
  auto it = std::find(items_.begin(), items_.end(), control);
  // The index is the position after removal. For example, with three children, moving the first to
  // index 2 makes it the last.
  if (it == items_.end() || index >= items_.size()) return false;
  items_.erase(it);
  items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(index), control);
  ForgetPlacement();
  OnItemsChanged();
  Arrange();
  return true;
}

void Box::SetPadding(const UiRect& padding, bool need_dpi_scale) {
  UiRect p = padding;
  if (need_dpi_scale) {
    DpiManager* d = DpiManager::GetInstance();
    p = UiRect(d->ScaleInt(p.left), d->ScaleInt(p.top), d->ScaleInt(p.right), d->ScaleInt(p.bottom));
  }
  params_.padding = p;
  ForgetPlacement();
  Arrange();
}

void Box::SetChildMargin(int margin) {
  // Unlike padding, the margin is always DPI-scaled.
  params_.child_margin = DpiManager::GetInstance()->ScaleInt(margin);
  ForgetPlacement();
  Arrange();
}

void Box::SetWrap(bool wrap) {
  params_.wrap = wrap;
  ForgetPlacement();
  Arrange();
}

void Box::SetWindow(Window* window, Box* parent, bool init) {
  Control::SetWindow(window, parent, init);
  for (Control* c : items_) c->SetWindow(window, this, init);
}

Control* Box::FindControlAt(CPoint pt) {
  if (!IsVisible() || !GetPos().IsPointIn(pt)) return nullptr;
  // The grip lies over the children it covers.
  if (InTopGrip(pt)) return this;
  // Later children paint over earlier ones, so they are asked first.
  auto [first, last] = ChildrenNear(UiRect(pt.x, pt.y, pt.x + 1, pt.y + 1));
  // Counting down with i - 1 keeps the unsigned index from passing first. For the range [0,3) this
  // visits 2, 1, 0.
  for (std::size_t i = last; i > first; --i) {
    if (Control* hit = items_[i - 1]->FindControlAt(pt)) return hit;
  }
  // The point is inside the box but on no child, so the box itself is hit.
  return this;
}

std::pair<std::size_t, std::size_t> Box::ChildrenNear(const UiRect& rect) const {
  constexpr std::size_t kSearchFrom = 32;
  // Any doubt about the spans gives the whole range, as does a box of fewer than 32 children,
  // where a linear scan is cheap.
  if (!memo_ || !memo_->spans_valid || layout_dirty_ || memo_->spans.size() != items_.size() ||
      items_.size() < kSearchFrom) {
    return {0, items_.size()};
  }
  const auto& spans = memo_->spans;
  CPoint origin = ChildOrigin();
  // The spans are stored relative to the child origin, so the rectangle is moved into the same
  // frame.
  int top = rect.top - origin.y, bottom = rect.bottom - origin.y;
  // Spans never decrease because hidden children take a zero-height span at the previous edge. For
  // spans (0,20),(20,40),(40,60) and a rectangle from 25 to 45, first is 1 and last is 3.
  auto first = std::partition_point(spans.begin(), spans.end(), [top](const auto& s) { return s.second <= top; });
  auto last = std::partition_point(first, spans.end(), [bottom](const auto& s) { return s.first < bottom; });
  return {static_cast<std::size_t>(first - spans.begin()), static_cast<std::size_t>(last - spans.begin())};
}

Control* Box::FindSubControl(const std::wstring& name) {
  // The search is depth-first and the box itself is tried first; the first match wins.
  if (GetName() == name) return this;
  for (Control* c : items_) {
    if (Control* found = c->FindSubControl(name)) return found;
  }
  return nullptr;
}

void Box::SetPos(UiRect rect) {
  bool same = rect == GetPos();
  Control::SetPos(rect);
  // Control::SetPos still ran; only the child layout is skipped for an unchanged rectangle and a
  // clean layout.
  if (same && !layout_dirty_) return;
  ArrangeChildren(GetPos());
  layout_dirty_ = false;
}

CSize Box::ArrangeChildren(const UiRect& rect) {
  // When only appended children needed placing, the cached content size stands.
  if (PlaceAppended(rect)) return memo_->placement.last.content;
  ProposedLayout layout = CalculateLayout(params_, items_, rect);
  if (!memo_ && items_.size() >= kMemoFrom) memo_ = std::make_unique<Memo>();
  // Small boxes keep nothing: they lay out whole, and are searched whole.
  std::vector<std::pair<int, int>> none;
  bool no_spans = false;
  auto& spans = memo_ ? memo_->spans : none;
  bool& spans_valid = memo_ ? memo_->spans_valid : no_spans;
  // Spans for the search: only a vertical flow without floating children
  // keeps its children in order from top to bottom.
  spans_valid = memo_ && params_.kind == LayoutKind::kVertical;
  spans.clear();
  int origin_y = ChildOrigin().y;
  if (spans_valid) {
    spans.reserve(items_.size());
    // Leading hidden children get an empty span at the top of the laid-out rectangle.
    int edge = rect.top - origin_y;
    for (std::size_t i = 0; i < items_.size() && spans_valid; ++i) {
      if (items_[i]->IsFloat() && items_[i]->IsVisible()) spans_valid = false;
      const UiRect& r = layout.rects[i];
      if (!items_[i]->IsVisible() || r.IsEmpty()) {
        spans.emplace_back(edge, edge);
      } else {
        // Margins are included so hit-testing and painting treat the gap between children as
        // belonging to them.
        spans.emplace_back(r.top - items_[i]->GetMargin().top - origin_y,
                           r.bottom + items_[i]->GetMargin().bottom - origin_y);
        edge = spans.back().second;
      }
    }
  }
  for (std::size_t i = 0; i < items_.size(); ++i) {
    // Hidden children count as placed too; they are only skipped for positioning.
    items_[i]->placed_ = true;
    if (!items_[i]->IsVisible()) continue;
    const UiRect& target = layout.rects[i];
    UiRect current = items_[i]->GetPos();
    // Same size elsewhere: move the subtree instead of measuring it again.
    if (current.GetWidth() == target.GetWidth() && current.GetHeight() == target.GetHeight() &&
        current != target && !current.IsEmpty() && items_[i]->IsBox() && !items_[i]->IsLayoutDirty()) {
      // Only boxes with clean layouts take this path; other controls always get SetPos.
      items_[i]->OffsetPos(target.left - current.left, target.top - current.top);
      if (window_) window_->Invalidate(target);
    } else {
      items_[i]->SetPos(target);
    }
  }
  // Small boxes keep no placement, so they return here.
  if (!memo_) return layout.content;
  Placement& placement = memo_->placement;
  CPoint origin = ChildOrigin();
  placement.valid = true;
  placement.rect = rect;
  // The rectangle is stored relative to the child origin, so a rectangle and origin shifted by the
  // same amount still match in PlaceAppended.
  placement.rect.Offset(-origin.x, -origin.y);
  placement.count = items_.size();
  placement.last.content = layout.content;
  placement.last.end = layout.end;
  return layout.content;
}

bool Box::PlaceAppended(const UiRect& rect) {
  if (!memo_) return false;
  Placement& placement = memo_->placement;
  auto& spans = memo_->spans;
  const bool spans_valid = memo_->spans_valid;
  CPoint origin = ChildOrigin();
  UiRect rel = rect;
  rel.Offset(-origin.x, -origin.y);
  // No valid placement, a different rectangle or fewer children than were placed all mean a full
  // layout.
  if (!placement.valid || rel != placement.rect || placement.count > items_.size()) return false;
  ProposedLayout tail = placement.last;
  // The flow continues from where the last layout ended; when that is not possible, the caller
  // lays out everything.
  if (!AppendToFlow(params_, items_, placement.count, rel, &tail)) return false;
  for (std::size_t i = placement.count; i < items_.size(); ++i) {
    Control* c = items_[i];
    c->placed_ = true;
    const UiRect& r = tail.rects[i - placement.count];
    if (spans_valid) {
      // A new span starts at the previous bottom, or at the top of the rectangle for the first
      // child.
      int edge = spans.empty() ? rel.top : spans.back().second;
      if (!c->IsVisible() || r.IsEmpty()) {
        spans.emplace_back(edge, edge);
      } else {
        // r is relative to the child origin like the spans; only the target is moved back by the
        // origin.
        spans.emplace_back(r.top - c->GetMargin().top, r.bottom + c->GetMargin().bottom);
      }
    }
    if (!c->IsVisible()) continue;
    UiRect target = r;
    target.Offset(origin.x, origin.y);
    c->SetPos(target);
  }
  placement.count = items_.size();
  placement.last = tail;
  // Rectangles are dropped so the memo holds only the end and content size.
  placement.last.rects.clear();
  return true;
}

CSize Box::EstimateSize(CSize available) {
  CSize size(GetFixedWidth(), GetFixedHeight());
  if (size.cx == DUI_LENGTH_AUTO || size.cy == DUI_LENGTH_AUTO) {
    CSize avail = available;
    // A fixed width is the width the children are measured against.
    if (size.cx >= 0) avail.cx = size.cx;
    // Stretching children take nothing when the box itself fits its content.
    if (size.cy == DUI_LENGTH_AUTO && params_.kind == LayoutKind::kVertical) avail.cy = 0;
    // A wrapping row breaks its lines at the width it is offered.
    if (size.cx == DUI_LENGTH_AUTO && params_.kind == LayoutKind::kHorizontal && !params_.wrap) avail.cx = 0;
    CSize content = EstimateLayoutSize(params_, items_, avail);
    CSize own = Control::EstimateSize(available);
    // The box takes the larger of its children's extent and its own estimate, for example a
    // background image.
    if (size.cx == DUI_LENGTH_AUTO) size.cx = std::max(content.cx, own.cx);
    if (size.cy == DUI_LENGTH_AUTO) size.cy = std::max(content.cy, own.cy);
  }
  return size;
}

void Box::Paint(Render* render, const UiRect& paint_rect) {
  UiRect pos = GetPos();
  if (!IsVisible() || !pos.Intersects(paint_rect)) return;
  Control::Paint(render, paint_rect);
  // Children are clipped to the box and painted only where the dirty rectangle meets it.
  render->PushClip(pos);
  PaintChildren(render, paint_rect.Intersect(pos));
  render->PopClip();
}

void Box::PaintChildren(Render* render, const UiRect& paint_rect) {
  auto [first, last] = ChildrenNear(paint_rect);
  for (std::size_t i = first; i < last; ++i) {
    Control* c = items_[i];
    if (c->IsVisible() && c->GetPos().Intersects(paint_rect)) c->Paint(render, paint_rect);
  }
}

bool Box::InTopGrip(CPoint pt) const {
  const UiRect& pos = GetPos();
  return top_grip_ > 0 && pt.y >= pos.top && pt.y < pos.top + top_grip_ && pt.x >= pos.left && pt.x < pos.right;
}

void Box::SetTopGrip(int height, bool need_dpi_scale) {
  // Negative heights become 0, meaning no grip.
  if (height > 0 && need_dpi_scale) height = DpiManager::GetInstance()->ScaleInt(height);
  top_grip_ = std::max(0, height);
  // Removing the grip also ends any drag in progress.
  if (top_grip_ == 0) grip_dragging_ = false;
}

void Box::HandleEvent(EventArgs& args) {
  if (top_grip_ <= 0 || !IsEnabled()) {
    Control::HandleEvent(args);
    return;
  }
  switch (args.Type) {
    case kEventMouseButtonDown:
      if (InTopGrip(args.ptMouse)) {
        grip_dragging_ = true;
        grip_start_y_ = args.ptMouse.y;
        grip_start_height_ = GetPos().GetHeight();
        return;
      }
      break;
    case kEventMouseMove:
      // A release the box never saw (the pointer left the window) ends the drag.
      if (grip_dragging_ && !(args.wParam & MK_LBUTTON)) grip_dragging_ = false;
      if (grip_dragging_) {
        // Moving up grows the box. For example, with a height of 200 and a press at y 500, moving
        // to y 460 gives 240.
        int height = grip_start_height_ + (grip_start_y_ - args.ptMouse.y);
        // The box cannot grow past the top of its parent's content.
        int room = GetPos().bottom - (GetParent() ? GetParent()->GetPos().top + GetParent()->GetPadding().top : 0);
        int upper = std::min(GetMaxHeight(), GetParent() ? room : GetMaxHeight());
        // The box never gets shorter than the grip, so the grip stays reachable.
        int lower = std::max(GetMinHeight(), top_grip_);
        height = std::max(lower, std::min(height, upper));
        // The height is already in pixels, so no DPI scaling is applied.
        SetFixedHeight(height, false);
        return;
      }
      SetCursorType(InTopGrip(args.ptMouse) ? IDC_SIZENS : IDC_ARROW);
      break;
    case kEventMouseButtonUp:
      if (grip_dragging_) {
        grip_dragging_ = false;
        // The release that ends a drag is consumed, not passed on.
        return;
      }
      break;
    default:
      break;
  }
  Control::HandleEvent(args);
}

bool Box::ApplyAttribute(const std::wstring& name, const std::wstring& value) {
  if (name == L"padding" || name == L"inset") {
    SetPadding(ParseRect(value));
  } else if (name == L"childmargin") {
    // Only the first number of the value is used.
    SetChildMargin(ParseRect(value).left);
  } else if (name == L"topgrip") {
    SetTopGrip(ParseRect(value).left);
  } else if (name == L"wrap") {
    // Any value other than "true" turns wrapping off.
    SetWrap(value == L"true");
  } else {
    return Control::ApplyAttribute(name, value);
  }
  return true;
}

}  // namespace ui

namespace ui {

void TileBox::SetItemSize(CSize size, bool need_dpi_scale) {
  // The size is scaled in place before being stored.
  if (need_dpi_scale) DpiManager::GetInstance()->ScaleSize(size.cx, size.cy);
  params_.tile_item = size;
  ForgetPlacement();
  Arrange();
}

void TileBox::SetColumns(int columns) {
  // Negative column counts are stored as 0.
  params_.tile_columns = columns < 0 ? 0 : columns;
  ForgetPlacement();
  Arrange();
}

bool TileBox::ApplyAttribute(const std::wstring& name, const std::wstring& value) {
  if (name == L"itemsize") SetItemSize(ParseSize(value));
  else if (name == L"columns") SetColumns(ParseRect(value).left);
  else return Box::ApplyAttribute(name, value);
  return true;
}

}  // namespace ui
