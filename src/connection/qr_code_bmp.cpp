/*
 * Encodes a text as a QR symbol with libqrencode and writes it as an uncompressed 24-bit BMP. Each
 * module becomes an 8 by 8 square, black on a white background. WriteQrCodeBmpTo builds the whole
 * file in memory, a 54-byte header followed by the pixel rows, and writes it in one call.
 * WriteQrCodeBmp checks the file name and the folder before delegating to it.
 */
#include "connection/qr_code_bmp.h"

#include <qrencode.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <vector>

#include "core/path_util.h"

namespace {

constexpr int kModulePixels = 8;
// The 14-byte file header plus the 40-byte info header.
constexpr std::uint32_t kHeaderBytes = 54;

// BMP fields are little-endian, so the low byte goes first.
void PutU16(std::vector<unsigned char>& out, std::size_t at, std::uint16_t v) {
  out[at] = v & 0xFF;
  out[at + 1] = (v >> 8) & 0xFF;
}

void PutU32(std::vector<unsigned char>& out, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = (v >> (8 * i)) & 0xFF;
}

struct QrFree {
  void operator()(QRcode* code) const { QRcode_free(code); }
};

}  // namespace

std::filesystem::path GetQrCodeFolder() {
  return GetExeDir() / "resources" / "themes" / "default" / "SysFile" / "Qrcode";
}

bool WriteQrCodeBmpTo(const std::string& text, const std::filesystem::path& file) {
  // Error correction level L, 8-bit data mode, case-sensitive; a null result means encoding failed
  // and no file is written.
  std::unique_ptr<QRcode, QrFree> code(QRcode_encodeString(text.c_str(), 1, QR_ECLEVEL_L, QR_MODE_8, 1));
  if (!code) return false;
  const std::uint32_t w = static_cast<std::uint32_t>(code->width);
  // Example: a 21-module symbol gives side 168 pixels, row_bytes 504 and pixel_bytes 84672; each
  // module adds 24 bytes to a row, which is why rows need no padding.
  const std::uint32_t side = w * kModulePixels;
  const std::uint32_t row_bytes = side * 3;  // 24 w: always a multiple of 4, so no row filler
  const std::uint32_t pixel_bytes = row_bytes * side;

  // Every byte starts white (255); the header area is then zeroed, so header fields not written
  // below stay zero, including compression (none).
  std::vector<unsigned char> bmp(kHeaderBytes + pixel_bytes, 255);
  std::fill(bmp.begin(), bmp.begin() + kHeaderBytes, 0);
  bmp[0] = 'B';
  bmp[1] = 'M';
  PutU32(bmp, 2, kHeaderBytes + pixel_bytes);
  PutU32(bmp, 10, kHeaderBytes);
  // The info header's own size, 40.
  PutU32(bmp, 14, 40);
  PutU32(bmp, 18, side);
  // A negative height makes rows run top-down, matching the loop below, which writes module row 0
  // first.
  PutU32(bmp, 22, static_cast<std::uint32_t>(-static_cast<std::int32_t>(side)));  // top row first
  PutU16(bmp, 26, 1);
  PutU16(bmp, 28, 24);

  for (std::uint32_t my = 0; my < w; ++my) {
    for (std::uint32_t mx = 0; mx < w; ++mx) {
      // Only the low bit of each libqrencode byte marks a dark module; its other bits are ignored
      // here.
      if (!(code->data[my * w + mx] & 1)) continue;
      for (int py = 0; py < kModulePixels; ++py) {
        std::size_t row = kHeaderBytes + static_cast<std::size_t>(my * kModulePixels + py) * row_bytes;
        // Blackens one pixel row of the module: 8 pixels of 3 bytes each.
        std::fill_n(bmp.begin() + row + mx * kModulePixels * 3, kModulePixels * 3, 0);
      }
    }
  }

  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.write(reinterpret_cast<const char*>(bmp.data()), static_cast<std::streamsize>(bmp.size()));
  return static_cast<bool>(out);
}

void WriteQrCodeBmp(const std::string& text, const std::string& file_name) {
  std::filesystem::path name(file_name);
  // Only a plain name: the picture must stay inside the QR folder.
  if (file_name.empty() || name.has_parent_path() || name == "." || name == "..") return;
  std::filesystem::path folder = GetQrCodeFolder();
  std::error_code ec;
  // A missing folder is not created; nothing is written then.
  if (!std::filesystem::is_directory(folder, ec)) return;
  WriteQrCodeBmpTo(text, folder / name);
}
