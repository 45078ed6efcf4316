#include "media/capture_test_util.h"

#include "framework/ui/private_kit_test_util.h"

namespace capture_test {

const std::filesystem::path& StartKit() { return kit_test::StartKitInPrivateHome("orv_capture"); }

cairo_surface_t* NewSurface(int width, int height, std::uint32_t argb) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgba(cr, ((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0, (argb & 0xFF) / 255.0,
                        (argb >> 24) / 255.0);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(s);
  return s;
}

std::uint32_t Pixel(cairo_surface_t* surface, int x, int y) {
  cairo_surface_flush(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  return reinterpret_cast<const std::uint32_t*>(data + y * cairo_image_surface_get_stride(surface))[x];
}

cairo_surface_t* MakePattern(int width, int height) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_surface_flush(s);
  unsigned char* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(data + y * stride);
    for (int x = 0; x < width; ++x) {
      std::uint32_t r = static_cast<std::uint32_t>((x * 7 + y * 3) & 0xFF);
      std::uint32_t g = ((x / 8 + y / 8) % 2) ? 0xE0u : 0x30u;
      std::uint32_t b = static_cast<std::uint32_t>((x ^ y) & 0xFF);
      row[x] = 0xFF000000u | (r << 16) | (g << 8) | b;
    }
  }
  cairo_surface_mark_dirty(s);
  return s;
}

HolderWindow::HolderWindow(int width, int height) {
  Create(nullptr, L"holder", 0, 0, true, ui::UiRect(0, 0, width, height));
  root = new ui::VBox;
  AttachRoot(root);
}

}  // namespace capture_test
