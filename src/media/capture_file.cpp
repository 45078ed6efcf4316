#include "media/capture_file.h"

#include <cairo.h>
#include <fcntl.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdint>
#include <cwchar>

#include "framework/base/logger.h"
#include "framework/base/string_util.h"
#include "platform/app_folders.h"

namespace ui {

namespace {

constexpr int kMaxSuffix = 10000;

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
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

std::wstring Errno() { return nbase::UTF8ToUTF16(std::strerror(errno)); }

// Cairo's pixels as an opaque picture gdk-pixbuf encodes (a screenshot
// has no transparency; any alpha is dropped).
GdkPixbuf* PixbufOf(cairo_surface_t* picture) {
  cairo_surface_flush(picture);
  const int w = cairo_image_surface_get_width(picture), h = cairo_image_surface_get_height(picture);
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, std::max(1, w), std::max(1, h));
  if (!pixbuf) return nullptr;
  const unsigned char* src = cairo_image_surface_get_data(picture);
  const int src_stride = cairo_image_surface_get_stride(picture);
  guchar* dst = gdk_pixbuf_get_pixels(pixbuf);
  const int dst_stride = gdk_pixbuf_get_rowstride(pixbuf);
  for (int y = 0; y < h; ++y) {
    const auto* in = reinterpret_cast<const std::uint32_t*>(src + y * src_stride);
    guchar* out = dst + y * dst_stride;
    for (int x = 0; x < w; ++x) {
      out[3 * x] = static_cast<guchar>((in[x] >> 16) & 0xFF);
      out[3 * x + 1] = static_cast<guchar>((in[x] >> 8) & 0xFF);
      out[3 * x + 2] = static_cast<guchar>(in[x] & 0xFF);
    }
  }
  return pixbuf;
}

}  // namespace

std::wstring CaptureFileStem(const std::tm& t) { return Format(L"%04d%02d%02d%02d", t, false); }

std::wstring SaveAsDefaultName(const std::tm& t) { return Format(L"Screen%04d%02d%02d_%02d%02d%02d", t, true); }

std::string EncodePng(cairo_surface_t* picture) {
  std::string png;
  if (!picture) return png;
  cairo_surface_flush(picture);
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
    std::filesystem::path path = folder / (stem + (n == 1 ? L"" : L"_" + std::to_wstring(n)) + L".png");
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) {
      *error = Errno();
      return {};
    }
    bool ok = WriteAll(fd, png);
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
  std::string ext = path.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  const char* type = ext == ".png" ? "png" : (ext == ".jpg" || ext == ".jpeg") ? "jpeg" : ext == ".bmp" ? "bmp" : nullptr;
  if (!type) {
    *error = L"no picture format has the extension \"" + path.extension().wstring() + L"\"";
    return false;
  }
  GdkPixbuf* pixbuf = picture ? PixbufOf(picture) : nullptr;
  if (!pixbuf) {
    *error = L"the picture could not be converted";
    return false;
  }
  // Written beside the target and renamed: a failed write leaves no half file.
  std::filesystem::path temp = path;
  temp += ".part";
  GError* gerror = nullptr;
  bool ok = std::string(type) == "jpeg"
                ? gdk_pixbuf_save(pixbuf, temp.c_str(), type, &gerror, "quality", "92", nullptr)
                : gdk_pixbuf_save(pixbuf, temp.c_str(), type, &gerror, nullptr);
  g_object_unref(pixbuf);
  if (ok) {
    std::error_code ec;
    std::filesystem::rename(temp, path, ec);
    if (ec) {
      ok = false;
      *error = nbase::UTF8ToUTF16(ec.message());
    }
  } else {
    *error = nbase::UTF8ToUTF16(gerror ? gerror->message : "write failed");
  }
  if (gerror) g_error_free(gerror);
  if (!ok) {
    std::error_code ignored;
    std::filesystem::remove(temp, ignored);
    QLOG_WAR("capture", L"picture not saved: {0}") << *error;
  }
  return ok;
}

}  // namespace ui
