/*
 * Implements the inline object that rich edits lay out and paint for faces, stickers, pictures,
 * files and videos. The setters store what the inserter passes in; GetSize and Paint read it,
 * loading the picture lazily through the image cache on first need and remembering a failed load
 * until SetPicturePath resets it. Files and videos are painted as cards (fill, border, icon, file
 * name); other kinds draw the current frame of the picture scaled into the given rect, or a grey
 * box when there is none. Animation advances through one delayed task per paint, which repaints
 * the host while the host's weak flag is alive.
 */
#include "chat_content/image_ole_object.h"

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "chat_content/rich_edit_objects.h"
#include "framework/base/thread_manager.h"
#include "framework/ui/font_table.h"
#include "framework/ui/image_cache.h"
#include "framework/ui/render.h"
#include "framework/ui/rich_edit.h"

namespace ui {

namespace {

constexpr DWORD kCardBorder = 0xFFDCE1E8;
constexpr DWORD kMissingFill = 0xFFF2F3F5;
// The card's icon is at most 64 pixels square, smaller when the card is too low to fit it between
// the paddings.
constexpr int kCardIconSize = 64;
constexpr int kCardPadding = 12;

DWORD ArgbFromColorRef(DWORD colorref) {
  // A COLORREF is 0x00BBGGRR and the render takes opaque 0xAARRGGBB, so red and blue swap:
  // 0x00332211 becomes 0xFF112233.
  DWORD r = colorref & 0xFF, g = (colorref >> 8) & 0xFF, b = (colorref >> 16) & 0xFF;
  return 0xFF000000 | (r << 16) | (g << 8) | b;
}

// The font table knows fonts by id; each face and size the cards ask for
// gets one, registered once.
std::wstring CardFontId(const std::wstring& face, int size) {
  // E.g. face "Arial" at 20 gets the id "image_ole_Arial_20", and later cards with the same pair
  // reuse it.
  std::wstring id = L"image_ole_" + face + L"_" + std::to_wstring(size);
  FontTable& table = FontTable::Instance();
  if (!table.HasFont(id)) {
    FontInfo info;
    info.name = face;
    info.size = size;
    table.AddFont(id, info, false);
  }
  return id;
}

// Cards take their size from the box alone.
bool IsCard(int kind) { return kind == kOleKindFile || kind == kOleKindVideo; }

}  // namespace

ImageOleObject::ImageOleObject() = default;
ImageOleObject::~ImageOleObject() = default;

void ImageOleObject::SetPicturePath(const std::wstring& path) {
  // Dropping the cached picture and the failure mark makes the next Picture call load the new
  // path; the animation restarts at frame 0.
  picture_path_ = path;
  picture_.reset();
  picture_failed_ = false;
  frame_ = 0;
}

void ImageOleObject::SetBoxSize(bool keep_aspect, int width, int height) {
  keep_aspect_ = keep_aspect;
  // Negative sizes are stored as 0, which GetSize reads as no height given, or raises to 1 for the
  // width.
  box_width_ = std::max(0, width);
  box_height_ = std::max(0, height);
}

void ImageOleObject::SetBackColor(DWORD colorref) {
  back_color_ = colorref;
  // Until this is called a card is painted white.
  has_back_color_ = true;
}

void ImageOleObject::SetTextFont(const std::wstring& face_name, int size, DWORD colorref) {
  font_face_ = face_name;
  font_size_ = size;
  font_color_ = colorref;
}

void ImageOleObject::SetHost(RichEdit* edit) {
  host_ = edit;
  host_flag_ = edit ? edit->GetWeakFlag() : std::weak_ptr<nbase::WeakFlag>();
}

std::shared_ptr<ImageData> ImageOleObject::Picture() const {
  // A video keeps its own path as the picture path; its card shows the
  // type icon.
  std::wstring shown = kind_ == kOleKindVideo ? FileIconPath(text_) : picture_path_;
  // Picture is const but fills the mutable cache, so GetSize can trigger the load; an empty path
  // never loads and is never marked as failed.
  if (!picture_ && !picture_failed_ && !shown.empty()) {
    picture_ = ImageCache::Instance().Load(std::filesystem::path(shown));
    picture_failed_ = !picture_;
  }
  return picture_;
}

CSize ImageOleObject::GetSize() const {
  int w = std::max(1, box_width_);
  int h = box_height_;
  // Cards are box_width_ by box_height_, each at least 1.
  if (IsCard(kind_)) return CSize(w, std::max(1, h));
  std::shared_ptr<ImageData> picture = Picture();
  bool has_shape = picture && picture->width > 0 && picture->height > 0;
  if (keep_aspect_) {
    // E.g. a 200x100 picture in a box 120 wide gives 120 x 120 * 100 / 200 = 60; without a usable
    // picture the box is square.
    if (h <= 0) h = has_shape ? std::max(1, w * picture->height / picture->width) : w;
    return CSize(w, h);
  }
  if (h <= 0) h = w;
  if (!has_shape) return CSize(w, h);
  // Shrunk to fit the box, never enlarged.
  double scale = std::min({1.0, static_cast<double>(w) / picture->width, static_cast<double>(h) / picture->height});
  return CSize(std::max(1, static_cast<int>(picture->width * scale)),
               std::max(1, static_cast<int>(picture->height * scale)));
}

void ImageOleObject::Paint(Render* render, const UiRect& rect) {
  if (IsCard(kind_)) {
    PaintCard(render, rect);
    return;
  }
  std::shared_ptr<ImageData> picture = Picture();
  if (picture && picture->Frame(frame_)) {
    PaintPicture(render, rect, *picture);
  } else {
    // A picture that failed to load, or that lacks the current frame, is drawn as a bordered grey
    // box of the same rect.
    render->FillRect(rect, kMissingFill);
    render->DrawRect(rect, 1, kCardBorder);
  }
}

void ImageOleObject::PaintPicture(Render* render, const UiRect& rect, const ImageData& picture) {
  // The whole current frame is stretched into rect. Only animated pictures schedule a successor,
  // and only one at a time, since frame_pending_ stays set until the task runs; the delay is the
  // frame's own, or 100 ms past the end of the list, and at least 20 ms.
  render->DrawSurface(picture.Frame(frame_), UiRect(0, 0, picture.width, picture.height), rect);
  if (!picture.IsAnimated() || frame_pending_) return;
  std::size_t index = static_cast<std::size_t>(frame_) % picture.frames.size();
  int delay = index < picture.delays_ms.size() ? picture.delays_ms[index] : 100;
  ScheduleFrame(std::max(20, delay));
}

// The next frame is asked for only by a paint of this one, so an object no
// box shows any more (deleted, or kept by an undo step) stops by itself.
void ImageOleObject::ScheduleFrame(int delay_ms) {
  frame_pending_ = true;
  // The task is weak-bound to this object, so it does nothing once the object is gone. It wraps
  // frame_ around the frame count (frame 9 of 10 goes to 0) and asks the host to repaint, and that
  // paint schedules the next frame.
  nbase::ThreadManager::PostDelayedTask(nbase::kThreadUI, ToWeakCallback([this]() {
                                          frame_pending_ = false;
                                          std::shared_ptr<ImageData> picture = Picture();
                                          if (!picture || picture->frames.empty()) return;
                                          frame_ = (frame_ + 1) % static_cast<int>(picture->frames.size());
                                          if (host_ && !host_flag_.expired()) host_->Invalidate();
                                        }),
                                        std::chrono::milliseconds(delay_ms));
}

void ImageOleObject::PaintCard(Render* render, const UiRect& rect) {
  render->FillRect(rect, has_back_color_ ? ArgbFromColorRef(back_color_) : 0xFFFFFFFF);
  render->DrawRect(rect, 1, kCardBorder);
  // A card 120 high leaves 120 - 24 = 96, capped to 64; a card 40 high gets a 16-pixel icon. The
  // icon is centred across and sits 12 pixels below the top.
  int icon = std::min(kCardIconSize, std::max(0, rect.GetHeight() - 2 * kCardPadding));
  UiRect icon_rect(rect.left + (rect.GetWidth() - icon) / 2, rect.top + kCardPadding,
                   rect.left + (rect.GetWidth() - icon) / 2 + icon, rect.top + kCardPadding + icon);
  std::shared_ptr<ImageData> picture = Picture();
  if (picture && picture->Frame(0)) {
    render->DrawSurface(picture->Frame(0), UiRect(0, 0, picture->width, picture->height), icon_rect);
  }
  TextStyle style;
  // Without a face name or a positive size, the name is drawn in the default face at 20.
  style.font_id = CardFontId(font_face_.empty() ? L"微软雅黑" : font_face_, font_size_ > 0 ? font_size_ : 20);
  style.color = ArgbFromColorRef(font_color_);
  style.format = DT_CENTER | DT_TOP | DT_WORDBREAK | DT_END_ELLIPSIS;
  // Only the file-name part of text_ is shown; the clip keeps a long, wrapped name inside the area
  // below the icon.
  std::wstring name = std::filesystem::path(text_).filename().wstring();
  UiRect text_rect(rect.left + kCardPadding, icon_rect.bottom + 8, rect.right - kCardPadding,
                   rect.bottom - kCardPadding / 2);
  render->PushClip(text_rect);
  render->DrawText(text_rect, name, style);
  render->PopClip();
}

}  // namespace ui
