#pragma once
// A small PNG writer for the demo pictures: 8-bit RGBA, no interlace.

#include <cstdint>
#include <string>
#include <vector>

namespace peer {

// `rgba` holds width * height * 4 bytes, rows top to bottom. Returns the
// file's bytes; empty when the sizes do not match.
std::string EncodePng(int width, int height, const std::vector<uint8_t>& rgba);

// A square picture of `size` pixels: a disc of the given colour on a light
// ground, enough to tell avatars and goods apart on screen.
std::vector<uint8_t> DrawDisc(int size, uint8_t red, uint8_t green, uint8_t blue);

}  // namespace peer
