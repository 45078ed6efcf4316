/*
 * Computes the viewer's scales and rectangles from plain sizes: a fit scale, single zoom steps,
 * the turned size of a scaled rendering, the capped scale it is kept at, and its placement with
 * pan offsets held in range.
 */
#include "media/image_view_geometry.h"

#include <algorithm>
#include <cmath>

namespace media {

float FitScale(ui::CSize space, ui::CSize picture) {
  if (picture.cx <= 0 || picture.cy <= 0) return 1.0f;
  int slack_x = space.cx - picture.cx;
  int slack_y = space.cy - picture.cy;
  if (slack_x >= 0 && slack_y >= 0) return 1.0f;
  // Space 800x600, picture 1600x900: the slacks are -800 and -300, the width falls short by more,
  // so the scale is 800/1600 = 0.5.
  float scale = slack_x < slack_y ? static_cast<float>(space.cx) / static_cast<float>(picture.cx)
                                  : static_cast<float>(space.cy) / static_cast<float>(picture.cy);
  return std::max(scale, kMinZoomScale);
}

float ZoomScaleStep(float scale, bool out, bool* rounded) {
  // The bounds are compared in double precision: a scale of exactly 0.1 in
  // single precision lies above 0.1 and still takes a step out.
  if (out) {
    if (static_cast<double>(scale) <= 0.1) {
      *rounded = true;
      return scale;
    }
    float next = scale - kZoomStep;
    if (static_cast<double>(next) < 0.1) next = kMinZoomScale;
    return next;
  }
  if (scale >= kMaxZoomScale) return scale;
  float next = scale + kZoomStep;
  // A step just past 100 percent snaps to it, e.g. 0.95 + 0.1 = 1.05 becomes 1.0, so zooming in
  // stops at the 1:1 size.
  if (static_cast<double>(next) > 1.0 && static_cast<double>(next) < 1.1) next = 1.0f;
  next = std::min(next, kMaxZoomScale);
  if (next >= 1.0f) *rounded = true;
  return next;
}

ui::CSize RenderingSize(ui::CSize picture, float scale, int angle) {
  int w = static_cast<int>(static_cast<float>(picture.cx) * scale);
  int h = static_cast<int>(static_cast<float>(picture.cy) * scale);
  if (angle % 180 != 0) std::swap(w, h);
  return ui::CSize(w, h);
}

float KeptRenderingScale(ui::CSize picture, float scale) {
  long long pixels = static_cast<long long>(picture.cx) * picture.cy;
  if (pixels <= 0) return scale;
  // 2000x2000 at scale 5 wants 100 million pixels, over the 16,777,216 budget, so the kept scale
  // is sqrt(16777216 / 4000000), about 2.05.
  long long budget = std::max(kRenderingPixelBudget, pixels);
  double wanted = static_cast<double>(pixels) * scale * scale;
  if (wanted <= static_cast<double>(budget)) return scale;
  return static_cast<float>(std::sqrt(static_cast<double>(budget) / static_cast<double>(pixels)));
}

namespace {

int HoldOffset(int offset, int rendering, int control) {
  if (rendering <= control) return 0;
  // A rendering 1000 wide in a 600 control may pan 200 each way.
  int limit = (rendering - control) / 2;
  return std::clamp(offset, -limit, limit);
}

}  // namespace

RenderingPlacement PlaceRendering(const ui::UiRect& control, ui::CSize rendering, int offset_x, int offset_y) {
  RenderingPlacement p;
  int cw = control.GetWidth(), ch = control.GetHeight();
  p.offset_x = HoldOffset(offset_x, rendering.cx, cw);
  p.offset_y = HoldOffset(offset_y, rendering.cy, ch);
  p.origin = ui::CPoint(control.left + (cw - rendering.cx) / 2, control.top + (ch - rendering.cy) / 2);
  p.draggable = rendering.cx > cw || rendering.cy > ch;
  int left = std::max(control.left, p.origin.x + p.offset_x);
  int top = std::max(control.top, p.origin.y + p.offset_y);
  p.picture = ui::UiRect(left, top, std::min(control.right, left + rendering.cx),
                         std::min(control.bottom, top + rendering.cy));
  // Control 0..600, rendering 1000, offset 200: origin.x is -200, left is 0 and source.x is 400,
  // so the rendering's columns from 400 on are shown.
  p.source = ui::CPoint(left - p.origin.x + p.offset_x, top - p.origin.y + p.offset_y);
  return p;
}

}  // namespace media
