/*
 * Builds screenshot file names from a local time, encodes cairo surfaces to PNG in memory, and
 * writes files without replacing any. WriteCaptureFile makes the folder, then tries stem, stem_2
 * and so on, creating each with O_EXCL so a taken name is skipped; a failed write or close removes
 * the new file. SavePictureByExtension hands the picture to the platform saver and logs when it
 * fails.
 */
#include "media/capture_file.h"

#include <cairo.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdint>
#include <cwchar>

#include "framework/base/logger.h"
#include "framework/base/string_util.h"
#include "platform/app_folders.h"
#include "platform/picture.h"

namespace ui {

namespace {

constexpr int kMaxSuffix = 10000;
constexpr int kJpegQuality = 92;

// Without a date only four values are passed (year, hour, minute, second), which matches
// CaptureFileStem's four conversions.
std::wstring Format(const wchar_t* format, const std::tm& t, bool with_date) {
  wchar_t buffer[64];
  if (with_date) {
    std::swprintf(buffer, 64, format, t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
  } else {
    std::swprintf(buffer, 64, format, t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec);
  }
  return buffer;
}

bool WriteAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    // An interrupted write is retried; a zero-byte write counts as failure so the loop cannot
    // spin.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

std::wstring Errno() { return nbase::UTF8ToUTF16(std::strerror(errno)); }

}  // namespace

std::wstring CaptureFileStem(const std::tm& t) { return Format(L"%04d%02d%02d%02d", t, false); }

std::wstring SaveAsDefaultName(const std::tm& t) { return Format(L"Screen%04d%02d%02d_%02d%02d%02d", t, true); }

std::string EncodePng(cairo_surface_t* picture) {
  std::string png;
  if (!picture) return png;
  cairo_surface_flush(picture);
  // The lambda captures nothing, so it converts to the plain function pointer cairo expects; the
  // closure is the string being filled.
  cairo_surface_write_to_png_stream(
      picture,
      [](void* closure, const unsigned char* data, unsigned int length) {
        static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
        return CAIRO_STATUS_SUCCESS;
      },
      &png);
  return png;
}

std::filesystem::path WriteCaptureFile(const std::filesystem::path& folder, const std::wstring& stem,
                                       const std::string& png, std::wstring* error) {
  if (png.empty()) {
    *error = L"the picture could not be encoded";
    return {};
  }
  if (!platform::CreateFolderPrivate(folder)) {
    *error = L"the folder could not be made: " + folder.wstring();
    return {};
  }
  for (int n = 1; n < kMaxSuffix; ++n) {
    // The first try has no suffix: stem "S" gives S.png, then S_2.png, S_3.png.
    std::filesystem::path path = folder / (stem + (n == 1 ? L"" : L"_" + std::to_wstring(n)) + L".png");
    // O_EXCL makes creation fail with EEXIST when the name exists, so no file is ever opened for
    // replacement; the file gets mode 0600.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) {
      *error = Errno();
      return {};
    }
    bool ok = WriteAll(fd, png);
    // The descriptor is closed even when the write failed, and a failing close also counts as a
    // failed save.
    ok = ::close(fd) == 0 && ok;
    if (!ok) {
      *error = Errno();
      ::unlink(path.c_str());
      return {};
    }
    return path;
  }
  *error = L"every name is taken";
  return {};
}

bool SavePictureByExtension(cairo_surface_t* picture, const std::filesystem::path& path, std::wstring* error) {
  if (picture && platform::SaveSurface(picture, path, kJpegQuality)) return true;
  *error = L"\"" + path.filename().wstring() + L"\": the format of its extension is unknown or the file could not be written";
  QLOG_WAR("capture", L"picture not saved: {0}") << path.string();
  return false;
}

}  // namespace ui
