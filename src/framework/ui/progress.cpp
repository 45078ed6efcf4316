/*
 * A bar control whose value lies between min_ and max_. Its done part is painted as a fore image
 * clipped to that part, or as a colour fill. SetValue is where every value enters, including those
 * from the min and max setters and the value attribute, so the clamp always applies. A draggable
 * bar turns mouse down, move and up into values through ValueAt and raises value change while
 * dragging_ is set. Other events, and all events of a bar that is not draggable, go to the label
 * base.
 */
#include "framework/ui/progress.h"

#include <algorithm>

#include "framework/ui/window.h"

namespace ui {

Progress::Progress(bool draggable) : draggable_(draggable) {
  if (draggable) SetCursorType(IDC_HAND);
}

void Progress::SetValue(double value, bool trigger) {
  // The upper bound is max(min_, max_), so an inverted range clamps to min_ and std::clamp never
  // gets lo above hi. E.g. min 0, max 100 and value 130 give 100.
  value = std::clamp(value, static_cast<double>(min_), static_cast<double>(std::max(min_, max_)));
  if (value == value_) return;
  value_ = value;
  Invalidate();
  // The value is cast to WPARAM, so the event carries no fraction.
  if (trigger) SendEvent(kEventValueChange, static_cast<WPARAM>(value_), 0);
}

void Progress::SetMinValue(int v) {
  min_ = v;
  // Re-clamping the current value keeps it inside the new range, without raising an event.
  SetValue(value_);
  Invalidate();
}

void Progress::SetMaxValue(int v) {
  max_ = v;
  SetValue(value_);
  Invalidate();
}

void Progress::SetProgressImage(const std::wstring& image) {
  fore_.Set(image);
  Invalidate();
}

double Progress::ValueAt(CPoint pt) const {
  const UiRect& r = GetPos();
  // Linear map across the control, e.g. min 0, max 100, left 10, width 200 and x = 60 give 25.
  // Points past the ends give values outside the range, which SetValue clamps.
  double span = max_ - min_;
  if (horizontal_) {
    // A zero-size bar would divide by zero, so it reports min_.
    if (r.GetWidth() <= 0) return min_;
    return min_ + span * (pt.x - r.left) / r.GetWidth();
  }
  if (r.GetHeight() <= 0) return min_;
  // Vertical bars measure upward from the bottom edge.
  return min_ + span * (r.bottom - pt.y) / r.GetHeight();
}

void Progress::HandleEvent(EventArgs& args) {
  if (draggable_ && IsEnabled()) {
    switch (args.Type) {
      case kEventMouseButtonDown:
        // Pressing starts a drag and jumps at once to the pressed value. Moves count only while
        // dragging_ is set.
        dragging_ = true;
        SetValue(ValueAt(args.ptMouse), true);
        return;
      case kEventMouseMove:
        if (dragging_) SetValue(ValueAt(args.ptMouse), true);
        return;
      case kEventMouseButtonUp:
        if (dragging_) SetValue(ValueAt(args.ptMouse), true);
        dragging_ = false;
        return;
      default:
        break;
    }
  }
  LabelTemplate<Control>::HandleEvent(args);
}

void Progress::PaintStatusImage(Render* render) {
  LabelTemplate<Control>::PaintStatusImage(render);
  // An empty or inverted range has no done part, and leaving here avoids dividing by zero below.
  if (max_ <= min_) return;
  const UiRect& r = GetPos();
  double frac = (value_ - min_) / (max_ - min_);
  UiRect done = r;
  // E.g. frac 0.25 on a 200-wide bar gives a done part 50 wide from the left; a vertical bar fills
  // from the bottom.
  if (horizontal_) done.right = r.left + static_cast<int>(r.GetWidth() * frac + 0.5);
  else done.top = r.bottom - static_cast<int>(r.GetHeight() * frac + 0.5);
  if (done.IsEmpty()) return;
  render->PushClip(done);
  // The image is drawn over the whole rect and clipped to the done part, so it is uncovered rather
  // than squeezed. When it is absent or fails to draw, the colour fills instead.
  if (fore_.IsEmpty() || !GetWindow() || !render->DrawImage(r, fore_, GetWindow()->GetSkinFolderPath())) {
    render->FillRect(done, GlobalManager::GetTextColor(fore_color_));
  }
  render->PopClip();
}

bool Progress::ApplyAttribute(const std::wstring& name, const std::wstring& value) {
  // Attributes apply in order, so a value set before min or max is clamped by the range in force
  // at that moment. E.g. value 150 before max 200 stays 100. Numbers take the first field that
  // ParseRect reads.
  if (name == L"hor" || name == L"horizontal") horizontal_ = value == L"true";
  else if (name == L"min") SetMinValue(ParseRect(value).left);
  else if (name == L"max") SetMaxValue(ParseRect(value).left);
  else if (name == L"value") SetValue(ParseRect(value).left);
  else if (name == L"progressimage") SetProgressImage(value);
  else if (name == L"progresscolor") fore_color_ = value;
  else if (name == L"draggable") draggable_ = value == L"true";
  else return LabelTemplate<Control>::ApplyAttribute(name, value);
  return true;
}

}  // namespace ui
