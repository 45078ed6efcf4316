#pragma once
// Reading back what a window painted: its surface inside a rectangle (a
// control's position, for instance).

#include <cairo.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "framework/ui/ui_types.h"
#include "framework/ui/window.h"

namespace ui_test {

// Calls f(x, red, green, blue) for every pixel the window painted inside
// the rectangle (after PaintNow).
template <typename F>
void ForEachPixelIn(ui::Window* window, const ui::UiRect& r, F f) {
  cairo_surface_t* surface = window->GetSurface();
  if (!surface) return;
  cairo_surface_flush(surface);
  const int width = cairo_image_surface_get_width(surface);
  const int height = cairo_image_surface_get_height(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  for (int y = std::max(0, r.top); y < std::min(height, r.bottom); ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + y * stride);
    for (int x = std::max(0, r.left); x < std::min(width, r.right); ++x) {
      const std::uint32_t p = row[x];
      f(x, static_cast<int>((p >> 16) & 0xFF), static_cast<int>((p >> 8) & 0xFF), static_cast<int>(p & 0xFF));
    }
  }
}

// The darkest channel painted inside the rectangle: text drawn on a light
// ground never comes out darker than its own colour.
inline int DarkestIn(ui::Window* window, const ui::UiRect& r) {
  int darkest = 255;
  ForEachPixelIn(window, r, [&](int, int r, int g, int b) { darkest = std::min({darkest, r, g, b}); });
  return darkest;
}

// Pixels inside the rectangle within a few steps of the colour 0xRRGGBB.
inline int CountColourIn(ui::Window* window, const ui::UiRect& r, std::uint32_t rgb) {
  int count = 0;
  ForEachPixelIn(window, r, [&](int, int r, int g, int b) {
    if (std::abs(r - static_cast<int>(rgb >> 16 & 0xFF)) < 8 && std::abs(g - static_cast<int>(rgb >> 8 & 0xFF)) < 8 &&
        std::abs(b - static_cast<int>(rgb & 0xFF)) < 8) {
      ++count;
    }
  });
  return count;
}

// The rightmost column inside the rectangle with a pixel that passes
// pred(red, green, blue); -1 when none does.
template <typename Pred>
int RightmostIn(ui::Window* window, const ui::UiRect& r, Pred pred) {
  int rightmost = -1;
  ForEachPixelIn(window, r, [&](int x, int r, int g, int b) {
    if (pred(r, g, b)) rightmost = std::max(rightmost, x);
  });
  return rightmost;
}

}  // namespace ui_test
