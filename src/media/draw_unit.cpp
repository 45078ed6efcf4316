/*
 * Draws each kind of annotation with Cairo. Every Draw saves the context, sets colour and pen from
 * the unit, builds a path from left, top, right and bottom, then strokes and restores, so one
 * unit's settings never reach the next. Positions are shifted by 0.5 onto pixel centres. The arrow
 * head comes from ComputeArrowHead. A brush keeps all its points, so a draw can repaint the whole
 * stroke or, incrementally, only the segments added since its last draw.
 */
#include "media/draw_unit.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>

#include "framework/base/string_util.h"
#include "framework/ui/font_table.h"
#include "framework/ui/render.h"

namespace ui {

namespace {

void SetColor(cairo_t* cr, COLORREF c) {
  // The low byte is red: 0x001300E6 gives red 230/255, green 0 and blue 19/255.
  cairo_set_source_rgb(cr, (c & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, ((c >> 16) & 0xFF) / 255.0);
}

// The pen the canvas chose: hard edges, as the tool has always drawn its
// shapes, and round ends for wide pens.
void UsePen(cairo_t* cr, const DrawUnit& unit) {
  SetColor(cr, unit.color);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  // Widths below 1 draw as 1; round caps and joins start at width 2, so a 1-pixel pen keeps square
  // corners.
  cairo_set_line_width(cr, std::max(1, unit.penWidth));
  cairo_set_line_cap(cr, unit.penWidth > 1 ? CAIRO_LINE_CAP_ROUND : CAIRO_LINE_CAP_SQUARE);
  cairo_set_line_join(cr, unit.penWidth > 1 ? CAIRO_LINE_JOIN_ROUND : CAIRO_LINE_JOIN_MITER);
}

// The box from (left, top) to (right, bottom) in order; like the shapes of
// a device context it ends one pixel before right and bottom.
void OrderedBox(const DrawUnit& u, double* x, double* y, double* w, double* h) {
  // Left 10 and right 20 give x 10.5 and w 9, so the stroke runs over the pixel centres 10 to 19.
  // A span of one pixel or less gives a zero size.
  int l = std::min(u.left, u.right), r = std::max(u.left, u.right);
  int t = std::min(u.top, u.bottom), b = std::max(u.top, u.bottom);
  *x = l + 0.5;
  *y = t + 0.5;
  *w = std::max(0, r - l - 1);
  *h = std::max(0, b - t - 1);
}

}  // namespace

DrawUnit::DrawUnit(int x, int y, const UiRect& clip_rect)
    : left(x), top(y), right(x), bottom(y), clip(clip_rect) {}

void DrawUnit::AddPoint(int x, int y) {
  right = x;
  bottom = y;
}

void DrawUnitRectangle::Draw(cairo_t* dc, cairo_surface_t*, bool) {
  cairo_save(dc);
  UsePen(dc, *this);
  double x, y, w, h;
  OrderedBox(*this, &x, &y, &w, &h);
  cairo_rectangle(dc, x, y, w, h);
  cairo_stroke(dc);
  cairo_restore(dc);
}

void DrawUnitEllipse::Draw(cairo_t* dc, cairo_surface_t*, bool) {
  double x, y, w, h;
  OrderedBox(*this, &x, &y, &w, &h);
  // A flat box is skipped, since scaling by zero would leave Cairo a matrix it cannot invert.
  if (w <= 0 || h <= 0) return;
  cairo_save(dc);
  UsePen(dc, *this);
  cairo_save(dc);
  cairo_translate(dc, x + w / 2, y + h / 2);
  cairo_scale(dc, w / 2, h / 2);
  cairo_arc(dc, 0, 0, 1, 0, 2 * M_PI);
  cairo_restore(dc);  // the path stays round; the pen keeps its width
  cairo_stroke(dc);
  cairo_restore(dc);
}

void DrawUnitLine::Draw(cairo_t* dc, cairo_surface_t*, bool) {
  cairo_save(dc);
  UsePen(dc, *this);
  cairo_move_to(dc, left + 0.5, top + 0.5);
  cairo_line_to(dc, right + 0.5, bottom + 0.5);
  cairo_stroke(dc);
  cairo_restore(dc);
}

ArrowHead ComputeArrowHead(int x1, int y1, int x2, int y2, int pen_width, float apex_angle) {
  ArrowHead head;
  // Drags shorter than 4 pixels on both axes get no head, and DrawUnitArrow then draws nothing at
  // all.
  if (std::abs(x1 - x2) < 4 && std::abs(y1 - y2) < 4) return head;
  const int w = std::max(1, pen_width);
  // Integer division: pen 1 gives 10, pen 2 gives 12, pen 3 gives 16 and pen 6 gives 30.
  const int head_size = 5 / w + 5 * w;
  const float dx = static_cast<float>(x2 - x1);
  const float dy = static_cast<float>(y2 - y1);
  // The head is laid on a horizontal axis through (x1, y1) and then rotated by this angle. atan
  // covers only the right half-plane, so leftward arrows flip length and back below. A vertical
  // drag, whose dx of 0 counts as rightward, takes plus or minus a right angle.
  const float angle = dx == 0.0f ? (dy >= 0 ? static_cast<float>(M_PI / 2) : static_cast<float>(-M_PI / 2))
                                 : std::atan(dy / dx);
  const float dxs = dx == 0.0f ? 0.00001f : dx;
  const float half = static_cast<float>(head_size) * 0.5f;
  float length = std::sqrt(dxs * dxs + dy * dy);
  if (dxs < 0) length = -length;
  // back is the head's depth from tip to base, pointing toward the start. From (0, 0) to (20, 0)
  // with pen 1, half is 5 and back is about -14.8, so tx is 20 and bx is 5. That gives the tip
  // (20, 0) and the bases (5, -5) and (5, 5).
  float back = half / std::tan(apex_angle * 0.5f);
  if (dxs >= 0) back = -back;
  // nearbyint rounds ties to even in the default rounding mode.
  const float tx = std::nearbyint(static_cast<float>(x1) + length);
  const float bx = std::nearbyint(tx + back);
  const float by1 = std::nearbyint(static_cast<float>(y1) - half);
  const float by2 = std::nearbyint(static_cast<float>(y1) + half);
  const float c = std::cos(angle), s = std::sin(angle);
  auto rotate = [&](float x, float y) {
    float rx = c * (x - x1) - s * (y - y1) + x1;
    float ry = s * (x - x1) + c * (y - y1) + y1;
    return CPoint(static_cast<int>(std::nearbyint(rx)), static_cast<int>(std::nearbyint(ry)));
  };
  head.drawn = true;
  head.tip = rotate(tx, static_cast<float>(y1));
  head.base1 = rotate(bx, by1);
  head.base2 = rotate(bx, by2);
  return head;
}

void DrawUnitArrow::Draw(cairo_t* dc, cairo_surface_t*, bool) {
  ArrowHead head = ComputeArrowHead(left, top, right, bottom, penWidth, ArrowApexAngle);
  if (!head.drawn) return;
  // Keeps the field equal to the size ComputeArrowHead used.
  ArrowHeadSize = 5 / std::max(1, penWidth) + 5 * std::max(1, penWidth);
  cairo_save(dc);
  UsePen(dc, *this);
  cairo_move_to(dc, left + 0.5, top + 0.5);
  cairo_line_to(dc, right + 0.5, bottom + 0.5);
  cairo_stroke(dc);
  cairo_move_to(dc, head.tip.x + 0.5, head.tip.y + 0.5);
  cairo_line_to(dc, head.base1.x + 0.5, head.base1.y + 0.5);
  cairo_line_to(dc, head.base2.x + 0.5, head.base2.y + 0.5);
  cairo_close_path(dc);
  // The head is filled, then stroked with the pen, so its edges keep the line's weight.
  cairo_fill_preserve(dc);
  cairo_stroke(dc);
  cairo_restore(dc);
}

std::wstring CaptureTextFontId(int font_size) {
  // Sizes below 1 share the size-1 id; the HasFont check adds each size to the table only once.
  const int size = std::max(1, font_size);
  std::wstring id = L"capture_text_" + std::to_wstring(size);
  FontTable& table = FontTable::Instance();
  if (!table.HasFont(id)) {
    FontInfo info;
    info.name = L"微软雅黑";
    info.size = size;
    table.AddFont(id, info, false);
  }
  return id;
}

void DrawUnitText::Draw(cairo_t* dc, cairo_surface_t*, bool) {
  cairo_save(dc);
  // Until final, only a dashed one-pixel box, one on and two off, shows where the text will go.
  if (!final) {
    // The rubber band of the text box being dragged open.
    SetColor(dc, color);
    cairo_set_antialias(dc, CAIRO_ANTIALIAS_NONE);
    cairo_set_line_width(dc, 1);
    const double dash[] = {1.0, 2.0};
    cairo_set_dash(dc, dash, 2, 0);
    double x, y, w, h;
    OrderedBox(*this, &x, &y, &w, &h);
    cairo_rectangle(dc, x, y, w, h);
    cairo_stroke(dc);
    cairo_restore(dc);
    return;
  }
  PangoLayout* layout = Render::CreateLayout(CaptureTextFontId(fontSize));
  std::string utf8 = nbase::UTF16ToUTF8(text);
  std::replace(utf8.begin(), utf8.end(), '\r', '\n');
  pango_layout_set_text(layout, utf8.c_str(), static_cast<int>(utf8.size()));
  const int l = std::min(left, right), t = std::min(top, bottom);
  const int width = std::abs(right - left);
  // The text wraps at the box width, and the clip below cuts off what overflows its height.
  Render::WrapLayout(layout, std::max(1, width));
  cairo_rectangle(dc, l, t, std::max(1, width), std::max(1, std::abs(bottom - top)));
  cairo_clip(dc);
  SetColor(dc, color);
  cairo_move_to(dc, l, t);
  pango_cairo_show_layout(dc, layout);
  g_object_unref(layout);
  cairo_restore(dc);
}

DrawUnitBrush::DrawUnitBrush(int x, int y, const UiRect& clip_rect) : DrawUnit(x, y, clip_rect) {
  // The press point is stored at once, so a stroke without moves still has a point to draw.
  points_.emplace_back(x, y);
}

void DrawUnitBrush::AddPoint(int x, int y) {
  DrawUnit::AddPoint(x, y);
  // Repeats of the last point are dropped, though the unit's corner still moves.
  if (!points_.empty() && points_.back() == CPoint(x, y)) return;
  points_.emplace_back(x, y);
}

CPoint DrawUnitBrush::Clamp(CPoint p) const {
  // The upper bound is never below the lower one, as std::clamp requires, even for an inverted
  // clip.
  return CPoint(std::clamp(p.x, clip.left, std::max(clip.left, clip.right)),
                std::clamp(p.y, clip.top, std::max(clip.top, clip.bottom)));
}

void DrawUnitBrush::Draw(cairo_t* dc, cairo_surface_t* texture, bool incremental) {
  drewSomething = false;
  // An incremental draw starts at the first point not yet drawn; a full draw starts at 0.
  std::size_t first = incremental ? drawn_ : 0;
  const std::size_t count = points_.size();
  cairo_save(dc);
  if (mode == 0) {
    UsePen(dc, *this);
    // Segment i joins point i-1 to point i; with 5 points of which 3 were drawn, the segments 2-3
    // and 3-4 are added.
    for (std::size_t i = std::max<std::size_t>(first, 1); i < count; ++i) {
      CPoint a = Clamp(points_[i - 1]), b = Clamp(points_[i]);
      cairo_move_to(dc, a.x + 0.5, a.y + 0.5);
      cairo_line_to(dc, b.x + 0.5, b.y + 0.5);
      drewSomething = true;
    }
    // A press without a move leaves a dot.
    if (count == 1 && first == 0) {
      CPoint a = Clamp(points_[0]);
      cairo_move_to(dc, a.x + 0.5, a.y + 0.5);
      cairo_line_to(dc, a.x + 0.5, a.y + 0.5);
      drewSomething = true;
    }
    cairo_stroke(dc);
  } else if (texture && first < count) {
    // The texture's pixel (0, 0) lies on the picture's origin, so the
    // stroke shows the texture's own pixels at their places.
    const int w = std::max(1, penWidth);
    cairo_set_source_surface(dc, texture, 0, 0);
    cairo_set_antialias(dc, CAIRO_ANTIALIAS_DEFAULT);
    cairo_set_line_width(dc, w);
    cairo_set_line_cap(dc, CAIRO_LINE_CAP_ROUND);
    // Each point becomes a filled disc w wide. For w 5 its centre is the pixel centre x + 0.5; for
    // w 4 it is the pixel corner x.
    auto dot = [&](CPoint p) {
      CPoint c = Clamp(p);
      double x = c.x - w / 2, y = c.y - w / 2;
      cairo_new_path(dc);
      cairo_arc(dc, x + w / 2.0, y + w / 2.0, w / 2.0, 0, 2 * M_PI);
      cairo_fill(dc);
    };
    std::size_t i = first;
    if (first == 0) {
      dot(points_[0]);
      i = 1;
      drewSomething = true;
    }
    for (; i < count; ++i) {
      cairo_move_to(dc, points_[i - 1].x + 0.5, points_[i - 1].y + 0.5);
      cairo_line_to(dc, points_[i].x + 0.5, points_[i].y + 0.5);
      cairo_stroke(dc);
      dot(points_[i]);
      drewSomething = true;
    }
  }
  cairo_restore(dc);
  drawn_ = count;
}

}  // namespace ui
