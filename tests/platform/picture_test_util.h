#pragma once
// Pictures made for tests: solid or split colours through gdk-pixbuf, a JPEG
// with an EXIF orientation, and an animated GIF made by ffmpeg.

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/process.h"
#include "platform/temp_folder_test_util.h"

namespace platform_test {

// A w x h picture of colour rgb (0xRRGGBB) whose top quarter is top_rgb
// (a band wide enough to survive JPEG), saved as format ("png", "jpeg",
// "bmp").
inline bool MakePicture(const std::filesystem::path& file, int w, int h, const char* format,
                        std::uint32_t rgb = 0x3070C0, std::uint32_t top_rgb = 0x3070C0) {
  GdkPixbuf* p = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, w, h);
  gdk_pixbuf_fill(p, (rgb << 8) | 0xFF);
  GdkPixbuf* top = gdk_pixbuf_new_subpixbuf(p, 0, 0, w, h / 4 > 0 ? h / 4 : 1);
  gdk_pixbuf_fill(top, (top_rgb << 8) | 0xFF);
  g_object_unref(top);
  bool ok = std::string(format) == "jpeg"
                ? gdk_pixbuf_save(p, file.c_str(), format, nullptr, "quality", "100", nullptr)
                : gdk_pixbuf_save(p, file.c_str(), format, nullptr, nullptr);
  g_object_unref(p);
  return ok;
}

// Puts an EXIF block with one orientation entry after the JPEG's start.
inline void AddExifOrientation(const std::filesystem::path& jpeg, int orientation) {
  std::string bytes = ReadBytes(jpeg);
  std::string tiff = std::string("II*\0", 4) + std::string("\x08\0\0\0", 4) + std::string("\x01\0", 2) +
                     std::string("\x12\x01\x03\0\x01\0\0\0", 8) + static_cast<char>(orientation) +
                     std::string("\0\0\0", 3) + std::string("\0\0\0\0", 4);
  std::string payload = std::string("Exif\0\0", 6) + tiff;
  std::size_t length = payload.size() + 2;
  std::string app1 = std::string("\xFF\xE1", 2) + static_cast<char>(length >> 8) + static_cast<char>(length & 0xFF) +
                     payload;
  WriteBytes(jpeg, bytes.substr(0, 2) + app1 + bytes.substr(2));
}

// An animated GIF of `frames` frames (colours changing) by ffmpeg.
inline bool MakeAnimatedGif(const std::filesystem::path& gif, int w, int h, int frames) {
  std::string size = std::to_string(w) + "x" + std::to_string(h);
  platform::ProcessResult r = platform::RunProcess(
      {"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=" + size + ":rate=5", "-frames:v",
       std::to_string(frames), "file:" + gif.string()},
      std::chrono::seconds(60));
  return r.exit_code == 0;
}

// The colour (0xRRGGBB) of a pixel of a picture file, upright as stored.
inline std::uint32_t PixelAt(const std::filesystem::path& file, int x, int y) {
  GdkPixbuf* p = gdk_pixbuf_new_from_file(file.c_str(), nullptr);
  if (!p) return 0xFFFFFFFF;
  const guchar* px = gdk_pixbuf_get_pixels(p) + y * gdk_pixbuf_get_rowstride(p) + x * gdk_pixbuf_get_n_channels(p);
  std::uint32_t rgb = (px[0] << 16) | (px[1] << 8) | px[2];
  g_object_unref(p);
  return rgb;
}

// Whether two colours are within tolerance on every channel (JPEG drift).
inline bool Near(std::uint32_t a, std::uint32_t b, int tolerance = 12) {
  for (int shift = 0; shift <= 16; shift += 8) {
    int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
    if (d > tolerance || d < -tolerance) return false;
  }
  return true;
}

}  // namespace platform_test
