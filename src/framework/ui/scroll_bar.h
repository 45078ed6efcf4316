#pragma once
// The vertical bar of a scrolling box: a thumb with its own state
// pictures, dragged with the mouse; a click beside it pages.

#include "framework/ui/control.h"

namespace ui {

class ScrollableBox;

class ScrollBar : public Control {
 public:
  ScrollBar();
  std::wstring GetType() const override { return L"ScrollBar"; }

  void SetOwner(ScrollableBox* owner) { owner_ = owner; }
  int GetLineSize() const { return line_size_; }
  int GetThumbMinLength() const { return thumb_min_; }
  bool IsAutoHide() const { return auto_hide_; }
  // The thumb for a view of view_height over content of range + view.
  UiRect ThumbRect(int range, int pos) const;

  void HandleEvent(EventArgs& args) override;
  void PaintStatusImage(Render* render) override;
  bool ApplyAttribute(const std::wstring& name, const std::wstring& value) override;

 private:
  ScrollableBox* owner_ = nullptr;
  int line_size_ = 32;
  int thumb_min_ = 32;
  bool auto_hide_ = true;
  Image thumb_images_[3];  // normal, hot, pushed
  std::wstring thumb_color_ = L"#FFC0C4CC";
  ControlStateType thumb_state_ = kControlStateNormal;
  bool dragging_ = false;
  int drag_start_y_ = 0;
  int drag_start_pos_ = 0;
};

}  // namespace ui
