#pragma once
// The picture bubble's reduced copies: a picture decoded once and turned
// upright, the size it is shown at in a 270 x 180 box, and the JPEG copies
// (the 270 x 180 centred crop, the picture zoomed to a size) written at
// quality 100.

#include <filesystem>
#include <string>

typedef struct _GdkPixbuf GdkPixbuf;

namespace platform {

struct ZoomSize {
  int width = 0;
  int height = 0;
  bool zoom = false;  // the picture is larger than the box and is shown reduced
};

class ZoomImage {
 public:
  static constexpr int kBoxWidth = 270;
  static constexpr int kBoxHeight = 180;
  // The size of a picture without size.
  static constexpr int kEmptyHeight = 166;
  static constexpr int kJpegQuality = 100;

  ZoomImage() = default;
  ~ZoomImage();
  ZoomImage(const ZoomImage&) = delete;
  ZoomImage& operator=(const ZoomImage&) = delete;

  // Decodes the file upright; false when it is no picture.
  bool Load(const std::filesystem::path& file);

  // Kind by content ("image/gif"...), "" when Load failed.
  const std::string& mime_type() const { return mime_type_; }
  // Of the upright picture.
  int width() const { return width_; }
  int height() const { return height_; }
  // 2 or more for an animated GIF.
  int frames() const { return frames_; }

  // The shown size for an upright picture of w x h: inside the box as it
  // is; larger ones reduced by the smaller of 270 / w and 180 / h, in single
  // precision and truncated; no size gives 270 x 166, zoomed.
  static ZoomSize DisplaySize(int w, int h);
  ZoomSize DisplaySize() const { return DisplaySize(width_, height_); }

  // The largest centred 3 : 2 region, drawn into 270 x 180.
  bool SaveCrop(const std::filesystem::path& jpeg) const;
  // The whole picture at w x h.
  bool SaveZoomed(const std::filesystem::path& jpeg, int w, int h) const;

 private:
  GdkPixbuf* picture_ = nullptr;
  std::string mime_type_;
  int width_ = 0;
  int height_ = 0;
  int frames_ = 0;
};

}  // namespace platform
