/*
 * Shows a picture from the image cache, scaled and turned clockwise in steps of 90 degrees.
 * rendering_ holds the picture drawn at the kept scale and angle; any change of picture, scale or
 * angle drops it, and the next Paint rebuilds it. Paint first fits the scale when none is set,
 * then places the rendering within the control using the offsets, and then draws only the visible
 * part, stretching it when the kept rendering is smaller than the shown size.
 */
#include "media/ui_image_view.h"

#include <cairo.h>

#include <cmath>
#include <filesystem>

#include "framework/base/logger.h"
#include "framework/base/string_util.h"
#include "framework/ui/image_cache.h"
#include "framework/ui/render.h"

namespace {

constexpr const char* kLogSource = "image_view";

// Draws the picture into a new surface of the rendering's size, scaled and
// turned clockwise by the angle. Null when the surface cannot be made.
cairo_surface_t* RenderPicture(cairo_surface_t* picture, ui::CSize size, float scale, int angle) {
  ui::CSize out = media::RenderingSize(size, scale, angle);
  if (out.cx <= 0 || out.cy <= 0) return nullptr;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, out.cx, out.cy);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  cairo_t* cr = cairo_create(surface);
  // A clockwise turn moves the picture out of the surface, and this shift brings it back. At 90
  // degrees, (x,y) goes to (-y,x), so a shift by the output width puts the left edge at x =
  // out.cx.
  switch (angle) {
    case 90:
      cairo_translate(cr, out.cx, 0);
      break;
    case 180:
      cairo_translate(cr, out.cx, out.cy);
      break;
    case 270:
      cairo_translate(cr, 0, out.cy);
      break;
    default:
      break;
  }
  cairo_rotate(cr, angle * M_PI / 180.0);
  ui::CSize upright = media::RenderingSize(size, scale, 0);
  // The scale uses the upright size because it is applied after the turn, along the picture's own
  // axes. A picture 200 wide rendered 100 wide scales x by 0.5.
  cairo_scale(cr, static_cast<double>(upright.cx) / size.cx, static_cast<double>(upright.cy) / size.cy);
  cairo_set_source_surface(cr, picture, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  return surface;
}

}  // namespace

UiImageView::UiImageView() = default;

UiImageView::~UiImageView() { DropRendering(); }

int UiImageView::LoadImage(const std::wstring& path) {
  rounding_ = false;
  path_ = path;
  angle_ = 0;
  // A scale of zero means the scale is fitted to the control on the next Prepare.
  scale_ = 0.0f;
  DropRendering();
  picture_ = ui::ImageCache::Instance().Load(std::filesystem::u8path(nbase::UTF16ToUTF8(path)));
  // A picture with no size or no first frame counts as none. The return value is the frame count,
  // or 0 when there is no picture.
  if (picture_ && (picture_->width <= 0 || picture_->height <= 0 || !picture_->Frame(0))) picture_.reset();
  if (!picture_) QLOG_WAR(kLogSource, L"a picture could not be shown: {0}") << path;
  placement_ = media::RenderingPlacement();
  Invalidate();
  return picture_ ? static_cast<int>(picture_->frames.size()) : 0;
}

void UiImageView::Zoom(bool out) {
  // When the step gives back the same scale, nothing happens. A step of zero or less drops the
  // rendering but keeps the scale.
  float next = media::ZoomScaleStep(scale_, out, &rounding_);
  if (next == scale_) return;
  DropRendering();
  if (next > 0.0f) SetScale(next);
}

void UiImageView::SetScale(float scale) {
  if (scale == scale_) return;
  scale_ = scale;
  DropRendering();
  Invalidate();
}

void UiImageView::RotateClockwise() {
  // The angle cycles through 0, 90, 180 and 270, and the offsets start over for the new layout.
  angle_ = (angle_ + 90) % 360;
  offset_x_ = offset_y_ = 0;
  DropRendering();
  Invalidate();
}

void UiImageView::SetOffsets(int x, int y) {
  offset_x_ = x;
  offset_y_ = y;
  Invalidate();
}

ui::CSize UiImageView::GetPictureSize() const {
  return picture_ ? ui::CSize(picture_->width, picture_->height) : ui::CSize();
}

ui::CSize UiImageView::GetRenderingSize() const {
  // This size is zero until a scale is set, so Prepare fits a scale first.
  return picture_ && scale_ > 0 ? media::RenderingSize(GetPictureSize(), scale_, angle_) : ui::CSize();
}

ui::CSize UiImageView::GetKeptRenderingSize() const {
  if (!rendering_) return ui::CSize();
  return ui::CSize(cairo_image_surface_get_width(rendering_), cairo_image_surface_get_height(rendering_));
}

void UiImageView::DropRendering() {
  if (rendering_) cairo_surface_destroy(rendering_);
  rendering_ = nullptr;
}

void UiImageView::Prepare() {
  ui::UiRect control = GetPos();
  if (!picture_ || control.IsEmpty()) return;
  if (scale_ <= 0.0f) {
    scale_ = media::FitScale(ui::CSize(control.GetWidth(), control.GetHeight()), GetPictureSize());
    DropRendering();
  }
  // The placement may change the offsets it was given; they are stored back so the next paint
  // starts from them.
  placement_ = media::PlaceRendering(control, GetRenderingSize(), offset_x_, offset_y_);
  offset_x_ = placement_.offset_x;
  offset_y_ = placement_.offset_y;
}

bool UiImageView::MakeRendering() {
  if (rendering_) return true;
  // The kept scale may be below scale_. Only an upright picture at scale 1 skips rendering and
  // holds a reference to the cached frame, which DropRendering releases.
  float kept = media::KeptRenderingScale(GetPictureSize(), scale_);
  if (kept == 1.0f && angle_ == 0) {
    // Upright at its own size the picture is its own rendering.
    rendering_ = cairo_surface_reference(picture_->Frame(0));
  } else {
    rendering_ = RenderPicture(picture_->Frame(0), GetPictureSize(), kept, angle_);
  }
  return rendering_ != nullptr;
}

void UiImageView::Paint(ui::Render* render, const ui::UiRect& paint_rect) {
  ui::Control::Paint(render, paint_rect);
  if (!IsVisible() || !GetPos().Intersects(paint_rect) || !picture_) return;
  Prepare();
  ui::UiRect visible = placement_.picture.Intersect(paint_rect);
  if (visible.IsEmpty() || !MakeRendering()) return;
  // Past the cap the kept pixels are fewer than the user sees; the
  // difference is a scaling on the way to the window.
  ui::CSize shown = GetRenderingSize();
  ui::CSize kept = GetKeptRenderingSize();
  // For example, if the shown width is 4000 and the kept width is 2000, sx is 2.
  double sx = static_cast<double>(shown.cx) / kept.cx;
  double sy = static_cast<double>(shown.cy) / kept.cy;
  cairo_t* cr = render->GetCairo();
  cairo_save(cr);
  cairo_rectangle(cr, visible.left, visible.top, visible.GetWidth(), visible.GetHeight());
  cairo_clip(cr);
  // The source point of the placement lands on the picture's top-left corner in the control,
  // before any scaling.
  cairo_translate(cr, placement_.picture.left - placement_.source.x, placement_.picture.top - placement_.source.y);
  bool exact = sx == 1.0 && sy == 1.0;
  if (!exact) cairo_scale(cr, sx, sy);
  cairo_set_source_surface(cr, rendering_, 0, 0);
  // At 1:1 no resampling is needed, so the fast filter is used.
  cairo_pattern_set_filter(cairo_get_source(cr), exact ? CAIRO_FILTER_FAST : CAIRO_FILTER_GOOD);
  cairo_paint(cr);
  cairo_restore(cr);
}
