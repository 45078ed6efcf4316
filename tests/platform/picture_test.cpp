/*
 * Tests the platform picture helpers on files written into a fresh temporary folder. It covers
 * type, extension and frame count read from the content, ZoomImage loading and shown size, cropped
 * and zoomed saves, EXIF turning, the encoder a saved file's extension picks, and writing a cairo
 * surface. MakePicture can draw a base colour with a top band of another colour, so a test can
 * check where that band lands after a crop or a turn. Results are read back with gdk-pixbuf.
 */
#include "platform/picture.h"

#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include "platform/picture_test_util.h"
#include "platform/temp_folder_test_util.h"
#include "platform/zoom_image.h"

namespace {

namespace fs = std::filesystem;
using platform::ZoomImage;
using platform_test::MakePicture;

class PictureTest : public ::testing::Test {
 protected:
  // Every file a test names goes into that test's own TempFolder.
  fs::path At(const std::string& name) const { return folder_.path() / name; }
  platform_test::TempFolder folder_;
};

TEST_F(PictureTest, KindsFramesAndShownSizes) {
  ASSERT_TRUE(MakePicture(At("wide.png"), 1000, 500, "png"));
  ASSERT_TRUE(MakePicture(At("tall.jpg"), 300, 600, "jpeg"));
  ASSERT_TRUE(MakePicture(At("small.bmp"), 200, 100, "bmp"));
  ASSERT_TRUE(MakePicture(At("tiny.png"), 60, 40, "png"));
  // Named as a JPEG, written as a PNG: the content decides.
  ASSERT_TRUE(MakePicture(At("misnamed.jpg"), 100, 40, "png"));
  ASSERT_TRUE(MakePicture(At("turned.jpg"), 1000, 500, "jpeg"));
  platform_test::AddExifOrientation(At("turned.jpg"), 6);
  ASSERT_TRUE(platform_test::MakeAnimatedGif(At("moving.gif"), 320, 240, 4));
  // Two files that are not pictures: plain text under a .png name, and a PNG cut to its first
  // eight bytes.
  platform_test::WriteBytes(At("notes.png"), "not a picture at all");
  platform_test::WriteBytes(At("cut.png"), platform_test::ReadBytes(At("tiny.png")).substr(0, 8));

  struct Case {
    const char* file;
    std::string mime;
    std::wstring extension;
    int frames, width, height;
    platform::ZoomSize shown;
  };
  // Shown sizes keep the picture's ratio within 270 wide and 180 high, and zoom is set only when
  // scaling happened. For example, 1000 by 500 becomes 270 by 135, 320 by 240 becomes 240 by 180,
  // and 200 by 100 stays as it is.
  const Case cases[] = {
      {"wide.png", "image/png", L".png", 1, 1000, 500, {270, 135, true}},
      {"tall.jpg", "image/jpeg", L".jpg", 1, 300, 600, {90, 180, true}},
      {"small.bmp", "image/bmp", L".bmp", 1, 200, 100, {200, 100, false}},
      {"tiny.png", "image/png", L".png", 1, 60, 40, {60, 40, false}},
      {"misnamed.jpg", "image/png", L".png", 1, 100, 40, {100, 40, false}},
      {"turned.jpg", "image/jpeg", L".jpg", 1, 500, 1000, {90, 180, true}},
      {"moving.gif", "image/gif", L".gif", 4, 320, 240, {240, 180, true}},
      {"notes.png", "", L"", 0, 0, 0, {}},
      {"cut.png", "", L"", 0, 0, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    fs::path file = At(c.file);
    EXPECT_EQ(platform::GetImageMimeType(file), c.mime);
    EXPECT_EQ(platform::GetImageExtension(file), c.extension);
    // A file that cannot be read reports zero frames and an empty type and extension.
    EXPECT_EQ(platform::GetImageFrameCount(file), c.frames);
    ZoomImage image;
    // Load succeeds exactly for the rows that have a type; the others stop here.
    ASSERT_EQ(image.Load(file), !c.mime.empty());
    if (c.mime.empty()) continue;
    EXPECT_EQ(image.mime_type(), c.mime);
    EXPECT_EQ(image.frames(), c.frames);
    // turned.jpg reports 500 by 1000: the sizes are those of the upright picture after EXIF
    // orientation 6.
    EXPECT_EQ(image.width(), c.width);
    EXPECT_EQ(image.height(), c.height);
    platform::ZoomSize shown = image.DisplaySize();
    EXPECT_EQ(shown.width, c.shown.width);
    EXPECT_EQ(shown.height, c.shown.height);
    EXPECT_EQ(shown.zoom, c.shown.zoom);
  }
  // A picture without size.
  platform::ZoomSize empty = ZoomImage::DisplaySize(0, 0);
  EXPECT_EQ(empty.width, 270);
  EXPECT_EQ(empty.height, 166);
  EXPECT_TRUE(empty.zoom);
}

TEST_F(PictureTest, TheCropKeepsTheCentreAndTheZoomTheWhole) {
  // Blue with a red top band; wide pictures lose their sides, tall ones
  // their top and bottom.
  const std::uint32_t kBlue = 0x3070C0, kRed = 0xE02020;
  ASSERT_TRUE(MakePicture(At("wide.png"), 1000, 500, "png", kBlue, kRed));
  ASSERT_TRUE(MakePicture(At("tall.png"), 300, 600, "png", kBlue, kRed));

  ZoomImage wide;
  ASSERT_TRUE(wide.Load(At("wide.png")));
  ASSERT_TRUE(wide.SaveCrop(At("wide_crop.jpg")));
  EXPECT_EQ(platform::GetImageMimeType(At("wide_crop.jpg")), "image/jpeg");
  // Row 2 of the wide crop still shows the red band, because only the sides are cut.
  EXPECT_TRUE(platform_test::Near(platform_test::PixelAt(At("wide_crop.jpg"), 135, 2), kRed)) << "the top stays";
  ZoomImage tall;
  ASSERT_TRUE(tall.Load(At("tall.png")));
  ASSERT_TRUE(tall.SaveCrop(At("tall_crop.jpg")));
  // Cropping 300 by 600 to a 270 by 180 frame keeps the centre rows, so row 0 already lies past
  // the red band.
  EXPECT_TRUE(platform_test::Near(platform_test::PixelAt(At("tall_crop.jpg"), 135, 0), kBlue)) << "the top is cut";
  int w = 0, h = 0;
  ASSERT_TRUE(gdk_pixbuf_get_file_info(At("tall_crop.jpg").c_str(), &w, &h));
  EXPECT_EQ(w, 270);
  EXPECT_EQ(h, 180);

  // SaveZoomed scales the whole picture to the given size; row 100 of 135 is below the band, so it
  // is blue.
  ASSERT_TRUE(wide.SaveZoomed(At("wide_zoom.jpg"), 270, 135));
  ASSERT_TRUE(gdk_pixbuf_get_file_info(At("wide_zoom.jpg").c_str(), &w, &h));
  EXPECT_EQ(w, 270);
  EXPECT_EQ(h, 135);
  EXPECT_TRUE(platform_test::Near(platform_test::PixelAt(At("wide_zoom.jpg"), 135, 100), kBlue));
}

TEST_F(PictureTest, ExifOrientationsTurnThePictureUpright) {
  // The stored top band is red; where it lands once upright.
  struct Case {
    int orientation;
    int x, y;  // a pixel of the upright picture that is red
    int w, h;
  };
  // The picture is stored 40 by 20 with the band at the top. Orientation 3 turns it over, so the
  // band becomes bottom row 19. Orientations 6 and 8 swap the size to 20 by 40, putting the band
  // in right column 19 or left column 0.
  const Case cases[] = {{1, 20, 0, 40, 20}, {3, 20, 19, 40, 20}, {6, 19, 20, 20, 40}, {8, 0, 20, 20, 40}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.orientation);
    fs::path file = At("o" + std::to_string(c.orientation) + ".jpg");
    // The tolerance of 40 in the check below allows for JPEG's lossy colours.
    ASSERT_TRUE(MakePicture(file, 40, 20, "jpeg", 0x2040F0, 0xF02020));
    platform_test::AddExifOrientation(file, c.orientation);
    GdkPixbuf* upright = platform::LoadUprightPicture(file);
    ASSERT_NE(upright, nullptr);
    EXPECT_EQ(gdk_pixbuf_get_width(upright), c.w);
    EXPECT_EQ(gdk_pixbuf_get_height(upright), c.h);
    ASSERT_TRUE(platform::SavePicture(upright, At("upright.png")));
    g_object_unref(upright);
    EXPECT_TRUE(platform_test::Near(platform_test::PixelAt(At("upright.png"), c.x, c.y), 0xF02020, 40));
  }
}

TEST_F(PictureTest, TheExtensionChoosesTheEncoding) {
  // An 8 by 6 picture with alpha, filled with red at alpha 0x80.
  GdkPixbuf* p = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 8, 6);
  gdk_pixbuf_fill(p, 0xFF000080);
  struct Case {
    const char* name;
    std::string mime;  // "" : refused, nothing written
  };
  // Extensions match case-insensitively, as b.JPG shows. gif, tiff, no extension and a missing
  // folder are all refused.
  const Case cases[] = {{"a.png", "image/png"},  {"b.JPG", "image/jpeg"}, {"c.jpeg", "image/jpeg"},
                        {"d.bmp", "image/bmp"},  {"e.gif", ""},           {"f.tiff", ""},
                        {"noext", ""},           {"missing/g.png", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(platform::SavePicture(p, At(c.name)), !c.mime.empty());
    EXPECT_EQ(platform::GetImageMimeType(At(c.name)), c.mime);
  }
  g_object_unref(p);
  // A JPEG has no transparency: what was see-through becomes white.
  EXPECT_TRUE(platform_test::Near(platform_test::PixelAt(At("b.JPG"), 3, 3), 0xFF7F7F));
  // Only the written pictures are left: no temporary file stays behind.
  int files = 0;
  for (const auto& entry : fs::directory_iterator(folder_.path())) files += entry.is_regular_file() ? 1 : 0;
  // The four are a.png, b.JPG, c.jpeg and d.bmp; refused saves leave no file behind.
  EXPECT_EQ(files, 4);
}

TEST_F(PictureTest, SurfacesAreWrittenWithTheirOwnColours) {
  // Cairo keeps ARGB32 pixels premultiplied, so the stored red at alpha 0.5 is about 128, not 255.
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 4, 4);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgba(cr, 1, 0, 0, 0.5);
  cairo_paint(cr);
  cairo_destroy(cr);
  ASSERT_TRUE(platform::SaveSurface(s, At("half.png")));
  cairo_surface_destroy(s);
  GdkPixbuf* back = gdk_pixbuf_new_from_file(At("half.png").c_str(), nullptr);
  ASSERT_NE(back, nullptr);
  const guchar* px = gdk_pixbuf_get_pixels(back);
  // Reading back 255 for red, with alpha near 128, shows SaveSurface undid the premultiplication;
  // this assumes the PNG loads with four channels.
  EXPECT_EQ(px[0], 255);
  EXPECT_EQ(px[1], 0);
  EXPECT_NEAR(px[3], 128, 1);
  g_object_unref(back);
}

}  // namespace
