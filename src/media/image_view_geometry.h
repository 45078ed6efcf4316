#pragma once
// The arithmetic of the picture viewer, free of controls and pixels: the
// fit of a picture into a space, the zoom steps, the size of the scaled and
// turned rendering, its placement and pan limits inside the control.

#include "framework/ui/ui_types.h"

namespace media {

constexpr float kMinZoomScale = 0.1f;
constexpr float kMaxZoomScale = 5.0f;
constexpr float kZoomStep = 0.1f;

// 1 when the picture fits; otherwise the direction with the smaller slack
// (the height on a tie) decides, but never below the smallest zoom.
float FitScale(ui::CSize space, ui::CSize picture);

// One zoom step in single precision, as the wheel and the zoom buttons make
// it. Returns the new scale; `rounded` is set when the percentage shown for
// it should be rounded to tens (it is left alone otherwise).
float ZoomScaleStep(float scale, bool out, bool* rounded);

// The rendering of a picture at a scale, turned by a multiple of 90 degrees
// (whole pixels, width and height swapped for a quarter turn).
ui::CSize RenderingSize(ui::CSize picture, float scale, int angle);

// The kept rendering holds at most this many pixels, or the picture's own
// count when that is larger: beyond that, zooming in adds no detail, and a
// large photo at the highest zoom would otherwise need gigabytes. What the
// cap leaves out is drawn through a scaling transform at paint time.
constexpr long long kRenderingPixelBudget = 4096LL * 4096LL;
// The scale the kept rendering is made at for a wanted scale.
float KeptRenderingScale(ui::CSize picture, float scale);

struct RenderingPlacement {
  int offset_x = 0;
  int offset_y = 0;
  // The rendering's top-left corner before panning.
  ui::CPoint origin;
  // The part of the control the picture covers.
  ui::UiRect picture;
  bool draggable = false;
  // Where in the rendering the picture rectangle's corner lies.
  ui::CPoint source;
};

// Centres a rendering in the control, holds the pan offsets within their
// limits (a positive offset shows more of the right or lower part), and
// finds the visible part.
RenderingPlacement PlaceRendering(const ui::UiRect& control, ui::CSize rendering, int offset_x, int offset_y);

}  // namespace media
