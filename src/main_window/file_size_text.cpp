/*
 * Turns a byte count into two-decimal size text, in MB above one mebibyte and KB otherwise.
 */
#include "main_window/file_size_text.h"

#include <iomanip>
#include <locale>
#include <sstream>

std::string FileSizeText(std::uintmax_t bytes) {
  constexpr std::uintmax_t kMiB = 1048576;
  std::ostringstream out;
  out.imbue(std::locale::classic());
  out << std::fixed << std::setprecision(2);
  // Exactly 1 MiB is not above the limit, so 1048576 bytes shows as "1024.00KB".
  if (bytes > kMiB) {
    out << static_cast<double>(bytes) / kMiB << "MB";
  } else {
    out << static_cast<double>(bytes) / 1024 << "KB";
  }
  return out.str();
}
