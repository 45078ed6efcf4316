#pragma once
// Media the viewer and player tests make at test time: pictures through
// gdk-pixbuf, videos through ffmpeg's generators, in a fresh folder of their
// own. (Plain pictures, EXIF and animated GIFs: platform/picture_test_util.h.)

#include <filesystem>
#include <string>

#include "framework/ui/win_defs.h"

namespace media_test {

// A folder removed at the end of the test program.
const std::filesystem::path& ScratchFolder();

// A picture of w x h pixels with a gradient and a grid (so a paint can be
// checked for pixels), saved by gdk-pixbuf in a kind of "png", "jpeg" or
// "bmp". False when it could not be written.
bool MakePicture(const std::filesystem::path& file, int width, int height, const std::string& kind = "png");
// The colour the picture of MakePicture has at (x, y), as 0xRRGGBB.
unsigned PictureColourAt(int width, int height, int x, int y);

// One frame of an ffmpeg generator ("mandelbrot", "testsrc2"...) as a picture.
bool MakeGeneratedPicture(const std::filesystem::path& file, int width, int height, const std::string& source);
// An H.264 MP4 of the given length with a test pattern and a tone.
bool MakeVideo(const std::filesystem::path& file, double seconds, int width = 320, int height = 180,
               const std::string& source = "testsrc");

// The colour of a window's picture at a client point, as 0xRRGGBB.
unsigned SurfaceColourAt(HWND hwnd, int x, int y);

// A damaged installation for as long as it lives: the kit works on a copy
// of the repository's resources in which one skin (relative to the theme,
// as "imageview/imageview.xml") has lost the control of that name, and the
// log goes to a file of its own. The repository's resources and the log's
// file are back after.
class DamagedSkin {
 public:
  DamagedSkin(const std::string& skin, const std::string& control);
  ~DamagedSkin();
  DamagedSkin(const DamagedSkin&) = delete;
  DamagedSkin& operator=(const DamagedSkin&) = delete;

  // False when the copy could not be made or the skin had no such name.
  bool ok() const { return ok_; }
  std::string Log() const;

 private:
  std::filesystem::path root_;
  bool ok_ = false;
};

}  // namespace media_test
