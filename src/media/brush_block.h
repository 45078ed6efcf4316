#pragma once
// One pen width of the capture palette: an option showing a dot of that
// size. brush_width is the pen of shapes and strokes, brush_width2 the
// width of mosaic and blur strokes.

#include <string>

#include "framework/ui/option.h"

namespace ui {

class CBrushBlock : public OptionTemplate<Control> {
 public:
  std::wstring GetType() const override { return L"BrushBlock"; }
  bool ApplyAttribute(const std::wstring& name, const std::wstring& value) override;
  void Paint(Render* render, const UiRect& paint_rect) override;

  int brush_width = 0;
  int brush_width2 = 0;
  int brush_paint_width = 0;
};

}  // namespace ui
