/*
 * Tests the image view's geometry functions on plain numbers, with no window: the fit scale, zoom
 * steps, rendering size under quarter turns, the scale kept for rendering, and where a rendering
 * sits in its control. The table-driven tests name each case with SCOPED_TRACE, so a failed
 * expectation tells which case broke.
 */
#include "media/image_view_geometry.h"

#include <gtest/gtest.h>

namespace {

using media::FitScale;
using media::PlaceRendering;
using media::RenderingSize;
using media::ZoomScaleStep;
using ui::CSize;
using ui::UiRect;

TEST(ImageViewGeometryTest, FitTakesTheDirectionWithTheSmallerSlack) {
  // In every row the expected scale is the smaller of space/picture for the two axes, never above
  // 1 nor below 0.1: 1000x1000 against 1500x1400 gives min(0.667, 0.714) = 0.667 and a rendering
  // 1000x933, since 1400 * 2/3 = 933.3; 100/20000 = 0.005 is raised to 0.1, so 20000x300 renders
  // 2000x30.
  struct Case {
    const char* name;
    CSize space;
    CSize picture;
    float scale;
    CSize rendering;
  } cases[] = {
      {"wide picture: the width decides", {1000, 600}, {2000, 500}, 0.5f, {1000, 250}},
      {"both too large: the smaller slack decides", {1000, 1000}, {1500, 1400}, 1000.0f / 1500.0f, {1000, 933}},
      {"small picture keeps its size", {1000, 1000}, {20, 20}, 1.0f, {20, 20}},
      {"equal slack: the height decides", {1000, 500}, {1500, 1000}, 0.5f, {750, 500}},
      {"narrow and far taller: the height decides", {1576, 976}, {800, 4000}, 976.0f / 4000.0f, {195, 976}},
      {"never below the smallest zoom", {100, 100}, {20000, 300}, 0.1f, {2000, 30}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    float scale = FitScale(c.space, c.picture);
    EXPECT_FLOAT_EQ(scale, c.scale);
    EXPECT_EQ(RenderingSize(c.picture, scale, 0), c.rendering);
  }
}

TEST(ImageViewGeometryTest, ZoomStepsSnapToOneAndStopAtTheirBounds) {
  bool rounded = false;
  float scale = 0.1f;
  // Each step here raises the scale by 0.1, so nine of them take 0.1 to 1; the equality is exact,
  // not within a float tolerance.
  for (int i = 0; i < 9; ++i) scale = ZoomScaleStep(scale, false, &rounded);
  EXPECT_EQ(scale, 1.0f) << "nine steps from 0.1 reach 1 exactly";
  EXPECT_TRUE(rounded);
  scale = ZoomScaleStep(scale, false, &rounded);
  EXPECT_FLOAT_EQ(scale, 1.1f);
  // Sixty steps from 1.1 would pass 5 by far, so the exact 5 shows the upper bound holds.
  for (int i = 0; i < 60; ++i) scale = ZoomScaleStep(scale, false, &rounded);
  EXPECT_EQ(scale, 5.0f);

  rounded = false;
  scale = 0.35f;
  // Ten steps down from 0.35 would go below zero unchecked, so the exact 0.1 shows the lower bound
  // holds.
  for (int i = 0; i < 10; ++i) scale = ZoomScaleStep(scale, true, &rounded);
  EXPECT_EQ(scale, 0.1f);
  EXPECT_FALSE(rounded) << "a single-precision 0.1 lies above 0.1 and takes the step again";
  // A scale already below 0.1 is returned unchanged, and rounded is set for it.
  EXPECT_EQ(ZoomScaleStep(0.09f, true, &rounded), 0.09f);
  EXPECT_TRUE(rounded);
  rounded = false;
  EXPECT_FLOAT_EQ(ZoomScaleStep(0.5f, false, &rounded), 0.6f);
  EXPECT_FALSE(rounded) << "below 1 the percentage is not rounded";
}

TEST(ImageViewGeometryTest, QuarterTurnsSwapTheRenderingSize) {
  // 90 and 270 degrees swap width and height; 400x200 at 0.5 is 200x100 before the swap, so 270
  // gives 100x200.
  EXPECT_EQ(RenderingSize({400, 200}, 1.0f, 90), CSize(200, 400));
  EXPECT_EQ(RenderingSize({400, 200}, 1.0f, 180), CSize(400, 200));
  EXPECT_EQ(RenderingSize({400, 200}, 0.5f, 270), CSize(100, 200));
}

TEST(ImageViewGeometryTest, KeptRenderingIsCappedAtTheBudgetOrThePicture) {
  // A large photo at the highest zoom keeps no more pixels than itself.
  float kept = media::KeptRenderingScale({6000, 4000}, 5.0f);
  // 6000x4000 at 5 would be 30000x20000; the kept rendering holds no more pixels than the picture,
  // with a width of at least 5990, so close to 1:1.
  CSize size = RenderingSize({6000, 4000}, kept, 0);
  EXPECT_LE(static_cast<long long>(size.cx) * size.cy, 6000LL * 4000LL);
  EXPECT_GE(size.cx, 5990);
  // A small picture is rendered at the scale asked for.
  EXPECT_EQ(media::KeptRenderingScale({400, 300}, 5.0f), 5.0f);
  // A mid-sized one up to the budget.
  kept = media::KeptRenderingScale({2000, 1000}, 5.0f);
  // 2000x1000 is held to between 99% and 100% of kRenderingPixelBudget, so the cap is a near fit
  // and not a coarse step.
  size = RenderingSize({2000, 1000}, kept, 0);
  EXPECT_LE(static_cast<long long>(size.cx) * size.cy, media::kRenderingPixelBudget);
  EXPECT_GT(static_cast<long long>(size.cx) * size.cy, media::kRenderingPixelBudget * 99 / 100);
}

TEST(ImageViewGeometryTest, PlacementCentresAndHoldsTheOffsets) {
  // The control is 1000x600 with its corner at (10, 20); the expected rows follow from that: a
  // 1000x250 rendering is centred at top 20 + (600 - 250) / 2 = 195; a 3000-wide one pans at most
  // (3000 - 1000) / 2 = 1000 either way, and its source x is that half-slack plus the offset, 2000
  // or 0; 2000x1600 keeps x offset -9 (source 500 - 9 = 491) and holds y 900 to 500 (source 500 +
  // 500 = 1000).
  const UiRect control(10, 20, 1010, 620);
  struct Case {
    const char* name;
    CSize rendering;
    int offset_x, offset_y;
    int held_x, held_y;
    UiRect picture;
    bool draggable;
    int source_x, source_y;
  } cases[] = {
      {"fits: centred, offsets dropped", {1000, 250}, 40, -40, 0, 0, {10, 195, 1010, 445}, false, 0, 0},
      {"centred small picture", {20, 20}, 0, 0, 0, 0, {500, 310, 520, 330}, false, 0, 0},
      {"wide: pan right to the limit", {3000, 250}, 5000, 0, 1000, 0, {10, 195, 1010, 445}, true, 2000, 0},
      {"wide: pan left to the limit", {3000, 250}, -5000, 0, -1000, 0, {10, 195, 1010, 445}, true, 0, 0},
      {"large: both offsets held", {2000, 1600}, -9, 900, -9, 500, {10, 20, 1010, 620}, true, 491, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    media::RenderingPlacement p = PlaceRendering(control, c.rendering, c.offset_x, c.offset_y);
    EXPECT_EQ(p.offset_x, c.held_x);
    EXPECT_EQ(p.offset_y, c.held_y);
    EXPECT_EQ(p.picture, c.picture) << p.picture.ToString();
    EXPECT_EQ(p.draggable, c.draggable);
    EXPECT_EQ(p.source.x, c.source_x);
    EXPECT_EQ(p.source.y, c.source_y);
  }
}

}  // namespace
