#pragma once
// A box whose content may be taller than the box: it scrolls vertically
// (mouse wheel, the bar, or code) and shows a styled bar while needed.

#include <memory>

#include "framework/ui/box.h"
#include "framework/ui/scroll_bar.h"

namespace ui {

class ScrollableBox : public Box {
 public:
  explicit ScrollableBox(LayoutKind kind = LayoutKind::kVertical);
  ~ScrollableBox() override;
  std::wstring GetType() const override { return L"ScrollableBox"; }

  // cx stays 0: these boxes scroll vertically only.
  CSize GetScrollPos() const { return CSize(0, scroll_y_); }
  CSize GetScrollRange() const { return CSize(0, range_y_); }
  virtual void SetScrollPos(CSize pos);
  void SetScrollPosY(int y) { SetScrollPos(CSize(0, y)); }
  void LineUp();
  void LineDown();
  void PageUp();
  void PageDown();
  void HomeUp() { SetScrollPosY(0); }
  // Scrolls to the end, bringing the layout up to date first.
  void EndDown();
  // Scrolls just enough to show the control (a child or deeper).
  void EnsureVisible(Control* control);

  ScrollBar* GetVerticalScrollBar() const { return vbar_.get(); }
  void EnableScrollBar(bool enable);

  void SetWindow(Window* window, Box* parent, bool init = true) override;
  void SetPos(UiRect rect) override;
  Control* FindControlAt(CPoint pt) override;
  void HandleEvent(EventArgs& args) override;
  void Paint(Render* render, const UiRect& paint_rect) override;
  bool ApplyAttribute(const std::wstring& name, const std::wstring& value) override;

 protected:
  UiRect ViewRect() const;
  CPoint GetChildOffset() const override { return CPoint(0, -scroll_y_); }
  bool BarShown() const;

 private:
  std::unique_ptr<ScrollBar> vbar_;
  int scroll_y_ = 0;
  int range_y_ = 0;
  bool bar_enabled_ = true;
};

}  // namespace ui
