/*
 * Reads the three pen widths from skin attributes and paints, over the option's own drawing, a
 * filled circle brush_paint_width across, centred in the control.
 */
#include "media/brush_block.h"

#include <cairo.h>

#include <cmath>

#include "framework/ui/render.h"

namespace ui {

namespace {

int ReadInt(const std::wstring& value) {
  try {
    // std::stoi also throws on out-of-range values, which also give 0; leading digits are enough,
    // so "12px" gives 12.
    return std::stoi(value);
  } catch (...) {
    return 0;  // a skin value that is not a number
  }
}

}  // namespace

bool CBrushBlock::ApplyAttribute(const std::wstring& name, const std::wstring& value) {
  if (name == L"brush_width") brush_width = ReadInt(value);
  else if (name == L"brush_width2") brush_width2 = ReadInt(value);
  else if (name == L"brush_paint_width") brush_paint_width = ReadInt(value);
  else return OptionTemplate<Control>::ApplyAttribute(name, value);
  return true;
}

void CBrushBlock::Paint(Render* render, const UiRect& paint_rect) {
  OptionTemplate<Control>::Paint(render, paint_rect);
  if (!IsVisible() || !GetPos().Intersects(paint_rect) || brush_paint_width <= 0) return;
  const UiRect r = GetPos();
  const int d = brush_paint_width;
  // Centring the dot: a control 30 wide with d 10 gives x = left + 10.
  const int x = r.left + (r.GetWidth() - d) / 2, y = r.top + (r.GetHeight() - d) / 2;
  cairo_t* cr = render->GetCairo();
  // The save and restore keep the antialias mode and colour from leaking into later painting on
  // the same context.
  cairo_save(cr);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_BEST);
  cairo_set_source_rgb(cr, 216 / 255.0, 225 / 255.0, 235 / 255.0);
  cairo_arc(cr, x + d / 2.0, y + d / 2.0, d / 2.0, 0, 2 * M_PI);
  cairo_fill(cr);
  cairo_restore(cr);
}

}  // namespace ui
