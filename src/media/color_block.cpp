/*
 * Reads the skin's "color" attribute through the theme's colour table into a COLORREF and paints
 * the block: the option's own look, then the colour one pixel inside its edge, and a white frame
 * two pixels wide while selected.
 */
#include "media/color_block.h"

#include "framework/ui/global_manager.h"
#include "framework/ui/render.h"

namespace ui {

bool CColorBlock::ApplyAttribute(const std::wstring& name, const std::wstring& value) {
  if (name == L"color") {
    color_text_ = value;
    // An unknown name reads as 0: black.
    DWORD argb = GlobalManager::GetTextColor(value);
    // The shifts read the colour as 0xAARRGGBB, so 0xFF102030 is stored as 0x00302010.
    color_ = MakeColorRef((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF);
    return true;
  }
  return OptionTemplate<Control>::ApplyAttribute(name, value);
}

void CColorBlock::Paint(Render* render, const UiRect& paint_rect) {
  OptionTemplate<Control>::Paint(render, paint_rect);
  if (!IsVisible() || !GetPos().Intersects(paint_rect)) return;
  UiRect inner = GetPos();
  inner.Deflate(UiRect(1, 1, 1, 1));
  const DWORD argb = 0xFF000000u | ((color_ & 0xFF) << 16) | (color_ & 0xFF00) | ((color_ >> 16) & 0xFF);
  render->FillRect(inner, argb);
  if (IsSelected()) render->DrawRect(GetPos(), 2, 0xFFFFFFFFu);
}

}  // namespace ui
