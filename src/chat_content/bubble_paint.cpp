/*
 * Paints the chat bubble's rounded frame with cairo and lets BubbleFrame take that shape from its
 * skin attributes. ApplyAttribute stores each recognised attribute in a BubblePaintArgs and
 * repaints; PaintBkColor copies those args with the box's current position and passes them to
 * PaintBubble. PaintBubble scales both radii by the display scale, gives the sharper tail radius
 * to the top corner on the sender's side, fills the path and strokes a one-pixel border only when
 * the border colour has any alpha.
 */
#include "chat_content/bubble_paint.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cwchar>

#include "framework/ui/dpi_manager.h"
#include "framework/ui/global_manager.h"
#include "framework/ui/render.h"

namespace ui {

namespace {

// Corners clockwise from the top left; each radius is clamped to half the
// shorter side so that narrow bubbles stay closed shapes.
void CornerPath(cairo_t* cr, const UiRect& r, const int radii[4]) {
  const double x0 = r.left, y0 = r.top, x1 = r.right, y1 = r.bottom;
  const double limit = std::min(r.GetWidth(), r.GetHeight()) / 2.0;
  double rad[4];
  // Example: a bubble 10 px high with radius 8 gets a limit of 5, so every corner is drawn with
  // radius 5.
  for (int i = 0; i < 4; ++i) rad[i] = std::clamp(static_cast<double>(radii[i]), 0.0, limit);
  cairo_new_sub_path(cr);
  // The arcs run top right, bottom right, bottom left, top left; cairo joins each arc to the last
  // with a straight edge, so radii[1] is the top right corner and radii[0] the top left.
  cairo_arc(cr, x1 - rad[1], y0 + rad[1], rad[1], -M_PI / 2, 0);
  cairo_arc(cr, x1 - rad[2], y1 - rad[2], rad[2], 0, M_PI / 2);
  cairo_arc(cr, x0 + rad[3], y1 - rad[3], rad[3], M_PI / 2, M_PI);
  cairo_arc(cr, x0 + rad[0], y0 + rad[0], rad[0], M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

DWORD ColorValue(const std::wstring& value) {
  DWORD argb = 0;
  // A value that parses as a colour is used as it is; any other value is looked up as the name of
  // a global text colour.
  if (ParseColorValue(value, &argb)) return argb;
  return GlobalManager::GetTextColor(value);
}

}  // namespace

void PaintBubble(Render* render, const BubblePaintArgs& args) {
  if (!render || args.rect.IsEmpty()) return;
  cairo_t* cr = render->GetCairo();
  const int radius = DpiManager::GetInstance()->ScaleInt(args.radius);
  const int tail = DpiManager::GetInstance()->ScaleInt(args.tail_radius);
  // The head picture stands at the top of the sender's side.
  const int radii[4] = {args.outgoing ? radius : tail, args.outgoing ? tail : radius, radius, radius};
  // Save and restore keep the source colour, the half-pixel translation and the line width from
  // leaking into later painting on the same context.
  cairo_save(cr);
  SetSourceArgb(cr, args.fill);
  CornerPath(cr, args.rect, radii);
  cairo_fill(cr);
  // Only the alpha byte is tested: a border with colour bits but zero alpha is not drawn.
  if (args.border >> 24) {
    UiRect inner = args.rect;
    // Shrinking the right and bottom by one and shifting by half a pixel puts the one-pixel line
    // on pixel centres, inside the filled area.
    inner.Deflate(UiRect(0, 0, 1, 1));
    cairo_translate(cr, 0.5, 0.5);
    SetSourceArgb(cr, args.border);
    cairo_set_line_width(cr, 1);
    CornerPath(cr, inner, radii);
    cairo_stroke(cr);
  }
  cairo_restore(cr);
}

void BubbleFrame::PaintBkColor(Render* render) {
  BubblePaintArgs args = shape_;
  args.rect = GetPos();
  PaintBubble(render, args);
}

bool BubbleFrame::ApplyAttribute(const std::wstring& name, const std::wstring& value) {
  // Any value other than "true" makes the bubble incoming; a radius that is not a number reads as
  // 0 and negatives become 0. Names handled by Box return through it without the repaint below.
  if (name == L"outgoing") shape_.outgoing = value == L"true";
  else if (name == L"fillcolor") shape_.fill = ColorValue(value);
  else if (name == L"bubblebordercolor") shape_.border = ColorValue(value);
  else if (name == L"radius") shape_.radius = std::max(0, static_cast<int>(std::wcstol(value.c_str(), nullptr, 10)));
  else return Box::ApplyAttribute(name, value);
  Invalidate();
  return true;
}

}  // namespace ui
