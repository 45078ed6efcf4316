/*
 * Builds test inputs for the screenshot tests from Cairo image surfaces and flat pixel vectors. It
 * makes solid-filled surfaces, a pattern that changes at every pixel and a painted desktop whose
 * window frames are known, and it reads picture files back through GdkPixbuf. Pixel returns a
 * surface's raw 32-bit words after a flush, so its values are in Cairo's native ARGB32 layout with
 * premultiplied alpha. MakeFakeDesktop and ReadPng instead return 0xAARRGGBB words in row-major
 * vectors of width times height. Surfaces from NewSurface and MakePattern belong to the caller,
 * who must destroy them.
 */
#include "media/capture_test_util.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <pango/pangocairo.h>

#include "framework/ui/private_kit_test_util.h"
#include "framework/ui/render.h"

namespace capture_test {

// Every capture test passes this one fixed home name, and the function returns the path that the
// kit helper gives back.
const std::filesystem::path& StartKit() { return kit_test::StartKitInPrivateHome("orv_capture"); }

// argb is 0xAARRGGBB. For example, 0xFF3366CC gives alpha 1.0, red 0x33/255 = 0.2, green 0x66/255
// = 0.4 and blue 0xCC/255 = 0.8.
cairo_surface_t* NewSurface(int width, int height, std::uint32_t argb) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* cr = cairo_create(s);
  // Each channel is shifted down and masked to one byte, then scaled to 0..1. Alpha needs no mask,
  // because a shift of 24 leaves only eight bits.
  cairo_set_source_rgba(cr, ((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0, (argb & 0xFF) / 255.0,
                        (argb >> 24) / 255.0);
  // SOURCE writes the colour as given instead of blending it with what the surface already holds.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
  // The flush makes sure pending drawing reaches the data before anything reads it directly, as
  // Pixel does.
  cairo_surface_flush(s);
  return s;
}

// Rows are found by stride, the row length in bytes, which can be larger than width*4. No bounds
// are checked, so x and y must lie inside the surface.
std::uint32_t Pixel(cairo_surface_t* surface, int x, int y) {
  cairo_surface_flush(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  return reinterpret_cast<const std::uint32_t*>(data + y * cairo_image_surface_get_stride(surface))[x];
}

cairo_surface_t* MakePattern(int width, int height) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  // Cairo expects this order for writing pixels by hand: flush before touching the data, and mark
  // the surface dirty afterwards.
  cairo_surface_flush(s);
  unsigned char* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(data + y * stride);
    for (int x = 0; x < width; ++x) {
      // Worked example at x=10, y=5: red is (70+15)&0xFF = 85, green is 0xE0 because (1+0)%2 is 1,
      // and blue is 10^5 = 15. A one-pixel shift changes red by 7 across or 3 down.
      std::uint32_t r = static_cast<std::uint32_t>((x * 7 + y * 3) & 0xFF);
      std::uint32_t g = ((x / 8 + y / 8) % 2) ? 0xE0u : 0x30u;
      std::uint32_t b = static_cast<std::uint32_t>((x ^ y) & 0xFF);
      // Alpha is always 0xFF, so each pixel's premultiplied form and its plain form are the same.
      row[x] = 0xFF000000u | (r << 16) | (g << 8) | b;
    }
  }
  // This tells Cairo that the data changed outside its drawing calls, so later reads and uses as a
  // source see the new pixels.
  cairo_surface_mark_dirty(s);
  return s;
}

FakeDesktop MakeFakeDesktop(int width, int height) {
  FakeDesktop desktop;
  desktop.width = width;
  desktop.height = height;
  // Frames are given as left, top, right, bottom. The first spans 60..420 by 50..330 and the
  // second 300..760 by 180..520, so they overlap over 300..420 by 180..330.
  desktop.windows = {{"Orders - report", 60, 50, 420, 330}, {"Notes", 300, 180, 760, 520}};
  // RGB24 has no alpha, and its top byte is unused. That is why each pixel is ORed with 0xFF000000
  // when it is copied out.
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  cairo_t* cr = cairo_create(s);
  // The gradient runs diagonally from the top-left corner to the bottom-right, so the background
  // colour varies across the picture.
  cairo_pattern_t* sky = cairo_pattern_create_linear(0, 0, width, height);
  cairo_pattern_add_color_stop_rgb(sky, 0, 0.30, 0.45, 0.62);
  cairo_pattern_add_color_stop_rgb(sky, 1, 0.12, 0.20, 0.33);
  cairo_set_source(cr, sky);
  cairo_paint(cr);
  cairo_pattern_destroy(sky);
  // With antialiasing off, the rectangles have hard edges and the pixels inside them hold exactly
  // the fill colours.
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  const double fills[][3] = {{0.97, 0.97, 0.95}, {0.90, 0.95, 1.0}};
  // Back to front, so the first window covers the second.
  for (int i = static_cast<int>(desktop.windows.size()) - 1; i >= 0; --i) {
    const FakeDesktop::Frame& f = desktop.windows[static_cast<std::size_t>(i)];
    cairo_set_source_rgb(cr, fills[i][0], fills[i][1], fills[i][2]);
    cairo_rectangle(cr, f.left, f.top, f.right - f.left, f.bottom - f.top);
    cairo_fill(cr);
    // The first window gets a blue title bar and the second a grey one, so captures can tell the
    // two apart.
    cairo_set_source_rgb(cr, i == 0 ? 0.18 : 0.35, i == 0 ? 0.50 : 0.38, i == 0 ? 0.93 : 0.45);
    cairo_rectangle(cr, f.left, f.top, f.right - f.left, 28);
    cairo_fill(cr);
    // The number of lines is (height - 50) / 22. The first window is 280 high and gets 10 lines;
    // the second is 340 high and gets 13. Every third line (2, 5, 8...) is drawn at 0.6 of the
    // width instead of 0.9.
    for (int line = 0; line < (f.bottom - f.top - 50) / 22; ++line) {
      cairo_set_source_rgb(cr, 0.55, 0.58, 0.62);
      cairo_rectangle(cr, f.left + 16, f.top + 44 + line * 22, (f.right - f.left - 32) * (line % 3 == 2 ? 0.6 : 0.9), 8);
      cairo_fill(cr);
    }
  }
  cairo_destroy(cr);
  cairo_surface_flush(s);
  // The size is computed in size_t so that width times height does not overflow int.
  desktop.pixels.resize(static_cast<std::size_t>(width) * height);
  const unsigned char* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < height; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + y * stride);
    for (int x = 0; x < width; ++x) desktop.pixels[static_cast<std::size_t>(y) * width + x] = row[x] | 0xFF000000u;
  }
  cairo_surface_destroy(s);
  return desktop;
}

// This loads any format that GdkPixbuf can read. The error out-parameter is nullptr, so a failure
// shows only as a null pixbuf.
bool ReadPng(const std::filesystem::path& file, int* width, int* height, std::vector<std::uint32_t>* pixels) {
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(file.c_str(), nullptr);
  if (!pixbuf) return false;
  *width = gdk_pixbuf_get_width(pixbuf);
  *height = gdk_pixbuf_get_height(pixbuf);
  // channels is 3 without alpha and 4 with it. The stride can be larger than width*channels, so
  // each pixel is located as y*stride + x*channels.
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  const guchar* data = gdk_pixbuf_get_pixels(pixbuf);
  pixels->assign(static_cast<std::size_t>(*width) * *height, 0);
  for (int y = 0; y < *height; ++y) {
    for (int x = 0; x < *width; ++x) {
      const guchar* p = data + y * stride + x * channels;
      // Pixbuf bytes come in the order R, G, B and then A when present, and they are not
      // premultiplied. Pictures without alpha get 0xFF.
      std::uint32_t a = channels == 4 ? p[3] : 0xFF;
      (*pixels)[static_cast<std::size_t>(y) * *width + x] = (a << 24) | (p[0] << 16) | (p[1] << 8) | p[2];
    }
  }
  // This drops the reference that gdk_pixbuf_new_from_file returned; the pixels have already been
  // copied into the vector.
  g_object_unref(pixbuf);
  return true;
}

HolderWindow::HolderWindow(int width, int height) {
  // Creates the window at 0,0 with the requested size and no parent. The root box is attached
  // next, and root stays pointing at it so tests can add controls.
  Create(nullptr, L"holder", 0, 0, true, ui::UiRect(0, 0, width, height));
  root = new ui::VBox;
  AttachRoot(root);
}

}  // namespace capture_test
