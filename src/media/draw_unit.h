#pragma once
// Annotations on a screenshot: one unit per drag of a drawing tool. Units
// are plain objects owned by the canvas and draw themselves with Cairo onto
// a picture whose pixel (0, 0) is the capture window's client (0, 0).
// Coordinates are inclusive pixel positions, as the selection's are.

#include <string>
#include <vector>

#include "framework/ui/ui_types.h"
#include "framework/ui/win_defs.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace ui {

// A colour as 0x00BBGGRR.
using COLORREF = DWORD;
constexpr COLORREF MakeColorRef(int r, int g, int b) {
  return static_cast<COLORREF>(r & 0xFF) | (static_cast<COLORREF>(g & 0xFF) << 8) |
         (static_cast<COLORREF>(b & 0xFF) << 16);
}
// The drawing colour without a palette.
constexpr COLORREF kDefaultDrawColor = MakeColorRef(230, 0, 19);

class DrawUnit {
 public:
  DrawUnit(int x, int y, const UiRect& clip_rect);
  virtual ~DrawUnit() = default;
  DrawUnit(const DrawUnit&) = delete;
  DrawUnit& operator=(const DrawUnit&) = delete;

  // Points arrive already clamped into the clip rectangle.
  virtual void AddPoint(int x, int y);
  // texture and incremental matter only to mosaic and blur strokes.
  virtual void Draw(cairo_t* dc, cairo_surface_t* texture, bool incremental) = 0;

  int left;
  int top;
  int right;
  int bottom;
  int penWidth = 1;
  COLORREF color = kDefaultDrawColor;
  UiRect clip;
  int cellSize = 0;
  // 0 normal, 1 mosaic, 2 blur.
  int mode = 0;
  // Set by a brush draw that painted something: the canvas refreshes its cache.
  bool drewSomething = false;
};

class DrawUnitRectangle : public DrawUnit {
 public:
  using DrawUnit::DrawUnit;
  void Draw(cairo_t* dc, cairo_surface_t* texture, bool incremental) override;
};

class DrawUnitEllipse : public DrawUnit {
 public:
  using DrawUnit::DrawUnit;
  void Draw(cairo_t* dc, cairo_surface_t* texture, bool incremental) override;
};

class DrawUnitLine : public DrawUnit {
 public:
  using DrawUnit::DrawUnit;
  void Draw(cairo_t* dc, cairo_surface_t* texture, bool incremental) override;
};

// The head's three corners; drawn is false for a drag too short to show.
struct ArrowHead {
  bool drawn = false;
  CPoint tip;
  CPoint base1;
  CPoint base2;
};
// The head of an arrow from (x1, y1) to (x2, y2) for a pen width, in the
// single-precision steps the arrow has always used, so heads keep their
// exact pixels.
ArrowHead ComputeArrowHead(int x1, int y1, int x2, int y2, int pen_width, float apex_angle = 0.65f);

class DrawUnitArrow : public DrawUnit {
 public:
  using DrawUnit::DrawUnit;
  void Draw(cairo_t* dc, cairo_surface_t* texture, bool incremental) override;
  int ArrowHeadSize = 10;
  float ArrowApexAngle = 0.65f;
};

class DrawUnitText : public DrawUnit {
 public:
  using DrawUnit::DrawUnit;
  void Draw(cairo_t* dc, cairo_surface_t* texture, bool incremental) override;
  bool final = false;
  std::wstring text;
  int fontSize = 3;
};

// The font id of the capture text at a size, registered on first use, so
// the text box and the saved text share one face.
std::wstring CaptureTextFontId(int font_size);

class DrawUnitBrush : public DrawUnit {
 public:
  DrawUnitBrush(int x, int y, const UiRect& clip_rect);
  void AddPoint(int x, int y) override;
  void Draw(cairo_t* dc, cairo_surface_t* texture, bool incremental) override;
  const std::vector<CPoint>& GetPoints() const { return points_; }

 private:
  CPoint Clamp(CPoint p) const;
  std::vector<CPoint> points_;
  std::size_t drawn_ = 0;
};

}  // namespace ui
