#pragma once
// The QR picture of the sign-in window's QR page: an uncompressed 24-bit
// bitmap, 8 x 8 pixels a module, no quiet zone, top row first.

#include <filesystem>
#include <string>

// Writes the QR code of text into the installation's QR folder
// (resources/themes/default/SysFile/Qrcode) under file_name. Writes
// nothing when encoding fails, the name is not a plain file name, or the
// folder is missing.
void WriteQrCodeBmp(const std::string& text, const std::string& file_name);

// The same into an explicit folder; true when the whole file was written.
bool WriteQrCodeBmpTo(const std::string& text, const std::filesystem::path& file);

// The folder WriteQrCodeBmp writes into.
std::filesystem::path GetQrCodeFolder();
