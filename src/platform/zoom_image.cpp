/*
 * Holds one decoded, upright picture and derives the picture bubble's sizes and JPEG copies from
 * it. Load resets all state before decoding, so after a failed load every query reports nothing
 * and both Save methods return false. The crop keeps the largest centred 3 : 2 region; the zoom
 * scales the whole picture.
 */
#include "platform/zoom_image.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "platform/picture.h"

namespace platform {

namespace {

// Pixels of the upright picture to keep for a 3 : 2 box.
struct Region {
  int x, y, w, h;
};

Region CentredRegion(int w, int h) {
  // Integer products, as the box's sides are integers: no rounding drift
  // decides between the two cases.
  if (static_cast<long long>(w) * ZoomImage::kBoxHeight <= static_cast<long long>(h) * ZoomImage::kBoxWidth) {
    int rh = static_cast<int>(static_cast<long long>(w) * ZoomImage::kBoxHeight / ZoomImage::kBoxWidth);
    // A width of 1 would otherwise give 0 rows.
    if (rh < 1) rh = 1;
    return {0, (h - rh) / 2, w, rh};
  }
  int rw = static_cast<int>(static_cast<long long>(h) * ZoomImage::kBoxWidth / ZoomImage::kBoxHeight);
  if (rw < 1) rw = 1;
  return {(w - rw) / 2, 0, rw, h};
}

}  // namespace

ZoomImage::~ZoomImage() {
  if (picture_) g_object_unref(picture_);
}

bool ZoomImage::Load(const std::filesystem::path& file) {
  if (picture_) g_object_unref(picture_);
  picture_ = nullptr;
  mime_type_.clear();
  width_ = height_ = frames_ = 0;
  std::string mime = GetImageMimeType(file);
  if (mime.empty()) return false;
  picture_ = LoadUprightPicture(file);
  if (!picture_) return false;
  mime_type_ = mime;
  width_ = gdk_pixbuf_get_width(picture_);
  height_ = gdk_pixbuf_get_height(picture_);
  frames_ = GetImageFrameCount(file);
  return true;
}

ZoomSize ZoomImage::DisplaySize(int w, int h) {
  if (w <= 0 || h <= 0) return {kBoxWidth, kEmptyHeight, true};
  if (w <= kBoxWidth && h <= kBoxHeight) return {w, h, false};
  float sx = static_cast<float>(kBoxWidth) / static_cast<float>(w);
  float sy = static_cast<float>(kBoxHeight) / static_cast<float>(h);
  // For example, 540 x 180 gives 0.5 and 1, so the picture is shown at 270 x 90.
  float scale = sx < sy ? sx : sy;
  return {static_cast<int>(static_cast<float>(w) * scale), static_cast<int>(static_cast<float>(h) * scale), true};
}

bool ZoomImage::SaveCrop(const std::filesystem::path& jpeg) const {
  if (!picture_) return false;
  Region r = CentredRegion(width_, height_);
  // The sub-pixbuf shares the picture's pixels; scaling a 3 : 2 region to 270 x 180 keeps its
  // aspect up to truncation.
  GdkPixbuf* part = gdk_pixbuf_new_subpixbuf(picture_, r.x, r.y, r.w, r.h);
  if (!part) return false;
  GdkPixbuf* box = gdk_pixbuf_scale_simple(part, kBoxWidth, kBoxHeight, GDK_INTERP_BILINEAR);
  g_object_unref(part);
  bool ok = box && SavePicture(box, jpeg, kJpegQuality);
  if (box) g_object_unref(box);
  return ok;
}

bool ZoomImage::SaveZoomed(const std::filesystem::path& jpeg, int w, int h) const {
  if (!picture_ || w <= 0 || h <= 0) return false;
  // The aspect is the caller's to keep: w x h is taken as given.
  GdkPixbuf* zoomed = gdk_pixbuf_scale_simple(picture_, w, h, GDK_INTERP_BILINEAR);
  bool ok = zoomed && SavePicture(zoomed, jpeg, kJpegQuality);
  if (zoomed) g_object_unref(zoomed);
  return ok;
}

}  // namespace platform
