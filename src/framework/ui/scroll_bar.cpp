/*
 * Draws and drives a vertical thumb for an owner that scrolls. The owner's vertical scroll range
 * and position are read again on every event and paint, so the bar keeps no scroll state of its
 * own beyond a drag in progress. A press on the thumb starts a drag that maps pixel movement back
 * to a scroll position. A press above or below the thumb pages the owner, and the wheel is passed
 * on to the owner. The thumb is painted from per-state images, or as a rounded fill in a colour.
 */
#include "framework/ui/scroll_bar.h"

#include <algorithm>

#include "framework/ui/dpi_manager.h"
#include "framework/ui/global_manager.h"
#include "framework/ui/render.h"
#include "framework/ui/scrollable_box.h"
#include "framework/ui/window.h"

namespace ui {

ScrollBar::ScrollBar() { SetFixedWidth(6, false, true); }

UiRect ScrollBar::ThumbRect(int range, int pos) const {
  const UiRect& r = GetPos();
  int track = r.GetHeight();
  if (track <= 0 || range <= 0) return r;
  int view = track;
  // The visible view is taken as the bar's own height, so the thumb's share is view / (view +
  // range). With a track of 200 and a range of 600, the thumb is 200·200/800 = 50; the products
  // use long long so large ranges do not overflow.
  int thumb = static_cast<int>(static_cast<long long>(track) * view / (view + range));
  thumb = std::max(thumb, std::min(thumb_min_, track));
  // With that thumb and position 300, the top is offset by 150·300/600 = 75.
  int top = r.top + static_cast<int>(static_cast<long long>(track - thumb) * pos / range);
  return UiRect(r.left, top, r.right, top + thumb);
}

void ScrollBar::HandleEvent(EventArgs& args) {
  if (!owner_) return;
  int range = owner_->GetScrollRange().cy;
  int pos = owner_->GetScrollPos().cy;
  UiRect thumb = ThumbRect(range, pos);
  switch (args.Type) {
    case kEventMouseButtonDown:
      if (thumb.IsPointIn(args.ptMouse)) {
        dragging_ = true;
        drag_start_y_ = args.ptMouse.y;
        drag_start_pos_ = pos;
        thumb_state_ = kControlStatePushed;
      } else if (args.ptMouse.y < thumb.top) {
        owner_->PageUp();
      } else {
        owner_->PageDown();
      }
      Invalidate();
      break;
    case kEventMouseMove:
      if (dragging_) {
        int track = GetPos().GetHeight() - thumb.GetHeight();
        if (track > 0) {
          // Scales pointer travel by range over the free track: with 150 free pixels and a range
          // of 600, a 30-pixel move scrolls by 120 from where the drag began.
          long long delta = static_cast<long long>(args.ptMouse.y - drag_start_y_) * range / track;
          owner_->SetScrollPosY(drag_start_pos_ + static_cast<int>(delta));
        }
      } else {
        ControlStateType s = thumb.IsPointIn(args.ptMouse) ? kControlStateHot : kControlStateNormal;
        if (s != thumb_state_) {
          thumb_state_ = s;
          Invalidate();
        }
      }
      break;
    case kEventMouseButtonUp:
      dragging_ = false;
      // Goes hot when the pointer is anywhere over the bar, not only over the thumb.
      thumb_state_ = GetPos().IsPointIn(args.ptMouse) ? kControlStateHot : kControlStateNormal;
      Invalidate();
      break;
    case kEventMouseLeave:
      // During a drag, the pushed look stays even when the pointer leaves.
      if (!dragging_) {
        thumb_state_ = kControlStateNormal;
        Invalidate();
      }
      break;
    case kEventMouseWheel:
      owner_->HandleEvent(args);
      break;
    default:
      break;
  }
}

void ScrollBar::PaintStatusImage(Render* render) {
  if (!owner_ || !GetWindow()) return;
  UiRect thumb = ThumbRect(owner_->GetScrollRange().cy, owner_->GetScrollPos().cy);
  int index = thumb_state_ == kControlStatePushed ? 2 : thumb_state_ == kControlStateHot ? 1 : 0;
  const Image* image = &thumb_images_[index];
  // A missing hot or pushed image falls back to the normal one.
  if (image->IsEmpty()) image = &thumb_images_[0];
  if (image->IsEmpty() || !render->DrawImage(thumb, *image, GetWindow()->GetSkinFolderPath())) {
    // With no usable image, a rounded fill with corners as wide as the thumb is drawn, so its ends
    // come out round.
    render->FillRoundRect(thumb, CSize(thumb.GetWidth(), thumb.GetWidth()),
                          GlobalManager::GetTextColor(thumb_color_));
  }
}

bool ScrollBar::ApplyAttribute(const std::wstring& name, const std::wstring& value) {
  DpiManager* dpi = DpiManager::GetInstance();
  if (name == L"thumbnormalimage") thumb_images_[0].Set(value);
  else if (name == L"thumbhotimage") thumb_images_[1].Set(value);
  else if (name == L"thumbpushedimage") thumb_images_[2].Set(value);
  else if (name == L"thumbcolor") thumb_color_ = value;
  else if (name == L"linesize") line_size_ = dpi->ScaleInt(ParseRect(value).left);
  else if (name == L"thumbminlength") thumb_min_ = dpi->ScaleInt(ParseRect(value).left);
  else if (name == L"autohidescroll") auto_hide_ = value == L"true";
  else return Control::ApplyAttribute(name, value);
  return true;
}

}  // namespace ui
