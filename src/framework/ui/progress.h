#pragma once
// A bar showing a value between a minimum and a maximum, with a fore
// picture or colour for the done part. A draggable one (a slider) lets the
// user set the value and raises value change.

#include "framework/ui/label.h"

namespace ui {

class Progress : public LabelTemplate<Control> {
 public:
  explicit Progress(bool draggable = false);
  std::wstring GetType() const override { return draggable_ ? L"Slider" : L"Progress"; }

  double GetValue() const { return value_; }
  // Clamped to the range; trigger raises value change when it changed.
  void SetValue(double value, bool trigger = false);
  int GetMinValue() const { return min_; }
  int GetMaxValue() const { return max_; }
  void SetMinValue(int v);
  void SetMaxValue(int v);
  void SetProgressImage(const std::wstring& image);
  void SetDraggable(bool draggable) { draggable_ = draggable; }
  bool IsDraggable() const { return draggable_; }

  void HandleEvent(EventArgs& args) override;
  void PaintStatusImage(Render* render) override;
  bool ApplyAttribute(const std::wstring& name, const std::wstring& value) override;

 private:
  double ValueAt(CPoint pt) const;
  bool horizontal_ = true;
  bool draggable_ = false;
  bool dragging_ = false;
  int min_ = 0;
  int max_ = 100;
  double value_ = 0;
  Image fore_;
  std::wstring fore_color_ = L"#FF2F80ED";
};

}  // namespace ui
