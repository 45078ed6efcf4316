#pragma once
// The hovered control's tooltip, drawn by the kit over its window's own
// picture in the theme's style: a light box with a thin border and the
// theme's default font, the same in both hosts. It shows once the pointer
// has rested on a control for kDelay, and goes when the pointer leaves the
// control or any other input comes.

#include <chrono>
#include <memory>
#include <string>

#include "framework/base/callback.h"
#include "framework/ui/ui_types.h"

namespace ui {

class Control;
class Render;
class Window;

class ToolTip {
 public:
  static constexpr std::chrono::milliseconds kDelay{500};

  explicit ToolTip(Window* window) : window_(window) {}

  // The pointer went onto control (null: onto nothing).
  void OnHover(Control* control);
  void Hide();

  bool IsShown() const { return shown_; }
  const std::wstring& GetText() const { return text_; }
  // In client coordinates; empty while hidden.
  const UiRect& GetRect() const { return rect_; }

  // Over everything else the window paints.
  void Paint(Render* render, const UiRect& dirty) const;

  // Where a tip of a size goes for a control in a client area. It never
  // covers the row holding the control (the row under the pointer; the
  // control itself outside lists): it sits above that row, starting at the
  // control's left edge, so the rows below stay in view; below the row only
  // when there is no room above.
  static UiRect Place(const UiRect& row, const UiRect& control, CSize size, const UiRect& client);

 private:
  void Show();

  Window* window_;
  Control* pending_ = nullptr;
  std::weak_ptr<nbase::WeakFlag> pending_alive_;
  std::shared_ptr<nbase::WeakFlag> timer_;  // replaced to cancel a pending show
  std::wstring text_;
  UiRect rect_;
  bool shown_ = false;
};

}  // namespace ui
