/*
 * Supplies media tests with files and probes: a scratch folder shared by the process, pictures
 * drawn pixel by pixel with gdk-pixbuf or generated and encoded by ffmpeg, a colour read from a
 * window's cairo surface, and DamagedSkin. DamagedSkin copies the resources tree, renames one
 * control in one skin file, and restarts the UI global manager on the copy with logging to a file;
 * its destructor restarts the manager on the source resources and deletes the copy, so the damage
 * lasts only as long as the object.
 */
#include "media/media_test_util.h"

#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <system_error>

#include "framework/base/logger.h"
#include "framework/ui/global_manager.h"
#include "framework/ui/window.h"
#include "platform/process.h"

namespace media_test {

namespace {

// mkdtemp fills in the XXXXXX in place; if it fails, folder stays empty and the destructor removes
// nothing. remove_all with an error_code reports failure instead of throwing from a destructor.
struct Scratch {
  std::filesystem::path folder;
  Scratch() {
    std::string templ = "/tmp/orv_media_XXXXXX";
    if (const char* made = mkdtemp(templ.data())) folder = made;
  }
  ~Scratch() {
    std::error_code error;
    if (!folder.empty()) std::filesystem::remove_all(folder, error);
  }
};

// -nostdin keeps ffmpeg from reading the terminal, -y lets it overwrite an existing file, and the
// 60 second limit ends a hung run; on failure ffmpeg's own output is printed to explain why.
bool RunFfmpeg(std::vector<std::string> args) {
  std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-loglevel", "error", "-y"};
  argv.insert(argv.end(), args.begin(), args.end());
  platform::ProcessResult r = platform::RunProcess(argv, std::chrono::seconds(60));
  if (r.exit_code != 0) std::fprintf(stderr, "ffmpeg failed: %s\n", r.output.c_str());
  return r.exit_code == 0;
}

}  // namespace

const std::filesystem::path& ScratchFolder() {
  // A function-local static: made on the first call and removed at program exit, so every caller
  // in the process shares one folder; the path is empty if mkdtemp failed.
  static Scratch scratch;
  return scratch.folder;
}

unsigned PictureColourAt(int width, int height, int x, int y) {
  // A grid line every 50 pixels; between them red grows to the right and
  // green downwards.
  if (x % 50 == 0 || y % 50 == 0) return 0x202020;
  // max(1, ...) avoids dividing by zero for a picture one pixel wide or high. For width 3000 and x
  // 1500, r = 1500 * 255 / 2999 = 127; blue is always 0xC0, so no cell is pure black.
  unsigned r = static_cast<unsigned>(x * 255 / std::max(1, width - 1));
  unsigned g = static_cast<unsigned>(y * 255 / std::max(1, height - 1));
  return (r << 16) | (g << 8) | 0xC0;
}

bool MakePicture(const std::filesystem::path& file, int width, int height, const std::string& kind) {
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
  if (!pixbuf) return false;
  int stride = gdk_pixbuf_get_rowstride(pixbuf);
  guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
  for (int y = 0; y < height; ++y) {
    // Rows are padded to the rowstride, so each row starts at y * stride, not y * width * 3; the
    // size_t cast keeps that product from overflowing int on large pictures.
    guchar* row = pixels + static_cast<std::size_t>(y) * stride;
    for (int x = 0; x < width; ++x) {
      unsigned c = PictureColourAt(width, height, x, y);
      row[x * 3] = (c >> 16) & 0xFF;
      row[x * 3 + 1] = (c >> 8) & 0xFF;
      row[x * 3 + 2] = c & 0xFF;
    }
  }
  // JPEG is saved at quality 95; any other kind is passed to gdk-pixbuf as its format name, such
  // as "png". A failed save returns false.
  gboolean ok = kind == "jpeg" ? gdk_pixbuf_save(pixbuf, file.c_str(), "jpeg", nullptr, "quality", "95", nullptr)
                               : gdk_pixbuf_save(pixbuf, file.c_str(), kind.c_str(), nullptr, nullptr);
  g_object_unref(pixbuf);
  return ok;
}

bool MakeGeneratedPicture(const std::filesystem::path& file, int width, int height, const std::string& source) {
  std::string size = std::to_string(width) + "x" + std::to_string(height);
  // For source "testsrc" at 640x480 the input is "testsrc=size=640x480", and one frame is written;
  // the "file:" prefix makes ffmpeg read the path as a plain file even if it holds a colon.
  return RunFfmpeg({"-f", "lavfi", "-i", source + "=size=" + size, "-frames:v", "1", "file:" + file.string()});
}

bool MakeVideo(const std::filesystem::path& file, double seconds, int width, int height, const std::string& source) {
  std::string size = std::to_string(width) + "x" + std::to_string(height);
  // std::to_string on a double writes six decimals, so 2 seconds becomes "2.000000".
  std::string length = std::to_string(seconds);
  // A 25 fps lavfi picture source and a 440 Hz sine of the same length, encoded as H.264 in
  // yuv420p with AAC sound; -shortest ends the file with the shorter stream.
  return RunFfmpeg({"-f", "lavfi", "-i", source + "=size=" + size + ":rate=25:duration=" + length, "-f", "lavfi",
                    "-i", "sine=frequency=440:duration=" + length, "-c:v", "libx264", "-preset", "ultrafast",
                    "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", "file:" + file.string()});
}

unsigned SurfaceColourAt(HWND hwnd, int x, int y) {
  ui::Window* window = ui::Window::FromHandle(hwnd);
  // A missing window or surface, like a point outside the surface, reads as 0, which cannot be
  // told apart from a black pixel.
  if (!window || !window->GetSurface()) return 0;
  cairo_surface_t* surface = window->GetSurface();
  // Flushing makes drawing still pending on the surface reach its memory before the bytes are
  // read.
  cairo_surface_flush(surface);
  if (x < 0 || y < 0 || x >= cairo_image_surface_get_width(surface) || y >= cairo_image_surface_get_height(surface)) {
    return 0;
  }
  const unsigned char* data = cairo_image_surface_get_data(surface);
  auto pixel = *reinterpret_cast<const uint32_t*>(data + y * cairo_image_surface_get_stride(surface) + x * 4);
  // Dropping the top byte of cairo's 32-bit pixel leaves 0xRRGGBB, the form PictureColourAt
  // returns.
  return pixel & 0xFFFFFF;
}

DamagedSkin::DamagedSkin(const std::string& skin, const std::string& control) {
  std::string templ = "/tmp/orv_damaged_XXXXXX";
  // Each early return leaves ok_ unset, and so does a skin file without the control.
  if (!mkdtemp(templ.data())) return;
  root_ = templ;
  const std::filesystem::path resources = root_ / "resources";
  std::error_code error;
  std::filesystem::copy(std::filesystem::path(ORV_SOURCE_DIR) / "resources", resources,
                        std::filesystem::copy_options::recursive, error);
  if (error) return;
  const std::filesystem::path file = resources / "themes" / "default" / skin;
  std::string text;
  {
    std::ifstream in(file, std::ios::binary);
    text.assign(std::istreambuf_iterator<char>(in), {});
  }
  const std::string name = "name=\"" + control + "\"";
  const std::size_t at = text.find(name);
  if (at == std::string::npos) return;
  // Only the first name="control" is renamed, to control_lost, so the skin no longer has a control
  // by that name.
  text.replace(at, name.size(), "name=\"" + control + "_lost\"");
  std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
  // Only after the edit is the UI restarted on the copy, so its next skin load reads the damaged
  // file; log lines go to root_/test.log for Log.
  ui::GlobalManager::Startup(resources, L"themes/default", L"lang/zh_CN/gdstrings.ini");
  nbase::Logger::Instance().SetLogFile(root_ / "test.log");
  ok_ = true;
}

DamagedSkin::~DamagedSkin() {
  // The log file is cleared and the UI restarted on the source resources even when the constructor
  // stopped early.
  nbase::Logger::Instance().SetLogFile({});
  ui::GlobalManager::Startup(std::filesystem::path(ORV_SOURCE_DIR) / "resources", L"themes/default",
                             L"lang/zh_CN/gdstrings.ini");
  std::error_code error;
  if (!root_.empty()) std::filesystem::remove_all(root_, error);
}

std::string DamagedSkin::Log() const {
  // Reads the whole log; a missing file gives an empty string.
  std::ifstream in(root_ / "test.log", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace media_test
