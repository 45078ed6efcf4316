/*
 * Tests a window's overlay picture: it is painted over the controls, scaled to fill its rectangle,
 * and moving or clearing it shows what lies beneath again. PixelOf repaints before each read and
 * masks off alpha, and TwoColours builds a 4x2 picture, red on the left and green on the right.
 */
#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdint>

#include "framework/ui/window.h"
#include "ui_test_util.h"

namespace {

class WindowOverlayTest : public ui_test::KitTest {};

std::uint32_t PixelOf(ui::Window* w, int x, int y) {
  w->PaintNow();
  cairo_surface_t* s = w->GetSurface();
  const unsigned char* data = cairo_image_surface_get_data(s);
  return reinterpret_cast<const std::uint32_t*>(data + y * cairo_image_surface_get_stride(s))[x] & 0xFFFFFF;
}

// Left half red, right half green.
cairo_surface_t* TwoColours() {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 4, 2);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgb(cr, 1, 0, 0);
  cairo_rectangle(cr, 0, 0, 2, 2);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 0, 1, 0);
  cairo_rectangle(cr, 2, 0, 2, 2);
  cairo_fill(cr);
  cairo_destroy(cr);
  return s;
}

TEST_F(WindowOverlayTest, APictureIsPaintedOverTheControlsScaledIntoItsRectangle) {
  ui::Window* w = ui_test::OpenSkin("skins/events.xml", 300, 200);
  // Sampled before the overlay, at a point none of its rectangles covers.
  const std::uint32_t background = PixelOf(w, 150, 150);
  cairo_surface_t* picture = TwoColours();
  // Over the button row as well.
  w->SetOverlayPicture(picture, ui::UiRect(20, 10, 220, 110));
  cairo_surface_destroy(picture);  // the window keeps its own reference
  // 4 source columns over 200 pixels gives 50 each: x 30 maps to 0.2 (red) and x 210 to 3.8
  // (green).
  EXPECT_EQ(PixelOf(w, 30, 20), 0xFF0000u);
  EXPECT_EQ(PixelOf(w, 210, 100), 0x00FF00u);
  EXPECT_EQ(PixelOf(w, 150, 150), background) << "nothing outside the rectangle";
  EXPECT_EQ(PixelOf(w, 10, 60), background);

  // Moved: the old place shows the controls again.
  w->SetOverlayPicture(w->GetOverlayPicture(), ui::UiRect(100, 120, 140, 160));
  EXPECT_EQ(PixelOf(w, 30, 150), background);
  // Over 40 pixels each source column spans 10, so x 105 maps to 0.5, in the red half.
  EXPECT_EQ(PixelOf(w, 105, 150), 0xFF0000u);

  // Clearing the picture also empties the rectangle, though a full-window one is passed.
  w->SetOverlayPicture(nullptr, ui::UiRect(0, 0, 300, 200));
  EXPECT_EQ(w->GetOverlayPicture(), nullptr);
  EXPECT_TRUE(w->GetOverlayRect().IsEmpty());
  EXPECT_EQ(PixelOf(w, 105, 150), background);
  w->Close();
}

}  // namespace
