#pragma once
// The text box of the capture text tool: a rich edit over the screenshot
// with a dotted frame, turned into a text unit when it loses the focus.

#include <functional>

#include "framework/ui/rich_edit.h"
#include "media/draw_unit.h"

namespace ui {

class ScreenTextEdit : public RichEdit {
 public:
  explicit ScreenTextEdit(const UiRect& rect) : rect_(rect) {}

  const UiRect& GetRect() const { return rect_; }
  void SetFrameColor(COLORREF color) { frame_color_ = color; }
  // Run when the box loses the focus. It may remove the box: nothing of
  // the box is touched after it.
  void SetCommitCallback(std::function<void()> commit) { commit_ = std::move(commit); }

  void Paint(Render* render, const UiRect& paint_rect) override;
  void HandleEvent(EventArgs& args) override;

 private:
  UiRect rect_;
  COLORREF frame_color_ = kDefaultDrawColor;
  std::function<void()> commit_;
};

}  // namespace ui
