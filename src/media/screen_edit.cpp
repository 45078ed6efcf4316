/*
 * Draws the capture's annotations: a press starts a unit for the chosen tool, dragging adds
 * clamped points while drawing_ is set, and release either pushes the unit on the undo stack or,
 * for text, opens a floating text box whose commit adds a finished text unit. Painting replays the
 * undo stack with cairo and keeps a snapshot of the selection in cache_ and a mosaic or blur
 * texture in texture_; each change to the units or the selection drops both so the next whole
 * paint rebuilds them.
 */
#include "media/screen_edit.h"

#include <cairo.h>

#include <algorithm>

#include "framework/ui/box.h"
#include "framework/ui/cursor_picture.h"
#include "framework/ui/global_manager.h"
#include "framework/ui/render.h"
#include "framework/ui/window.h"
#include "framework/ui/window_host.h"
#include "media/capture_texture.h"
#include "media/color_palette.h"
#include "media/screen_text_edit.h"

namespace ui {

namespace {

constexpr int kMinTextBox = 5;
constexpr int kMinTexturePen = 10;
constexpr const wchar_t* kCursorFolder = L"capture_image/";

// The max keeps the upper bound at or above the lower one for std::clamp when the clip is
// inverted.
CPoint ClampInto(CPoint p, const UiRect& clip) {
  return CPoint(std::clamp(p.x, clip.left, std::max(clip.left, clip.right)),
                std::clamp(p.y, clip.top, std::max(clip.top, clip.bottom)));
}

bool InClip(CPoint p, const UiRect& clip) {
  return p.x >= clip.left && p.x <= clip.right && p.y >= clip.top && p.y <= clip.bottom;
}

// The clip as a rectangle of whole pixels (its edges are inclusive).
UiRect ClipPixels(const UiRect& clip) { return UiRect(clip.left, clip.top, clip.right + 1, clip.bottom + 1); }

bool Covers(const UiRect& outer, const UiRect& inner) {
  return outer.left <= inner.left && outer.top <= inner.top && outer.right >= inner.right &&
         outer.bottom >= inner.bottom;
}

}  // namespace

ScreenEdit::ScreenEdit() = default;

ScreenEdit::~ScreenEdit() {
  // The text box belongs to the parent box, which destroys it.
  text_box_ = nullptr;
  DropCaches();
}

std::unique_ptr<DrawUnit> ScreenEdit::MakeUnit(CPoint p) const {
  std::unique_ptr<DrawUnit> unit;
  switch (tool_) {
    case kToolRectangle: unit = std::make_unique<DrawUnitRectangle>(p.x, p.y, clip_); break;
    case kToolEllipse: unit = std::make_unique<DrawUnitEllipse>(p.x, p.y, clip_); break;
    case kToolLine: unit = std::make_unique<DrawUnitLine>(p.x, p.y, clip_); break;
    case kToolArrow: {
      auto arrow = std::make_unique<DrawUnitArrow>(p.x, p.y, clip_);
      arrow->ArrowHeadSize = 10;
      arrow->ArrowApexAngle = 0.65f;
      unit = std::move(arrow);
      break;
    }
    case kToolText: unit = std::make_unique<DrawUnitText>(p.x, p.y, clip_); break;
    case kToolBrush:
    case kToolMosaic:
    case kToolBlur: {
      unit = std::make_unique<DrawUnitBrush>(p.x, p.y, clip_);
      if (tool_ != kToolBrush) {
        // Mosaic is mode 1 and blur mode 2; the palette's range value becomes the cell size.
        unit->mode = tool_ == kToolMosaic ? 1 : 2;
        unit->cellSize = palette_ ? palette_->GetRangeValue() : 1;
      }
      break;
    }
    // Tools without a drawing unit, such as kToolNone, give null.
    default: return nullptr;
  }
  if (palette_) {
    unit->color = palette_->GetColor();
    // A unit whose cellSize is 0 or less strokes with the pen width, at least 1; a textured one
    // with the range, at least 10.
    unit->penWidth = unit->cellSize <= 0 ? std::max(1, palette_->GetPenWidth())
                                         : std::max(kMinTexturePen, palette_->GetRange());
  }
  return unit;
}

void ScreenEdit::BeginUnit(CPoint p) {
  current_ = MakeUnit(p);
  Invalidate();
}

void ScreenEdit::DragTo(CPoint p, const UiRect& toolbar_rect) {
  if (drawing_ && current_) {
    // Points outside the selection are pulled onto its edge, so the unit's points stay inside it.
    CPoint q = ClampInto(p, clip_);
    current_->AddPoint(q.x, q.y);
    Invalidate();
    SetToolCursor(p);
    return;
  }
  if (toolbar_rect.IsPointIn(p)) ShowCursor(IDC_ARROW);
  else SetToolCursor(p);
}

void ScreenEdit::EndUnit(CPoint p) {
  // The cache holds the unit as drawn so far; dropping it makes the next paint replay the whole
  // undo stack and take a new snapshot.
  DropCaches();
  if (!current_) {
    drawing_ = false;
    return;
  }
  CPoint q = ClampInto(p, clip_);
  current_->AddPoint(q.x, q.y);
  if (tool_ != kToolText) {
    PushCurrentUnit();
    return;
  }
  // The box spans the press and release corners in either order: press (100,50), release (40,80)
  // gives (40,50,100,80); it opens only when both sides exceed 5.
  UiRect box(std::min(current_->left, q.x), std::min(current_->top, q.y), std::max(current_->left, q.x),
             std::max(current_->top, q.y));
  // The dragged text unit is not kept; only CommitText adds one.
  current_.reset();
  drawing_ = false;
  if (box.GetWidth() > kMinTextBox && box.GetHeight() > kMinTextBox) OpenTextBox(box);
  Invalidate();
}

void ScreenEdit::OpenTextBox(const UiRect& rect) {
  Box* parent = GetParent();
  if (!parent || !GetWindow()) return;
  auto* box = new ScreenTextEdit(rect);
  box->SetFloat(true);
  box->ApplyAttribute(L"multiline", L"true");
  box->ApplyAttribute(L"returnmsgwantctrl", L"true");
  box->ApplyAttribute(L"align", L"left");
  box->SetFont(CaptureTextFontId(palette_ ? palette_->GetFontSize() : 3));
  // Client coordinates are pixels already: the box covers the dragged
  // rectangle whatever the display scale.
  box->SetFixedWidth(rect.GetWidth(), true, false);
  box->SetFixedHeight(rect.GetHeight(), false);
  const UiRect origin = parent->GetPos();
  // The margin places the floating box relative to the parent's position.
  box->SetMargin(UiRect(rect.left - origin.left, rect.top - origin.top, 0, 0), false);
  if (palette_) {
    box->SetFrameColor(palette_->GetColor());
    box->SetTextColor(palette_->GetColorText());
  }
  box->SetCommitCallback(ToWeakCallback([this]() { CommitText(); }));
  parent->Add(box);
  text_box_ = box;
  box->SetVisible(true);
  GetWindow()->UpdateLayout();
  GetWindow()->SetFocus(box);
}

void ScreenEdit::PushCurrentUnit() {
  if (current_) undo_.push_back(std::move(current_));
  // A new unit ends the redo history.
  redo_.clear();
  drawing_ = false;
  current_.reset();
  Invalidate();
}

void ScreenEdit::CommitText() {
  ScreenTextEdit* box = text_box_;
  if (!box) return;
  const std::wstring text = box->GetText();
  // An empty box is closed without adding a unit.
  if (!text.empty()) {
    const UiRect& r = box->GetRect();
    auto unit = std::make_unique<DrawUnitText>(r.left, r.top, clip_);
    unit->AddPoint(r.right, r.bottom);
    unit->color = palette_ ? palette_->GetColor() : kDefaultDrawColor;
    unit->text = text;
    unit->fontSize = palette_ ? palette_->GetFontSize() : 3;
    unit->final = true;
    DropCaches();
    current_ = std::move(unit);
    PushCurrentUnit();
  }
  RemoveTextBox();
  if (GetWindow()) GetWindow()->SetFocus(this);
}

void ScreenEdit::RemoveTextBox() {
  ScreenTextEdit* box = text_box_;
  // Cleared before removal so a CommitText reached again finds no box.
  text_box_ = nullptr;
  if (box && box->GetParent()) box->GetParent()->Remove(box);
}

void ScreenEdit::ClearAll() {
  RemoveTextBox();
  undo_.clear();
  redo_.clear();
  current_.reset();
  drawing_ = false;
  tool_ = kToolNone;
  DropCaches();
  Invalidate();
}

bool ScreenEdit::Undo() {
  if (undo_.empty()) return false;
  DropCaches();
  // The caches show the unit being moved to the redo stack, so they are dropped.
  redo_.push_back(std::move(undo_.back()));
  undo_.pop_back();
  Invalidate();
  return true;
}

bool ScreenEdit::Redo() {
  if (redo_.empty()) return false;
  DropCaches();
  undo_.push_back(std::move(redo_.back()));
  redo_.pop_back();
  Invalidate();
  return true;
}

void ScreenEdit::DropCaches() {
  if (cache_) cairo_surface_destroy(cache_);
  if (texture_) cairo_surface_destroy(texture_);
  cache_ = texture_ = nullptr;
}

void ScreenEdit::SetClipRect(const UiRect& clip) {
  // The cache holds the old selection's pixels.
  if (clip != clip_) DropCaches();
  clip_ = clip;
}

void ScreenEdit::ShowCursor(int cursor) {
  cursor_ = cursor;
  if (GetWindow() && GetWindow()->GetHost()) GetWindow()->GetHost()->SetCursor(cursor);
  if (cursor_sink_) cursor_sink_(cursor);
}

int ScreenEdit::BlurCursor() {
  const int r = palette_ ? palette_->GetRange() : -1;
  // Range 0 to 10 picks the small cursor, exactly 30 the big one, anything else the middle one,
  // including -1 without a palette.
  const wchar_t* name = r >= 0 && r <= 10 ? L"blur_cur_small.png" : r == 30 ? L"blur_cur_big.png" : L"blur_cur_mid.png";
  for (const auto& loaded : blur_cursors_) {
    // Each name is loaded once; a failed load is remembered as 0 and shows the cross.
    if (loaded.first == name) return loaded.second ? loaded.second : IDC_CROSS;
  }
  const std::filesystem::path skin = GetWindow() ? GetWindow()->GetSkinFolderPath() : std::filesystem::path();
  std::filesystem::path file = GlobalManager::FindResourceFile(std::wstring(kCursorFolder) + name, skin);
  const int id = file.empty() ? 0 : LoadCursorPicture(file);
  blur_cursors_.emplace_back(name, id);
  return id ? id : IDC_CROSS;
}

void ScreenEdit::SetToolCursor(CPoint p) {
  // Outside the selection the arrow; with the text tool over the open box the I-beam.
  if (!InClip(p, clip_)) {
    ShowCursor(IDC_ARROW);
  } else if (tool_ == kToolText && text_box_) {
    const UiRect& r = text_box_->GetRect();
    ShowCursor(p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom ? IDC_IBEAM : IDC_CROSS);
  } else if (tool_ == kToolMosaic || tool_ == kToolBlur) {
    ShowCursor(BlurCursor());
  } else {
    ShowCursor(IDC_CROSS);
  }
}

void ScreenEdit::Snapshot(cairo_t* dc, cairo_surface_t** into) {
  if (*into) cairo_surface_destroy(*into);
  *into = nullptr;
  cairo_surface_t* target = cairo_get_target(dc);
  cairo_surface_flush(target);
  // The copy runs from the surface's origin to the clip's inclusive right and bottom edges: a clip
  // ending at x 199 gives a width of 200.
  const int w = std::max(1, clip_.right + 1), h = std::max(1, clip_.bottom + 1);
  cairo_surface_t* copy = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(copy);
  // SOURCE copies the pixels, alpha included, instead of blending them over the new surface.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr, target, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(copy);
  *into = copy;
}

void ScreenEdit::TakeTexture(cairo_t* dc, const DrawUnit& unit) {
  cairo_surface_t* copy = nullptr;
  Snapshot(dc, &copy);
  if (texture_) cairo_surface_destroy(texture_);
  // The texture is made from the picture under everything drawn so far; mode 1 makes a mosaic, any
  // other a blur.
  texture_ = unit.mode == 1 ? MakeMosaicTexture(copy, unit.cellSize) : MakeBlurTexture(copy, unit.cellSize);
  cairo_surface_destroy(copy);
}

void ScreenEdit::PaintUnits(cairo_t* dc) {
  // With a snapshot the drawn units are blitted inside the selection; otherwise each is replayed,
  // retaking the texture whenever a unit's cell size or mode differs from the last one, and the
  // result is snapshotted.
  if (cache_) {
    const UiRect r = ClipPixels(clip_);
    cairo_save(dc);
    cairo_rectangle(dc, r.left, r.top, r.GetWidth(), r.GetHeight());
    cairo_clip(dc);
    cairo_set_operator(dc, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(dc, cache_, 0, 0);
    cairo_paint(dc);
    cairo_restore(dc);
  } else {
    for (const auto& unit : undo_) {
      if (!texture_ || unit->cellSize != texture_cell_ || unit->mode != texture_mode_) {
        texture_cell_ = unit->cellSize;
        texture_mode_ = unit->mode;
        if (unit->mode != 0) TakeTexture(dc, *unit);
      }
      unit->Draw(dc, texture_, false);
    }
    if (!undo_.empty()) Snapshot(dc, &cache_);
  }
  if (!current_) return;
  bool incremental = true;
  // A retaken texture makes the current unit draw whole rather than only its new part.
  if (!texture_ || current_->cellSize != texture_cell_ || current_->mode != texture_mode_) {
    texture_cell_ = current_->cellSize;
    texture_mode_ = current_->mode;
    if (current_->mode != 0) {
      TakeTexture(dc, *current_);
      incremental = false;
    }
  }
  current_->Draw(dc, texture_, incremental);
  // The snapshot now includes the current unit, so the next paint draws it incrementally over the
  // cache.
  if (current_->drewSomething) Snapshot(dc, &cache_);
}

void ScreenEdit::Paint(Render* render, const UiRect& paint_rect) {
  Control::Paint(render, paint_rect);
  // An inverted clip means there is no selection to paint.
  if (!IsVisible() || clip_.right < clip_.left || clip_.bottom < clip_.top) return;
  const UiRect pixels = ClipPixels(clip_);
  if (!paint_rect.Intersects(pixels)) return;
  // The cache and textures are copies of the whole picture under the
  // selection; a paint of part of it would copy stale pixels around it.
  if (!Covers(paint_rect, pixels) && (!cache_ || current_)) {
    Invalidate();
    return;
  }
  PaintUnits(render->GetCairo());
}

}  // namespace ui
