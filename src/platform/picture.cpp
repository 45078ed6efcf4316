/*
 * Judges a picture file's kind by its first bytes and then confirms it with gdk-pixbuf's header
 * reader; the MIME type, extension and frame count all go through that one check, so a file
 * gdk-pixbuf cannot read counts as no picture. Frame counts walk a GIF's block structure in
 * memory. Saving picks the gdk-pixbuf writer by extension, lays JPEG pictures over white, writes
 * to a temporary sibling and renames it into place. Cairo surfaces are first turned into
 * un-premultiplied pixbufs and then saved the same way.
 */
#include "platform/picture.h"

#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <system_error>
#include <vector>

#include "framework/base/logger.h"
#include "framework/base/string_util.h"
#include "platform/local_name.h"

namespace platform {

namespace {

constexpr const char* kLogSource = "picture";

enum class Kind { kNone, kJpeg, kPng, kGif, kBmp };

struct KindInfo {
  const char* mime;
  const wchar_t* extension;
};

KindInfo Describe(Kind kind) {
  switch (kind) {
    case Kind::kJpeg: return {"image/jpeg", L".jpg"};
    case Kind::kPng: return {"image/png", L".png"};
    case Kind::kGif: return {"image/gif", L".gif"};
    case Kind::kBmp: return {"image/bmp", L".bmp"};
    case Kind::kNone: break;
  }
  // kNone, and any value outside the switch, gives empty strings, which the public getters return
  // as they are for non-pictures.
  return {"", L""};
}

std::string ReadHead(const std::filesystem::path& file, std::size_t bytes) {
  std::ifstream in(file, std::ios::binary);
  std::string head(bytes, '\0');
  // A missing or short file leaves head shorter than asked, possibly empty, and SniffKind then
  // finds no kind.
  in.read(head.data(), static_cast<std::streamsize>(bytes));
  head.resize(static_cast<std::size_t>(in.gcount()));
  return head;
}

Kind SniffKind(const std::string& head) {
  auto starts = [&head](const char* magic, std::size_t n) { return head.size() >= n && head.compare(0, n, magic, n) == 0; };
  if (starts("\xFF\xD8\xFF", 3)) return Kind::kJpeg;
  if (starts("\x89PNG\r\n\x1A\n", 8)) return Kind::kPng;
  if (starts("GIF87a", 6) || starts("GIF89a", 6)) return Kind::kGif;
  if (starts("BM", 2)) return Kind::kBmp;
  return Kind::kNone;
}

// The kind by content, when gdk-pixbuf can read the file too.
Kind ReadableKind(const std::filesystem::path& file) {
  // Eight bytes cover the longest signature checked, and sniffing first keeps gdk-pixbuf from
  // reading files that cannot match.
  Kind kind = SniffKind(ReadHead(file, 8));
  if (kind == Kind::kNone) return kind;
  int w = 0, h = 0;
  return gdk_pixbuf_get_file_info(file.c_str(), &w, &h) && w > 0 && h > 0 ? kind : Kind::kNone;
}

// Counts the image blocks of a GIF; a damaged tail ends the count with
// what was whole.
int CountGifFrames(const std::string& gif) {
  // Blocks follow the 13-byte header. Byte 10 can flag a global colour table of 3 << (n + 1)
  // bytes; n = 7 gives 768 bytes, so blocks start at 781.
  std::size_t at = 13;
  if (gif.size() < at) return 0;
  auto byte = [&gif](std::size_t i) { return static_cast<unsigned char>(gif[i]); };
  if (byte(10) & 0x80) at += 3u << ((byte(10) & 0x07) + 1);
  // Data sub-blocks carry a length prefix and end with a zero length. Running off the end returns
  // false, and the caller then stops counting.
  auto skip_sub_blocks = [&]() {
    while (at < gif.size()) {
      std::size_t n = byte(at);
      at += 1 + n;
      if (n == 0) return true;
    }
    return false;
  };
  int frames = 0;
  while (at < gif.size()) {
    unsigned char block = byte(at);
    if (block == 0x3B) break;
    if (block == 0x21) {
      // Skips the extension's introducer and label bytes before its sub-blocks.
      at += 2;
      if (!skip_sub_blocks()) break;
    } else if (block == 0x2C) {
      // An image descriptor is 10 bytes with its flags last, and a frame counts only once its data
      // sub-blocks end whole.
      if (at + 10 > gif.size()) break;
      unsigned char flags = byte(at + 9);
      at += 10;
      if (flags & 0x80) at += 3u << ((flags & 0x07) + 1);
      at += 1;  // the LZW code size
      if (!skip_sub_blocks()) break;
      ++frames;
    } else {
      // Any other byte stops the walk, and the frames counted so far stand.
      break;
    }
  }
  return frames;
}

const char* SaverFor(const std::filesystem::path& file) {
  // Lower-cased, so ".JPG" and ".Jpeg" both pick jpeg. Any other extension, ".gif" included, gives
  // no saver.
  std::string extension = nbase::AsciiLower(file.extension().string());
  if (extension == ".png") return "png";
  if (extension == ".jpg" || extension == ".jpeg") return "jpeg";
  if (extension == ".bmp") return "bmp";
  return nullptr;
}

// The picture laid over white, without alpha.
GdkPixbuf* OverWhite(GdkPixbuf* picture) {
  int w = gdk_pixbuf_get_width(picture), h = gdk_pixbuf_get_height(picture);
  GdkPixbuf* flat = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, w, h);
  if (!flat) return nullptr;
  gdk_pixbuf_fill(flat, 0xFFFFFFFF);
  // At scale 1 and full overall alpha, each pixel is blended over the white fill. The caller owns
  // the new pixbuf and must unref it.
  gdk_pixbuf_composite(picture, flat, 0, 0, w, h, 0, 0, 1, 1, GDK_INTERP_NEAREST, 255);
  return flat;
}

}  // namespace

std::string GetImageMimeType(const std::filesystem::path& file) { return Describe(ReadableKind(file)).mime; }

std::wstring GetImageExtension(const std::filesystem::path& file) { return Describe(ReadableKind(file)).extension; }

int GetImageFrameCount(const std::filesystem::path& file) {
  Kind kind = ReadableKind(file);
  if (kind == Kind::kNone) return 0;
  if (kind != Kind::kGif) return 1;
  std::error_code ec;
  auto size = std::filesystem::file_size(file, ec);
  if (ec) return 0;
  // The whole file is read into memory for the block walk.
  return CountGifFrames(ReadHead(file, static_cast<std::size_t>(size)));
}

GdkPixbuf* LoadUprightPicture(const std::filesystem::path& file) {
  GError* error = nullptr;
  GdkPixbuf* raw = gdk_pixbuf_new_from_file(file.c_str(), &error);
  if (!raw) {
    QLOG_WAR(kLogSource, L"cannot decode a picture: {0}") << (error ? error->message : "unknown");
    g_clear_error(&error);
    return nullptr;
  }
  // Reads the "orientation" option the JPEG loader takes from EXIF and
  // turns or mirrors the picture for 2 to 8; 1 and anything else stay.
  GdkPixbuf* upright = gdk_pixbuf_apply_embedded_orientation(raw);
  g_object_unref(raw);
  return upright;
}

bool SavePicture(GdkPixbuf* picture, const std::filesystem::path& file, int jpeg_quality) {
  const char* saver = SaverFor(file);
  if (!picture || !saver) return false;
  GdkPixbuf* to_write = picture;
  // Quality is clamped to 0–100, so 150 writes "100" and -5 writes "0".
  std::string quality = std::to_string(jpeg_quality < 0 ? 0 : jpeg_quality > 100 ? 100 : jpeg_quality);
  bool jpeg = std::strcmp(saver, "jpeg") == 0;
  if (jpeg && gdk_pixbuf_get_has_alpha(picture)) to_write = OverWhite(picture);
  if (!to_write) return false;
  // Writing beside the target and then renaming keeps a failed write from replacing or truncating
  // an existing file.
  std::filesystem::path partial = TemporarySibling(file);
  GError* error = nullptr;
  bool ok = jpeg ? gdk_pixbuf_save(to_write, partial.c_str(), saver, &error, "quality", quality.c_str(), nullptr)
                 : gdk_pixbuf_save(to_write, partial.c_str(), saver, &error, nullptr);
  if (to_write != picture) g_object_unref(to_write);
  std::error_code ec;
  if (ok) {
    std::filesystem::rename(partial, file, ec);
    if (!ec) return true;
  }
  // A failed save reports gdk-pixbuf's message. A failed rename sets no GError, so it reports the
  // filesystem error instead.
  QLOG_WAR(kLogSource, L"cannot write a picture: {0}") << (error ? error->message : ec.message());
  g_clear_error(&error);
  std::filesystem::remove(partial, ec);
  return false;
}

bool SaveSurface(cairo_surface_t* surface, const std::filesystem::path& file, int jpeg_quality) {
  if (!surface || cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE) return false;
  cairo_format_t format = cairo_image_surface_get_format(surface);
  if (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24) return false;
  // Flushing makes pending drawing show up in the pixel data before it is read.
  cairo_surface_flush(surface);
  int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
  int stride = cairo_image_surface_get_stride(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  bool alpha = format == CAIRO_FORMAT_ARGB32;
  GdkPixbuf* picture = gdk_pixbuf_new(GDK_COLORSPACE_RGB, alpha, 8, w, h);
  if (!picture || !data) return false;
  int out_stride = gdk_pixbuf_get_rowstride(picture);
  unsigned char* out = gdk_pixbuf_get_pixels(picture);
  for (int y = 0; y < h; ++y) {
    // Pixels are read as native 32-bit words, so the shifts find alpha, red, green and blue
    // whatever the byte order. For RGB24 the top byte is ignored and alpha is taken as 255.
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + y * stride);
    unsigned char* o = out + y * out_stride;
    for (int x = 0; x < w; ++x) {
      std::uint32_t p = row[x];
      unsigned a = alpha ? p >> 24 : 255;
      unsigned r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
      // Cairo keeps colours multiplied by alpha; pictures on disk do not.
      if (alpha && a != 0 && a != 255) {
        // Rounded division undoes the premultiplication: a = 128 and r = 64 give (16320 + 64) /
        // 128 = 128. The min caps channels stored above their alpha.
        r = std::min(255u, (r * 255 + a / 2) / a);
        g = std::min(255u, (g * 255 + a / 2) / a);
        b = std::min(255u, (b * 255 + a / 2) / a);
      }
      *o++ = static_cast<unsigned char>(r);
      *o++ = static_cast<unsigned char>(g);
      *o++ = static_cast<unsigned char>(b);
      if (alpha) *o++ = static_cast<unsigned char>(a);
    }
  }
  // The converted pixbuf goes through SavePicture, so the extension choice, JPEG flattening and
  // temporary file apply here as well.
  bool ok = SavePicture(picture, file, jpeg_quality);
  g_object_unref(picture);
  return ok;
}

}  // namespace platform
