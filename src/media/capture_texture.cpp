/*
 * Makes the mosaic and blur textures from a copy of an image surface, leaving the source
 * untouched. CopyOf paints the source into a new ARGB32 surface; the mosaic replaces each cell
 * with its per-channel mean, and the blur runs three rounds of horizontal then vertical box passes
 * through BoxLine, repeating edge pixels past the ends. Both write pixel memory directly and mark
 * the surface dirty, and hand the new surface to the caller.
 */
#include "media/capture_texture.h"

#include <cairo.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace ui {

namespace {

cairo_surface_t* CopyOf(cairo_surface_t* source) {
  // Only image surfaces are accepted, because the results are made by reading and writing pixel
  // memory directly.
  if (!source || cairo_surface_get_type(source) != CAIRO_SURFACE_TYPE_IMAGE) return nullptr;
  cairo_surface_flush(source);
  const int w = cairo_image_surface_get_width(source), h = cairo_image_surface_get_height(source);
  // A zero-sized source still gives a 1x1 surface, so the later loops and divisions always have a
  // pixel.
  cairo_surface_t* copy = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(1, w), std::max(1, h));
  cairo_t* cr = cairo_create(copy);
  // SOURCE replaces the new surface's pixels, alpha included, instead of blending over them.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr, source, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(copy);
  return copy;
}

std::uint32_t* Row(cairo_surface_t* s, int y) {
  // Rows are addressed by stride, which may exceed width times four.
  return reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s));
}

// One box pass along a line of n pixels, each channel, in place.
void BoxLine(std::uint32_t* line, int n, int step, int radius, std::vector<std::uint32_t>& scratch) {
  // The line is copied first because results are written in place and would otherwise feed back
  // into the running sum.
  scratch.resize(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) scratch[static_cast<std::size_t>(i)] = line[i * step];
  std::uint32_t sum[4] = {0, 0, 0, 0};
  auto add = [&](std::uint32_t px, int sign) {
    // Subtraction is done by adding a negative value cast to unsigned; the modular wrap cancels,
    // so each sum stays the window's true total.
    for (int c = 0; c < 4; ++c) sum[c] += static_cast<std::uint32_t>(sign * static_cast<int>((px >> (8 * c)) & 0xFF));
  };
  // Indexes past either end are clamped, so edge pixels are repeated rather than read as black.
  auto at = [&](int i) { return scratch[static_cast<std::size_t>(std::clamp(i, 0, n - 1))]; };
  // The first window covers -radius to radius around pixel 0.
  for (int i = -radius; i <= radius; ++i) add(at(i), 1);
  const std::uint32_t window = static_cast<std::uint32_t>(2 * radius + 1);
  for (int i = 0; i < n; ++i) {
    std::uint32_t px = 0;
    // Rounded division: radius 2 gives a window of 5, and a sum of 12 becomes (12 + 2) / 5 = 2.
    for (int c = 0; c < 4; ++c) px |= ((sum[c] + window / 2) / window) << (8 * c);
    line[i * step] = px;
    // The window slides one pixel: the entering pixel is added and the leaving one removed.
    add(at(i + radius + 1), 1);
    add(at(i - radius), -1);
  }
}

}  // namespace

cairo_surface_t* MakeMosaicTexture(cairo_surface_t* source, int cell_size) {
  cairo_surface_t* out = CopyOf(source);
  if (!out) return nullptr;
  const int cell = std::max(1, cell_size);
  const int w = cairo_image_surface_get_width(out), h = cairo_image_surface_get_height(out);
  // Cells start at the origin, so the last ones may be smaller: width 10 with cell 4 gives columns
  // 0-3, 4-7 and 8-9.
  for (int y0 = 0; y0 < h; y0 += cell) {
    const int y1 = std::min(h, y0 + cell);
    for (int x0 = 0; x0 < w; x0 += cell) {
      const int x1 = std::min(w, x0 + cell);
      std::uint64_t sum[4] = {0, 0, 0, 0};
      for (int y = y0; y < y1; ++y) {
        const std::uint32_t* row = Row(out, y);
        for (int x = x0; x < x1; ++x) {
          for (int c = 0; c < 4; ++c) sum[c] += (row[x] >> (8 * c)) & 0xFF;
        }
      }
      // n counts the pixels actually in the possibly clipped cell, so edge cells are not averaged
      // with pixels that are not there.
      const std::uint64_t n = static_cast<std::uint64_t>((y1 - y0) * (x1 - x0));
      std::uint32_t mean = 0;
      for (int c = 0; c < 4; ++c) mean |= static_cast<std::uint32_t>((sum[c] + n / 2) / n) << (8 * c);
      for (int y = y0; y < y1; ++y) std::fill(Row(out, y) + x0, Row(out, y) + x1, mean);
    }
  }
  // Cairo is told the pixels changed behind its back, so it drops anything it cached for this
  // surface.
  cairo_surface_mark_dirty(out);
  return out;
}

// The radius is never below 2, even for cell sizes of 1 or less.
int BlurRadiusOfCell(int cell_size) { return std::max(2, cell_size); }

cairo_surface_t* MakeBlurTexture(cairo_surface_t* source, int cell_size) {
  cairo_surface_t* out = CopyOf(source);
  if (!out) return nullptr;
  const int w = cairo_image_surface_get_width(out), h = cairo_image_surface_get_height(out);
  // The stride in pixels is the step between vertical neighbours in the column passes.
  const int stride_px = cairo_image_surface_get_stride(out) / 4;
  const int radius = BlurRadiusOfCell(cell_size);
  std::vector<std::uint32_t> scratch;
  for (int pass = 0; pass < 3; ++pass) {
    for (int y = 0; y < h; ++y) BoxLine(Row(out, y), w, 1, radius, scratch);
    std::uint32_t* base = Row(out, 0);
    // Each column starts at its pixel in row 0 and steps one row at a time.
    for (int x = 0; x < w; ++x) BoxLine(base + x, h, stride_px, radius, scratch);
  }
  cairo_surface_mark_dirty(out);
  return out;
}

}  // namespace ui
