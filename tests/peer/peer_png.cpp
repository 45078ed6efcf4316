/*
 * Builds small PNG images in memory. DrawDisc produces RGBA pixels of a filled disc on a light
 * grey square. EncodePng wraps any RGBA buffer as an 8-bit, unfiltered, zlib-compressed PNG made
 * of IHDR, IDAT and IEND chunks.
 */
#include "peer/peer_png.h"

#include <zlib.h>

namespace peer {

namespace {

// Writes the value big-endian, as PNG stores every integer.
void PutU32(std::string* out, uint32_t value) {
  out->push_back(static_cast<char>(value >> 24));
  out->push_back(static_cast<char>(value >> 16));
  out->push_back(static_cast<char>(value >> 8));
  out->push_back(static_cast<char>(value));
}

void PutChunk(std::string* out, const char* type, const std::string& data) {
  PutU32(out, static_cast<uint32_t>(data.size()));
  std::string typed = std::string(type, 4) + data;
  out->append(typed);
  // The CRC covers the chunk type and data but not the length.
  uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size()));
  PutU32(out, static_cast<uint32_t>(crc));
}

}  // namespace

std::string EncodePng(int width, int height, const std::vector<uint8_t>& rgba) {
  // Zero sizes or a buffer of the wrong size give an empty string, which WriteDemoPictures treats
  // as failure.
  if (width <= 0 || height <= 0 || rgba.size() != static_cast<size_t>(width) * height * 4) return {};
  std::string header;
  PutU32(&header, static_cast<uint32_t>(width));
  PutU32(&header, static_cast<uint32_t>(height));
  header += std::string("\x08\x06\x00\x00\x00", 5);  // depth 8, RGBA, deflate, no filter, no interlace

  // Each row starts with filter type 0 (none).
  std::string raw;
  // Each row gets one filter byte, so 96 by 96 pixels make 96 * (1 + 384) = 36960 raw bytes.
  raw.reserve(rgba.size() + height);
  for (int y = 0; y < height; ++y) {
    raw.push_back('\0');
    raw.append(reinterpret_cast<const char*>(rgba.data()) + static_cast<size_t>(y) * width * 4,
               static_cast<size_t>(width) * 4);
  }
  // compressBound leaves room for the worst case, and packed is then cut to the size compress2
  // reports.
  uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
  std::string packed(packed_size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(&packed[0]), &packed_size, reinterpret_cast<const Bytef*>(raw.data()),
                static_cast<uLong>(raw.size()), Z_BEST_COMPRESSION) != Z_OK) {
    return {};
  }
  packed.resize(packed_size);

  std::string png("\x89PNG\r\n\x1a\n", 8);
  PutChunk(&png, "IHDR", header);
  PutChunk(&png, "IDAT", packed);
  PutChunk(&png, "IEND", "");
  return png;
}

std::vector<uint8_t> DrawDisc(int size, uint8_t red, uint8_t green, uint8_t blue) {
  std::vector<uint8_t> pixels(static_cast<size_t>(size) * size * 4);
  // For size 96 the centre is 47.5 and the radius 40.32, leaving a margin of about seven pixels
  // around the disc.
  double centre = (size - 1) / 2.0;
  double radius = size * 0.42;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      double dx = x - centre, dy = y - centre;
      bool inside = dx * dx + dy * dy <= radius * radius;
      uint8_t* p = &pixels[(static_cast<size_t>(y) * size + x) * 4];
      p[0] = inside ? red : 240;
      p[1] = inside ? green : 240;
      p[2] = inside ? blue : 240;
      // Every pixel is fully opaque, whether inside the disc or outside it.
      p[3] = 255;
    }
  }
  return pixels;
}

}  // namespace peer
