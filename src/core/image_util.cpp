/*
 * Reads image dimensions from file headers without decoding, sniffs a file's kind from its first
 * bytes, and finds a writable gdk-pixbuf format by extension. GetImageSize picks one of three
 * header readers by the path's ending; each reader opens its own file through File, which closes
 * it on any return.
 */
#include "core/image_util.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "framework/base/string_util.h"

namespace {

constexpr int kFallbackSize = 800;

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Reads two bytes with the most significant first: 0x01 then 0x2C gives 300.
bool ReadBigEndian16(std::FILE* file, int* value) {
  unsigned char b[2];
  if (std::fread(b, 1, 2, file) != 2) return false;
  *value = (b[0] << 8) | b[1];
  return true;
}

// Walks JPEG segments up to the baseline frame header; any other frame kind
// or the start of the scan ends the walk without a size.
void ScanJpeg(const char* path, int* width, int* height) {
  File file(std::fopen(path, "rb"));
  if (!file) return;
  for (;;) {
    int lead = std::fgetc(file.get());
    if (lead != 0xFF) return;
    int marker = std::fgetc(file.get());
    if (marker == EOF || marker == 0x00 || marker == 0xD9 || marker == 0xDA) return;
    if (marker == 0xD8) continue;
    if (marker == 0xC0) {
      // Skips the segment length and one more byte, then reads height before width, the order the
      // frame header stores them in.
      if (std::fseek(file.get(), 3, SEEK_CUR) != 0) return;
      int h = 0, w = 0;
      if (ReadBigEndian16(file.get(), &h) && ReadBigEndian16(file.get(), &w)) {
        *height = h;
        *width = w;
      }
      return;
    }
    int length = 0;
    // A segment's length counts its own two bytes, so the rest is length - 2; a length below 2
    // ends the walk.
    if (!ReadBigEndian16(file.get(), &length) || length < 2) return;
    if (std::fseek(file.get(), length - 2, SEEK_CUR) != 0) return;
  }
}

void ReadPngHeader(const char* path, int* width, int* height) {
  File file(std::fopen(path, "rb"));
  unsigned char b[8];
  // Width and height are the two big-endian 32-bit values at offset 16; a short read leaves both
  // untouched.
  if (!file || std::fseek(file.get(), 16, SEEK_SET) != 0 || std::fread(b, 1, 8, file.get()) != 8) return;
  // Read as unsigned; values beyond the limit fall back below.
  unsigned long w = (static_cast<unsigned long>(b[0]) << 24) | (b[1] << 16) | (b[2] << 8) | b[3];
  unsigned long h = (static_cast<unsigned long>(b[4]) << 24) | (b[5] << 16) | (b[6] << 8) | b[7];
  *width = w > 65535 ? -1 : static_cast<int>(w);
  *height = h > 65535 ? -1 : static_cast<int>(h);
}

void ReadGifHeader(const char* path, int* width, int* height) {
  File file(std::fopen(path, "rb"));
  unsigned char b[10];
  if (!file || std::fread(b, 1, 10, file.get()) != 10) return;
  // Only the two known signatures are accepted; the sizes are little-endian, so b[6]=0x20 and
  // b[7]=0x03 give 800.
  if (std::memcmp(b, "GIF87a", 6) != 0 && std::memcmp(b, "GIF89a", 6) != 0) return;
  *width = b[6] | (b[7] << 8);
  *height = b[8] | (b[9] << 8);
}

}  // namespace

void GetImageSize(const char* path, int& width, int& height) {
  width = -1;
  height = -1;
  std::size_t length = path ? std::strlen(path) : 0;
  // The reader follows the last three characters, compared case-sensitively: "a.PNG" ends in
  // "PNG", so it goes to the JPEG scan, which fails and leaves 800 by 800.
  const char* tail = length >= 3 ? path + length - 3 : "";
  if (path == nullptr) {
    // Nothing to read.
  } else if (std::strcmp(tail, "png") == 0) {
    ReadPngHeader(path, &width, &height);
  } else if (std::strcmp(tail, "gif") == 0) {
    ReadGifHeader(path, &width, &height);
  } else {
    ScanJpeg(path, &width, &height);
  }
  if (width <= 0 || height <= 0 || width > 65535 || height > 65535) {
    width = kFallbackSize;
    height = kFallbackSize;
  }
}

int GetImageType(const std::string& path) {
  // Read-only: a picture the user may not write is still a picture.
  File file(std::fopen(path.c_str(), "rb"));
  if (!file) return -1;
  unsigned char b[4] = {0, 0, 0, 0};
  std::size_t got = std::fread(b, 1, sizeof(b), file.get());
  if (got == 0) return -1;
  // Returns 1, 2 or 3 for the three recognised signatures, -1 for an unopenable or empty file or a
  // GIF, and 0 for anything else, including a file shorter than its signature.
  if (got >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) return 1;
  if (got >= 2 && b[0] == 'B' && b[1] == 'M') return 2;
  if (got >= 4 && std::memcmp(b, "GIF8", 4) == 0) return -1;
  if (got >= 4 && b[0] == 0x89 && b[1] == 0x50 && b[2] == 0x4E && b[3] == 0x47) return 3;
  return 0;
}

std::string GetEncoderClsid(const std::wstring& extension) {
  // Only the text after the last dot counts, lower-cased: L"x.JPG" and L"jpg" both look for "jpg",
  // while L"x." returns "" at once.
  std::size_t dot = extension.rfind(L'.');
  std::string wanted = nbase::AsciiLower(nbase::UTF16ToUTF8(dot == std::wstring::npos ? extension
                                                                                       : extension.substr(dot + 1)));
  if (wanted.empty()) return std::string();
  std::string found;
  GSList* formats = gdk_pixbuf_get_formats();
  // The first writable format listing that extension wins; its name is returned, and the name,
  // extension array and list are all freed here.
  for (GSList* item = formats; item != nullptr && found.empty(); item = item->next) {
    GdkPixbufFormat* format = static_cast<GdkPixbufFormat*>(item->data);
    if (!gdk_pixbuf_format_is_writable(format)) continue;
    gchar** extensions = gdk_pixbuf_format_get_extensions(format);
    for (gchar** e = extensions; e != nullptr && *e != nullptr; ++e) {
      if (nbase::AsciiLower(std::string(*e)) == wanted) {
        gchar* name = gdk_pixbuf_format_get_name(format);
        found = name ? name : "";
        g_free(name);
        break;
      }
    }
    g_strfreev(extensions);
  }
  g_slist_free(formats);
  return found;
}
