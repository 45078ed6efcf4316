/*
 * Shows one child page at a time in an overlay box, picked by index, and can cross-fade the former
 * page out while the new one fades in, or centre pages narrower than the box. A selection change
 * goes through SelectItem, which ends any running fade, records the new index, starts a fade and
 * only then sets visibility, so the former page stays shown. A repeating task on the UI loop
 * drives FadeStep until EndFade hides that page. cur_sel_ keeps naming the same page as children
 * are added or removed, and painting and hit-testing treat the fading page apart.
 */
#include "framework/ui/tab_box.h"

#include <cairo.h>

#include <algorithm>

#include "framework/base/thread_manager.h"
#include "framework/ui/render.h"
#include "framework/ui/window.h"

namespace ui {

namespace {

// True when ancestor is the control itself or any parent up its chain.
bool IsWithin(const Control* control, const Control* ancestor) {
  for (const Control* c = control; c; c = c->GetParent()) {
    if (c == ancestor) return true;
  }
  return false;
}

}  // namespace

TabBox::TabBox() : Box(LayoutKind::kOverlay) {}

TabBox::~TabBox() = default;

void TabBox::ShowOnly(int index) {
  for (std::size_t i = 0; i < items_.size(); ++i) {
    // An index of -1 hides every page but a fading one.
    items_[i]->SetVisible(static_cast<int>(i) == index || items_[i] == fading_page_);
  }
}

bool TabBox::SelectItem(int index) {
  if (index < 0 || index >= static_cast<int>(items_.size())) return false;
  if (index == cur_sel_) return true;
  Control* former = cur_sel_ >= 0 ? items_[static_cast<std::size_t>(cur_sel_)] : nullptr;
  // Ends an earlier fade while cur_sel_ still names the old page, hiding that fade's page;
  // ShowOnly below shows it again if it is the new selection.
  EndFade();
  cur_sel_ = index;
  // StartFade runs before ShowOnly so that ShowOnly keeps the former page visible.
  if (fade_switch_ && former && window_) StartFade(former);
  ShowOnly(index);
  Arrange();
  if (window_) {
    // Focus does not stay on a page that went away or is fading out.
    Control* focus = window_->GetFocus();
    if (focus && (!focus->IsReallyVisible() || (fading_page_ && IsWithin(focus, fading_page_)))) {
      window_->SetFocus(nullptr);
    }
  }
  return true;
}

void TabBox::SetFadeSwitch(bool fade) {
  fade_switch_ = fade;
  if (!fade) EndFade();
}

void TabBox::SetCenterPagesHorizontally(bool center) {
  if (center_pages_ == center) return;
  center_pages_ = center;
  layout_dirty_ = true;
  Arrange();
}

void TabBox::StartFade(Control* former) {
  fading_page_ = former;
  fade_alpha_ = 0;
  fade_start_ = std::chrono::steady_clock::now();
  fade_flag_ = std::make_unique<nbase::WeakCallbackFlag>();
  // Frames come from the UI loop and stop with the flag: a new fade, the
  // end of this one, or the box's destruction.
  nbase::ThreadManager::PostRepeatedTask(nbase::kThreadUI, fade_flag_->GetWeakFlag(),
                                         fade_flag_->ToWeakCallback([this] { FadeStep(); }), kFadeFrame);
}

void TabBox::FadeStep() {
  auto elapsed = std::chrono::steady_clock::now() - fade_start_;
  if (elapsed >= kFadeDuration) {
    EndFade();
    return;
  }
  // An integer ratio of elapsed time, e.g. 125 ms of 250 gives 255 * 125 / 250 = 127.
  fade_alpha_ = static_cast<int>(255 * elapsed / kFadeDuration);
  Invalidate();
}

void TabBox::EndFade() {
  // Dropping the flag stops further frames; a former page that is selected again stays visible.
  fade_flag_.reset();
  fade_alpha_ = 255;
  if (!fading_page_) return;
  Control* former = fading_page_;
  fading_page_ = nullptr;
  if (GetItemIndex(former) != cur_sel_) former->SetVisible(false);
  Invalidate();
}

void TabBox::PaintChildren(Render* render, const UiRect& paint_rect) {
  if (!fading_page_) {
    Box::PaintChildren(render, paint_rect);
    return;
  }
  Control* current = cur_sel_ >= 0 ? items_[static_cast<std::size_t>(cur_sel_)] : nullptr;
  cairo_t* cr = render->GetCairo();
  // The former page is drawn first at 255 minus alpha, then the current one at alpha, each into
  // its own group composited with that opacity; no other child is drawn while fading.
  for (Control* page : {fading_page_, current}) {
    if (!page || !page->IsVisible() || !page->GetPos().Intersects(paint_rect)) continue;
    int alpha = page == current ? fade_alpha_ : 255 - fade_alpha_;
    cairo_push_group(cr);
    page->Paint(render, paint_rect);
    cairo_pop_group_to_source(cr);
    cairo_paint_with_alpha(cr, alpha / 255.0);
  }
}

Control* TabBox::FindControlAt(CPoint pt) {
  if (!fading_page_ || cur_sel_ < 0) return Box::FindControlAt(pt);
  if (!IsVisible() || !GetPos().IsPointIn(pt)) return nullptr;
  // Only the page being shown takes input while the former one fades.
  if (Control* hit = items_[static_cast<std::size_t>(cur_sel_)]->FindControlAt(pt)) return hit;
  // A point on no control of the current page hits the box itself, never the fading page.
  return this;
}

void TabBox::SetPos(UiRect rect) {
  Box::SetPos(rect);
  if (center_pages_) CenterPages();
}

void TabBox::CenterPages() {
  const UiRect& pos = GetPos();
  const UiRect& padding = GetPadding();
  const int left = pos.left + padding.left;
  const int width = pos.GetWidth() - padding.left - padding.right;
  for (Control* page : items_) {
    if (!page->IsVisible()) continue;
    UiRect r = page->GetPos();
    const UiRect& m = page->GetMargin();
    // Example: padding 10 on each side and box width 300 give width 280; a 200-wide page with no
    // margin gets target 10 + 40 = 50. A page wider than the room clamps to the left padding plus
    // its margin.
    int target = left + std::max(0, width - r.GetWidth() - m.left - m.right) / 2 + m.left;
    if (r.left == target) continue;
    r.Offset(target - r.left, 0);
    page->SetPos(r);
  }
}

void TabBox::OnItemsChanged() {
  // A page that was removed while fading out ends its fade with it.
  if (fading_page_ && GetItemIndex(fading_page_) < 0) {
    // Cleared first so EndFade does not touch the removed control; it still stops the frames and
    // resets alpha.
    fading_page_ = nullptr;
    EndFade();
  }
}

bool TabBox::AddAt(Control* control, std::size_t index) {
  if (!Box::AddAt(control, index)) return false;
  // The first page added becomes selected when the initial selection is 0; otherwise an insert at
  // or before the current index shifts it up, e.g. cur_sel_ 1 and an insert at 0 give 2.
  if (cur_sel_ < 0 && items_.size() == 1 && initial_sel_ == 0) {
    cur_sel_ = 0;
  } else {
    int pos = GetItemIndex(control);
    if (pos <= cur_sel_ && cur_sel_ >= 0 && items_.size() > 1) ++cur_sel_;
  }
  control->SetVisible(GetItemIndex(control) == cur_sel_);
  return true;
}

bool TabBox::Remove(Control* control) {
  // Read before removal, after which the page has no index.
  int index = GetItemIndex(control);
  if (!Box::Remove(control)) return false;
  if (index == cur_sel_) {
    EndFade();
    // Removing the shown page selects the first remaining one, or -1 when none remain.
    cur_sel_ = items_.empty() ? -1 : 0;
    ShowOnly(cur_sel_);
  } else if (index < cur_sel_) {
    --cur_sel_;
  }
  return true;
}

void TabBox::RemoveAll() {
  // Ended first so fading_page_ never names a removed child.
  EndFade();
  Box::RemoveAll();
  cur_sel_ = -1;
}

void TabBox::DoInit() {
  // Index 0 is applied by AddAt as pages arrive; a larger index is applied here if it is within
  // the pages.
  if (initial_sel_ > 0 && initial_sel_ < static_cast<int>(items_.size())) {
    cur_sel_ = initial_sel_;
    ShowOnly(cur_sel_);
  }
}

bool TabBox::ApplyAttribute(const std::wstring& name, const std::wstring& value) {
  if (name == L"selectedid") {
    // The index is read as the left of the parsed rect.
    initial_sel_ = ParseRect(value).left;
    return true;
  }
  if (name == L"fadeswitch") {
    SetFadeSwitch(value == L"true");
    return true;
  }
  return Box::ApplyAttribute(name, value);
}

}  // namespace ui
