// The capture window's pointer and keys: choosing the selection, moving and
// sizing it, and handing drawing gestures to the canvas.

#include <algorithm>

#include "framework/ui/window_host.h"
#include "media/screen_edit.h"
#include "media/screen_text_edit.h"
#include "media/screen_wnd.h"
#include "platform/screen.h"

namespace ui {

namespace {

// GET_X_LPARAM and GET_Y_LPARAM sign-extend, so a point left of or above the client area comes out
// negative.
CPoint PointOf(LPARAM lparam) { return CPoint(GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)); }

// Edges count as inside to match the selection's inclusive edges, unlike IsPointIn, which is used
// for the tool row.
bool InsideInclusive(const UiRect& r, CPoint p) {
  return p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom;
}

}  // namespace

LRESULT ScreenWnd::OnLButtonDown(UINT, WPARAM, LPARAM lparam, BOOL& handled) {
  handled = FALSE;
  if (!canvas_) return 0;
  const CPoint pt = PointOf(lparam);
  // last_ feeds the drag deltas, the double-click hit test and the right-click reset.
  last_ = pt;
  if ((state_ & 3) == kPhaseNone) {
    // A new selection, growing by its bottom-right corner.
    selection_ = UiRect(pt.x, pt.y, pt.x, pt.y);
    state_ = kPhaseDragging | kDragBottomRight;
  }
  bool began = false;
  if (tool_ == kToolNone) {
    // The hit test picks a body, edge or corner drag code, which is stored above the phase bits.
    // kDragNone leaves state_ as it was.
    const int code = ui::HitTest(ClampedSelection(), ToolRowRect(), pt);
    ShowCursor(CursorOfDragCode(code));
    if (code != kDragNone) state_ = kPhaseDragging | code;
  } else {
    const UiRect sel = ClampedSelection();
    canvas_->SetClipRect(sel);
    // A press outside the selection or on the tool row starts no unit.
    if (InsideInclusive(sel, pt) && !ToolRowRect().IsPointIn(pt)) {
      ScreenTextEdit* box = canvas_->GetTextBox();
      const bool on_box = tool_ == kToolText && box && InsideInclusive(box->GetRect(), pt);
      // A press on the open text box is the box's own.
      if (!on_box) {
        // Any open text box becomes a unit before the new unit begins.
        canvas_->CommitText();
        canvas_->SetDrawing(true);
        canvas_->BeginUnit(pt);
        began = true;
      }
    }
    canvas_->SetToolCursor(pt);
  }
  UpdateToolbar(began);
  return 0;
}

LRESULT ScreenWnd::OnMouseMove(UINT, WPARAM, LPARAM lparam, BOOL& handled) {
  handled = FALSE;
  if (!canvas_) return 0;
  const CPoint pt = PointOf(lparam);
  const int phase = state_ & 3;
  // The first listed rect under the pointer wins, but only if the platform confirms that a window
  // is at that screen point (client plus origin). The layout is redone only when the rect changes.
  if (phase == kPhaseNone && auto_detect_) {
    const unsigned long own = GetHost() ? GetHost()->GetNativeId() : 0;
    for (const UiRect& r : window_rects_) {
      if (!InsideInclusive(r, pt)) continue;
      if (!platform::GetScreen()->WindowExistsAt(pt.x + screen_x_, pt.y + screen_y_, own)) continue;
      detected_ = r;
      if (r != selection_) {
        selection_ = r;
        LayoutSelection();
      }
      break;
    }
  } else if (phase == kPhaseDragging) {
    if (pt != last_) {
      const int code = state_ & ~3;
      // ApplyDrag gets the previous and current points, so each message adds its own step; last_
      // then advances.
      selection_ = ApplyDrag(selection_, code, last_, pt);
      LayoutSelection();
      if (Control* tip = FindControl(L"size_tip")) tip->SetVisible(false);
      ShowCursor(CursorOfDragCode(code));
      last_ = pt;
    }
  } else if (phase == kPhaseSelected) {
    if (tool_ == kToolNone) ShowCursor(CursorOfDragCode(ui::HitTest(ClampedSelection(), ToolRowRect(), pt)));
    else canvas_->DragTo(pt, GetToolbarRect());
  }
  return 0;
}

LRESULT ScreenWnd::OnLButtonUp(UINT, WPARAM, LPARAM lparam, BOOL& handled) {
  handled = FALSE;
  if (!canvas_) return 0;
  const CPoint pt = PointOf(lparam);
  const int phase = state_ & 3;
  if (phase == kPhaseNone) {
    if (auto_detect_ && !detected_.IsEmpty()) {
      selection_ = detected_;
      state_ = kPhaseSelected;
      LayoutSelection();
    }
  } else if (phase == kPhaseDragging) {
    // A drag past the opposite edge leaves the rect inverted, so it is normalised here.
    selection_ = UiRect(std::min(selection_.left, selection_.right), std::min(selection_.top, selection_.bottom),
                        std::max(selection_.left, selection_.right), std::max(selection_.top, selection_.bottom));
    // A release at the press point leaves (x,y,x,y) and drops back to no selection. A rect with
    // some width or some height stays selected.
    if (selection_.right <= selection_.left && selection_.bottom <= selection_.top) {
      state_ = kPhaseNone;
      ShowCursor(IDC_ARROW);
    } else {
      state_ = kPhaseSelected;
      ShowCursor(CursorOfDragCode(ui::HitTest(ClampedSelection(), ToolRowRect(), last_)));
      LayoutSelection();
    }
    if (Control* tip = FindControl(L"size_tip")) tip->SetVisible(false);
  } else if (phase == kPhaseSelected && canvas_->IsDrawing()) {
    canvas_->EndUnit(pt);
  }
  UpdateToolbar(false);
  return 0;
}

void ScreenWnd::OnEsc(BOOL& handled) {
  handled = TRUE;
  // An open text box loses the focus and is committed first.
  KillFocus();
  Close();
}

LRESULT ScreenWnd::HandleMessage(UINT msg, WPARAM wparam, LPARAM lparam) {
  if (msg == WM_LBUTTONDBLCLK) {
    // The full state must equal the selected phase, with no drag code. The window closes even when
    // no file was written.
    if (state_ == kPhaseSelected && ui::HitTest(ClampedSelection(), ToolRowRect(), last_) == kDragInside) {
      FinishCapture();
      Close();
      return 0;
    }
  }
  // The base handler may close the window; the weak flag shows whether this object still exists.
  std::weak_ptr<nbase::WeakFlag> self = GetWeakFlag();
  LRESULT r = WindowImplBase::HandleMessage(msg, wparam, lparam);
  // The kit shows the cursor of the control under the pointer; this
  // window shows the one its selection and tools chose.
  if (!self.expired() && GetHost() && (msg == WM_MOUSEMOVE || msg == WM_LBUTTONDOWN || msg == WM_LBUTTONUP)) {
    GetHost()->SetCursor(cursor_);
  }
  return r;
}

}  // namespace ui
