/*
 * Shows one window's tooltip once the pointer rests on a control. OnHover drops any shown or
 * pending tip and posts a delayed UI-thread task that calls Show only while the timer_ flag it
 * holds weakly is alive; Hide and Show reset that flag, so an older task finds it expired. Show
 * measures the text wrapped at the scaled maximum width, adds padding, picks the enclosing list
 * row or the control itself, and lets Place choose a client rectangle. Paint draws box, border and
 * text over the window's picture, and only the tip's rectangle is invalidated on show and hide.
 */
#include "framework/ui/tool_tip.h"

#include <algorithm>

#include "framework/base/thread_manager.h"
#include "framework/ui/control.h"
#include "framework/ui/dpi_manager.h"
#include "framework/ui/global_manager.h"
#include "framework/ui/list_container_element.h"
#include "framework/ui/render.h"
#include "framework/ui/window.h"

namespace ui {

namespace {

// Unscaled pixels; each use goes through Scaled, so they grow with the DPI.
constexpr int kPaddingX = 8;
constexpr int kPaddingY = 4;
constexpr int kGap = 4;
constexpr int kMaxTextWidth = 320;  // longer tips wrap
constexpr int kCorner = 4;

// A colour of the theme by name, with the value it has in ours when the
// theme lacks it.
DWORD ThemeColor(const std::wstring& name, DWORD fallback) {
  // Zero counts as missing, so a theme colour whose value is zero also yields the fallback.
  DWORD c = GlobalManager::GetTextColor(name);
  return c ? c : fallback;
}

TextStyle TipTextStyle() {
  TextStyle style;  // the empty font id is the theme's default font
  style.color = ThemeColor(GlobalManager::GetDefaultTextColor(), 0xFF333333);
  style.format = DT_LEFT | DT_TOP | DT_WORDBREAK;
  return style;
}

int Scaled(int v) { return DpiManager::GetInstance()->ScaleInt(v); }

}  // namespace

void ToolTip::OnHover(Control* control) {
  Hide();
  pending_ = nullptr;
  if (!control || control->GetToolTipText().empty()) return;
  pending_ = control;
  // Kept weakly so Show can tell whether the control was destroyed while the timer ran.
  pending_alive_ = control->GetWeakFlag();
  timer_ = std::make_shared<nbase::WeakFlag>();
  std::weak_ptr<nbase::WeakFlag> timer = timer_;
  nbase::ThreadManager::PostDelayedTask(
      nbase::kThreadUI,
      [this, timer] {
        if (!timer.expired()) Show();
      },
      kDelay);
}

void ToolTip::Hide() {
  timer_.reset();
  if (!shown_) return;
  shown_ = false;
  window_->Invalidate(rect_);
  rect_ = UiRect();
}

void ToolTip::Show() {
  timer_.reset();
  Control* control = pending_;
  pending_ = nullptr;
  // The control may have gone, moved to another window or been hidden
  // while the pointer rested.
  if (!control || pending_alive_.expired() || window_->IsClosing() || control->GetWindow() != window_ ||
      !control->IsReallyVisible()) {
    return;
  }
  // Layout runs first so the control and row positions read below are current.
  window_->UpdateLayout();
  text_ = control->GetToolTipText();
  CSize text = Render::MeasureText(text_, TipTextStyle(), Scaled(kMaxTextWidth));
  CSize size(text.cx + 2 * Scaled(kPaddingX), text.cy + 2 * Scaled(kPaddingY));
  Control* row = control;
  // Inside a list the nearest ListContainerElement ancestor is the row to keep clear; outside
  // lists the loop ends with row still the control.
  for (Control* c = control; c; c = c->GetParent()) {
    if (dynamic_cast<ListContainerElement*>(c)) {
      row = c;
      break;
    }
  }
  rect_ = Place(row->GetPos(), control->GetPos(), size, window_->GetClientRect());
  shown_ = true;
  window_->Invalidate(rect_);
}

UiRect ToolTip::Place(const UiRect& row, const UiRect& control, CSize size, const UiRect& client) {
  int gap = Scaled(kGap);
  // Example at 100% scale: client (0,0,800,600), control left 750, size 120x40 gives x = max(0,
  // min(750, 680)) = 680; row (…,30,…,50) gives above = 30-4-40 = -14, too high, so below = 54
  // fits and y = 54.
  int x = std::max(client.left, std::min(control.left, client.right - size.cx));
  int above = row.top - gap - size.cy;
  int below = row.bottom + gap;
  int y;
  if (above >= client.top) y = above;
  else if (below + size.cy <= client.bottom) y = below;
  else y = client.top;  // no room either way: at least the text shows
  return UiRect(x, y, x + size.cx, y + size.cy);
}

void ToolTip::Paint(Render* render, const UiRect& dirty) const {
  // Also skips when the dirty area misses the tip, so repainting other parts costs nothing here.
  if (!shown_ || !rect_.Intersects(dirty)) return;
  CSize corner(Scaled(kCorner), Scaled(kCorner));
  render->FillRoundRect(rect_, corner, ThemeColor(L"bk_panel", 0xFFFFFFFF));
  render->DrawRect(rect_, 1, ThemeColor(L"edit_border", 0xFFD0D4DA), corner);
  UiRect text = rect_;
  text.Deflate(UiRect(Scaled(kPaddingX), Scaled(kPaddingY), Scaled(kPaddingX), Scaled(kPaddingY)));
  render->DrawText(text, text_, TipTextStyle());
}

}  // namespace ui
