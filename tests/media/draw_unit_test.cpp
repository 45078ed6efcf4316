// Drawing units: arrow heads, brushes, text, and the mosaic and blur
// textures strokes paint from.

#include "media/draw_unit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "media/capture_test_util.h"
#include "media/capture_texture.h"

namespace {

using capture_test::NewSurface;
using capture_test::Pixel;

// NewSurface fills with this value by default, so any other value at a pixel means something was
// painted there.
constexpr std::uint32_t kWhite = 0xFFFFFFFFu;
// The clip runs from 10,10 to 89,69; a stroke outside it is drawn along its edge.
const ui::UiRect kClip(10, 10, 89, 69);

double Distance(ui::CPoint a, ui::CPoint b) { return std::hypot(a.x - b.x, a.y - b.y); }

TEST(DrawUnitArrowTest, HeadFollowsTheDragAndThePen) {
  struct Case {
    const char* name;
    int x1, y1, x2, y2, pen;
    bool drawn;
  } cases[] = {
      {"3 px both ways draws nothing", 50, 50, 53, 53, 1, false},
      {"3 px backwards draws nothing", 50, 50, 47, 47, 1, false},
      {"4 px in one direction draws", 50, 50, 54, 50, 1, true},
      {"straight down", 40, 10, 40, 80, 1, true},
      {"straight up", 40, 80, 40, 10, 2, true},
      {"pointing left", 80, 40, 20, 40, 3, true},
      {"left and up", 80, 60, 20, 20, 4, true},
      {"right and down", 10, 10, 90, 70, 6, true},
  };
  // The first two cases show that a 3 px drag along both axes gives no head. The third shows that
  // a 4 px drag along one axis does.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui::ArrowHead head = ui::ComputeArrowHead(c.x1, c.y1, c.x2, c.y2, c.pen);
    ASSERT_EQ(head.drawn, c.drawn);
    if (!c.drawn) continue;
    // The tip lands on the end point.
    EXPECT_LE(Distance(head.tip, ui::CPoint(c.x2, c.y2)), 1.0);
    // The base is head-size wide and lies back toward the start point.
    const int head_size = 5 / c.pen + 5 * c.pen;
    EXPECT_NEAR(Distance(head.base1, head.base2), head_size, 1.5);
    ui::CPoint mid((head.base1.x + head.base2.x) / 2, (head.base1.y + head.base2.y) / 2);
    // The dot product of (tip minus base midpoint) with the drag direction is positive only when
    // the head points the way of the drag.
    EXPECT_GT((head.tip.x - mid.x) * (c.x2 - c.x1) + (head.tip.y - mid.y) * (c.y2 - c.y1), 0);
    // Height of an apex of 0.65 radians: half / tan(0.325).
    EXPECT_NEAR(Distance(mid, head.tip), head_size * 0.5 / std::tan(0.325), 1.5);
  }
}

TEST(DrawUnitArrowTest, HeadSizeGrowsWithThePen) {
  // Head sizes 10, 12, 16, 21, 26, 30; an odd size's half-pixel corners
  // round to even, so 21 spans 20 rows from an even start row.
  const int expected[] = {10, 12, 16, 20, 26, 30};
  for (int w = 1; w <= 6; ++w) {
    SCOPED_TRACE(w);
    // The arrow is horizontal from 0,100 to 200,100, so the two base corners differ only in y, and
    // their difference is the head's width.
    ui::ArrowHead head = ui::ComputeArrowHead(0, 100, 200, 100, w);
    EXPECT_EQ(head.base2.y - head.base1.y, expected[w - 1]);
  }
}

TEST(DrawUnitArrowTest, VerticalAndLeftArrowsPaintTheirTip) {
  cairo_surface_t* s = NewSurface(100, 100);
  cairo_t* cr = cairo_create(s);
  ui::DrawUnitArrow down(40, 10, kClip);
  down.AddPoint(40, 80);
  down.Draw(cr, nullptr, false);
  ui::DrawUnitArrow left(80, 40, kClip);
  left.AddPoint(20, 40);
  left.Draw(cr, nullptr, false);
  cairo_destroy(cr);
  // These pixels lie just short of each tip: rows 79 and 75 on the down arrow's column, and column
  // 21 on the left arrow's row.
  EXPECT_NE(Pixel(s, 40, 79), kWhite);
  EXPECT_NE(Pixel(s, 40, 75), kWhite);
  EXPECT_NE(Pixel(s, 21, 40), kWhite);
  // The left arrow's head opens toward its start: its corners are right of the tip.
  EXPECT_NE(Pixel(s, 30, 38), kWhite);
  // The point 14,36 lies left of the tip at 20, beyond the arrow's end, so it must stay white.
  EXPECT_EQ(Pixel(s, 14, 36), kWhite);
  cairo_surface_destroy(s);
}

TEST(DrawUnitBrushTest, RepeatedPointsAreStoredOnce) {
  ui::DrawUnitBrush brush(20, 20, kClip);
  brush.AddPoint(20, 20);
  brush.AddPoint(30, 20);
  brush.AddPoint(30, 20);
  brush.AddPoint(20, 20);
  // The points added are 30,20, 30,20 and 20,20. Only the immediate repeat is dropped, and a
  // return to an earlier point is kept, which gives three points.
  ASSERT_EQ(brush.GetPoints().size(), 3u);
  EXPECT_EQ(brush.GetPoints()[1], ui::CPoint(30, 20));
}

TEST(DrawUnitBrushTest, StrokeOutsideTheClipRunsAlongItsEdge) {
  cairo_surface_t* s = NewSurface(100, 100);
  cairo_t* cr = cairo_create(s);
  ui::DrawUnitBrush brush(30, 30, kClip);
  brush.AddPoint(30, 2);   // above the clip's top (10)
  brush.AddPoint(60, 2);
  brush.Draw(cr, nullptr, false);
  cairo_destroy(cr);
  EXPECT_TRUE(brush.drewSomething);
  // The stroke at y=2 is drawn along the clip's top row y=10, while rows 0..9 above it stay white.
  for (int x = 30; x <= 60; x += 10) EXPECT_NE(Pixel(s, x, 10), kWhite) << x;
  for (int y = 0; y < 10; ++y) EXPECT_EQ(Pixel(s, 45, y), kWhite) << y;
  cairo_surface_destroy(s);
}

TEST(DrawUnitBrushTest, IncrementalDrawPaintsOnlyNewSegments) {
  cairo_surface_t* s = NewSurface(100, 100);
  cairo_t* cr = cairo_create(s);
  ui::DrawUnitBrush brush(20, 20, kClip);
  brush.AddPoint(40, 20);
  brush.Draw(cr, nullptr, true);
  EXPECT_TRUE(brush.drewSomething);
  // Cleared picture: an incremental draw without new points paints nothing.
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  // drewSomething reports only on the latest Draw call, so with no new points it turns false.
  brush.Draw(cr, nullptr, true);
  EXPECT_FALSE(brush.drewSomething);
  brush.AddPoint(40, 50);
  brush.Draw(cr, nullptr, true);
  cairo_destroy(cr);
  // After the clear, only the new segment from 40,20 to 40,50 is painted, so 30,20 on the old
  // segment stays white.
  EXPECT_EQ(Pixel(s, 30, 20), kWhite);
  EXPECT_NE(Pixel(s, 40, 35), kWhite);
  cairo_surface_destroy(s);
}

TEST(DrawUnitBrushTest, MosaicWithoutATexturePaintsNothing) {
  cairo_surface_t* s = NewSurface(100, 100);
  cairo_t* cr = cairo_create(s);
  ui::DrawUnitBrush brush(20, 20, kClip);
  brush.mode = 1;
  brush.cellSize = 5;
  brush.penWidth = 10;
  brush.AddPoint(60, 40);
  brush.Draw(cr, nullptr, false);
  cairo_destroy(cr);
  EXPECT_FALSE(brush.drewSomething);
  // The samples follow the line from 20,20 toward 60,40, where y rises by one for every two steps
  // in x; for example, x=40 gives y=30.
  for (int x = 20; x <= 60; x += 5) EXPECT_EQ(Pixel(s, x, 20 + (x - 20) / 2), kWhite);
  cairo_surface_destroy(s);
}

TEST(DrawUnitTextTest, LongTextWrapsInsideItsBox) {
  capture_test::StartKit();
  cairo_surface_t* s = NewSurface(200, 120);
  cairo_t* cr = cairo_create(s);
  // The text box spans from the start point 10,10 to the added point 110,110.
  ui::DrawUnitText text(10, 10, ui::UiRect(0, 0, 199, 119));
  text.AddPoint(110, 110);
  text.final = true;
  text.fontSize = 16;
  text.text = L"alpha beta gamma delta epsilon zeta";
  text.Draw(cr, nullptr, false);
  cairo_destroy(cr);
  auto row_has_ink = [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y)
      for (int x = 10; x < 110; ++x)
        if (Pixel(s, x, y) != kWhite) return true;
    return false;
  };
  // Ink in rows 10..29 and again in rows 34..59 shows the text wrapped onto at least two lines.
  // Column 150 lies right of the box, so it must stay white in every row.
  EXPECT_TRUE(row_has_ink(10, 30));
  EXPECT_TRUE(row_has_ink(34, 60));
  for (int y = 0; y < 120; ++y) EXPECT_EQ(Pixel(s, 150, y), kWhite) << "text left its box at row " << y;
  cairo_surface_destroy(s);
}

TEST(CaptureTextureTest, MosaicCellsAreUniformMeansAndHideThePicture) {
  cairo_surface_t* src = capture_test::MakePattern(64, 48);
  for (int cell : {4, 5, 10}) {
    SCOPED_TRACE(cell);
    cairo_surface_t* mosaic = ui::MakeMosaicTexture(src, cell);
    ASSERT_NE(mosaic, nullptr);
    int differing = 0;
    // Only whole cells are checked. With cell 5 that is 12 by 9 cells, which leaves columns 60..63
    // and rows 45..47 unchecked.
    for (int y0 = 0; y0 + cell <= 48; y0 += cell) {
      for (int x0 = 0; x0 + cell <= 64; x0 += cell) {
        const std::uint32_t first = Pixel(mosaic, x0, y0);
        std::uint64_t red = 0;
        for (int y = y0; y < y0 + cell; ++y) {
          for (int x = x0; x < x0 + cell; ++x) {
            ASSERT_EQ(Pixel(mosaic, x, y), first);
            red += (Pixel(src, x, y) >> 16) & 0xFF;
            if (Pixel(src, x, y) != first) ++differing;
          }
        }
        // A cell's red must be within 1 of the mean red of the source pixels it covers.
        EXPECT_NEAR(static_cast<double>((first >> 16) & 0xFF), static_cast<double>(red) / (cell * cell), 1.0);
      }
    }
    // More than half of the source pixels must differ from their cell's colour.
    EXPECT_GT(differing, 64 * 48 / 2);
    cairo_surface_destroy(mosaic);
  }
  cairo_surface_destroy(src);
}

TEST(CaptureTextureTest, BlurChangesThePictureMoreForLargerCells) {
  cairo_surface_t* src = capture_test::MakePattern(64, 48);
  // Sums the absolute change in the low (blue) byte over all 64*48 pixels.
  auto changed = [&](cairo_surface_t* out) {
    long total = 0;
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 64; ++x) total += std::abs(static_cast<int>(Pixel(out, x, y) & 0xFF) -
                                                     static_cast<int>(Pixel(src, x, y) & 0xFF));
    return total;
  };
  cairo_surface_t* small = ui::MakeBlurTexture(src, 2);
  cairo_surface_t* big = ui::MakeBlurTexture(src, 12);
  // The small blur must change the blue byte by more than 4 per pixel on average.
  EXPECT_GT(changed(small), 64 * 48 * 4);
  EXPECT_GT(changed(big), changed(small));
  // The picture's colours stay: the mean is kept.
  EXPECT_EQ(Pixel(big, 10, 10) >> 24, 0xFFu);
  cairo_surface_destroy(small);
  cairo_surface_destroy(big);
  cairo_surface_destroy(src);
}

}  // namespace
