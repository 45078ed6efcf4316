#pragma once
// One colour of the capture palette: an option showing its colour, framed
// in white while selected. The skin names the colour ("color" attribute)
// as the theme's colour table does.

#include <string>

#include "framework/ui/option.h"
#include "media/draw_unit.h"

namespace ui {

class CColorBlock : public OptionTemplate<Control> {
 public:
  std::wstring GetType() const override { return L"ColorBlock"; }
  bool ApplyAttribute(const std::wstring& name, const std::wstring& value) override;
  void Paint(Render* render, const UiRect& paint_rect) override;

  COLORREF GetColor() const { return color_; }
  const std::wstring& GetColorText() const { return color_text_; }

 private:
  COLORREF color_ = 0;
  std::wstring color_text_;
};

}  // namespace ui
