#pragma once
// Support of the screenshot tool's tests: the kit started once in a private
// home, picture helpers over Cairo image surfaces, and a plain window that
// holds controls under test.

#include <cairo.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/ui/box.h"
#include "framework/ui/window.h"

namespace capture_test {

// The installation folder of the test program's private home.
const std::filesystem::path& StartKit();

// A white picture of a size.
cairo_surface_t* NewSurface(int width, int height, std::uint32_t argb = 0xFFFFFFFFu);
std::uint32_t Pixel(cairo_surface_t* surface, int x, int y);
// A busy, made pattern: stripes, squares and gradients that differ at
// every pixel, so that any filter or offset shows.
cairo_surface_t* MakePattern(int width, int height);

// A desktop to capture: a soft background with two windows of solid
// colours and known frames, each with a title bar and a few lines of text.
struct FakeDesktop {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;  // 0xFFRRGGBB
  struct Frame {
    std::string title;
    int left, top, right, bottom;  // right and bottom exclusive
  };
  std::vector<Frame> windows;  // front to back
};
FakeDesktop MakeFakeDesktop(int width, int height);
// A picture file's pixels (0xAARRGGBB, unpremultiplied); false when unreadable.
bool ReadPng(const std::filesystem::path& file, int* width, int* height, std::vector<std::uint32_t>* pixels);

// A window with a vertical root box, for controls that need one.
class HolderWindow : public ui::Window {
 public:
  HolderWindow(int width, int height);
  ui::Box* root = nullptr;
};

}  // namespace capture_test
