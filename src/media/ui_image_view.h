#pragma once
// The viewer's picture control (skin class "ImageView"): one picture, upright
// by its EXIF orientation, drawn centred at a zoom scale, turned by quarter
// turns and panned by two offsets the window changes while the user drags.
// A scale of 0 means "fit at the next paint". It keeps one scaled and
// turned rendering and makes it again only after the scale or the angle
// changed; each paint copies the visible part of it.

#include <memory>
#include <string>

#include "framework/ui/control.h"
#include "media/image_view_geometry.h"

typedef struct _cairo_surface cairo_surface_t;

namespace ui {
class ImageData;
}

class UiImageView : public ui::Control {
 public:
  UiImageView();
  ~UiImageView() override;

  std::wstring GetType() const override { return L"ImageView"; }

  // Loads a picture file; returns its number of frames (more than one for
  // an animated picture, 0 when the file cannot be decoded).
  int LoadImage(const std::wstring& path);
  // One wheel or button step of zoom.
  void Zoom(bool out);

  // Fits when the scale is still 0, drops a rendering whose scale or angle
  // is stale, holds the offsets within their limits and places the
  // picture. Paint does this first; the window calls it before reading the
  // placement.
  void Prepare();
  void Paint(ui::Render* render, const ui::UiRect& paint_rect) override;

  const std::wstring& GetPath() const { return path_; }
  bool HasPicture() const { return picture_ != nullptr; }
  // The picture's size, upright.
  ui::CSize GetPictureSize() const;
  float GetScale() const { return scale_; }
  void SetScale(float scale);
  int GetAngle() const { return angle_; }
  // Turns by 90 degrees clockwise and pans back to the middle.
  void RotateClockwise();
  int GetOffsetX() const { return offset_x_; }
  int GetOffsetY() const { return offset_y_; }
  void SetOffsets(int x, int y);
  void AddOffsets(int dx, int dy) { SetOffsets(offset_x_ + dx, offset_y_ + dy); }
  bool IsRounding() const { return rounding_; }
  void SetRounding(bool rounding) { rounding_ = rounding; }

  // As placed by the last Prepare.
  const ui::UiRect& GetPictureRect() const { return placement_.picture; }
  bool IsDraggable() const { return placement_.draggable; }
  // The rendering's size as the user sees it, and the size of the pixels
  // actually kept (smaller once the cap applies).
  ui::CSize GetRenderingSize() const;
  ui::CSize GetKeptRenderingSize() const;

 private:
  void DropRendering();
  bool MakeRendering();

  std::wstring path_;
  std::shared_ptr<ui::ImageData> picture_;
  float scale_ = 0.0f;
  int angle_ = 0;
  int offset_x_ = 0;
  int offset_y_ = 0;
  bool rounding_ = false;
  media::RenderingPlacement placement_;
  cairo_surface_t* rendering_ = nullptr;
};
