/*
 * Implements the base control: skin attributes reach it through a name-to-setter table, and
 * layout, painting and events run through its virtual hooks. Rarely set fields live in Extras and
 * Look, which MutableX/MutableL create on first write while X/L hand reads a shared default, so
 * setters that would store an empty value into nothing allocate nothing. Positions are stored
 * relative to the parent and turned into window coordinates on each GetPos. SendEvent runs own
 * handlers, then ancestors' bubbled handlers, then HandleEvent, stopping when a handler returns
 * false or the control or window goes away.
 */
#include "framework/ui/control.h"

#include <cairo.h>

#include <chrono>
#include <functional>
#include <unordered_map>

#include "framework/base/logger.h"
#include "framework/base/string_util.h"
#include "framework/base/thread_manager.h"
#include "framework/ui/box.h"
#include "framework/ui/dpi_manager.h"
#include "framework/ui/global_manager.h"
#include "framework/ui/image_cache.h"
#include "framework/ui/language_table.h"
#include "framework/ui/render.h"
#include "framework/ui/window.h"

namespace ui {

namespace {

using Setter = std::function<void(Control&, const std::wstring&)>;

// Only the exact strings "true" and "1" count; any other value, including "True" or "yes", is
// false.
bool IsTrue(const std::wstring& v) { return v == L"true" || v == L"1"; }

// The two keywords map to their sentinels; anything else goes through ParseRect and only the left
// member of its result is kept.
int ParseLength(const std::wstring& v) {
  if (v == L"auto") return DUI_LENGTH_AUTO;
  if (v == L"stretch") return DUI_LENGTH_STRETCH;
  return ParseRect(v).left;
}

// Unrecognised names, an empty one included, fall back to the arrow cursor.
int CursorFromName(const std::wstring& v) {
  if (v == L"hand") return IDC_HAND;
  if (v == L"ibeam") return IDC_IBEAM;
  if (v == L"sizewe") return IDC_SIZEWE;
  if (v == L"sizens") return IDC_SIZENS;
  return IDC_ARROW;
}

// Built once on first call as a function-local static. Width asks for DPI scaling and arranging,
// height for DPI scaling, and SetFixedHeight arranges on any change. nofocus writes the inverse of
// its value into keyboard enabling, and tooltiptextid resolves the id through the language table
// at load time.
const std::unordered_map<std::wstring, Setter>& ControlAttributes() {
  static const std::unordered_map<std::wstring, Setter> table = {
      {L"name", [](Control& c, const std::wstring& v) { c.SetName(v); }},
      {L"dataid", [](Control& c, const std::wstring& v) { c.SetDataID(v); }},
      {L"text", [](Control& c, const std::wstring& v) { c.SetText(v); }},
      {L"textid", [](Control& c, const std::wstring& v) { c.SetTextId(v); }},
      {L"tooltiptext", [](Control& c, const std::wstring& v) { c.SetToolTipText(v); }},
      {L"tooltiptextid",
       [](Control& c, const std::wstring& v) { c.SetToolTipText(LanguageTable::GetInstance()->GetStringViaID(v)); }},
      {L"visible", [](Control& c, const std::wstring& v) { c.SetVisible(IsTrue(v)); }},
      {L"enabled", [](Control& c, const std::wstring& v) { c.SetEnabled(IsTrue(v)); }},
      {L"mouse", [](Control& c, const std::wstring& v) { c.SetMouseEnabled(IsTrue(v)); }},
      {L"keyboard", [](Control& c, const std::wstring& v) { c.SetKeyboardEnabled(IsTrue(v)); }},
      {L"nofocus", [](Control& c, const std::wstring& v) { c.SetKeyboardEnabled(!IsTrue(v)); }},
      {L"float", [](Control& c, const std::wstring& v) { c.SetFloat(IsTrue(v)); }},
      {L"cursortype", [](Control& c, const std::wstring& v) { c.SetCursorType(CursorFromName(v)); }},
      {L"width", [](Control& c, const std::wstring& v) { c.SetFixedWidth(ParseLength(v), true, true); }},
      {L"height", [](Control& c, const std::wstring& v) { c.SetFixedHeight(ParseLength(v), true); }},
      {L"minwidth", [](Control& c, const std::wstring& v) { c.SetMinWidth(ParseRect(v).left); }},
      {L"maxwidth", [](Control& c, const std::wstring& v) { c.SetMaxWidth(ParseRect(v).left); }},
      {L"minheight", [](Control& c, const std::wstring& v) { c.SetMinHeight(ParseRect(v).left); }},
      {L"maxheight", [](Control& c, const std::wstring& v) { c.SetMaxHeight(ParseRect(v).left); }},
      {L"margin", [](Control& c, const std::wstring& v) { c.SetMargin(ParseRect(v)); }},
      {L"bkcolor", [](Control& c, const std::wstring& v) { c.SetBkColor(v); }},
      {L"bkimage", [](Control& c, const std::wstring& v) { c.SetBkImage(v); }},
      {L"normalimage", [](Control& c, const std::wstring& v) { c.SetStateImage(kControlStateNormal, v); }},
      {L"hotimage", [](Control& c, const std::wstring& v) { c.SetStateImage(kControlStateHot, v); }},
      {L"pushedimage", [](Control& c, const std::wstring& v) { c.SetStateImage(kControlStatePushed, v); }},
      {L"disabledimage", [](Control& c, const std::wstring& v) { c.SetStateImage(kControlStateDisabled, v); }},
      {L"foreimage", [](Control& c, const std::wstring& v) { c.SetForeStateImage(kControlStateNormal, v); }},
      {L"hotforeimage", [](Control& c, const std::wstring& v) { c.SetForeStateImage(kControlStateHot, v); }},
      {L"normalcolor", [](Control& c, const std::wstring& v) { c.SetStateColor(kControlStateNormal, v); }},
      {L"hotcolor", [](Control& c, const std::wstring& v) { c.SetStateColor(kControlStateHot, v); }},
      {L"pushedcolor", [](Control& c, const std::wstring& v) { c.SetStateColor(kControlStatePushed, v); }},
      {L"disabledcolor", [](Control& c, const std::wstring& v) { c.SetStateColor(kControlStateDisabled, v); }},
      {L"bordercolor", [](Control& c, const std::wstring& v) { c.SetBorderColor(v); }},
      {L"focusbordercolor", [](Control& c, const std::wstring& v) { c.SetFocusBorderColor(v); }},
      {L"bordersize", [](Control& c, const std::wstring& v) { c.SetBorderSize(ParseRect(v).left); }},
      {L"borderround", [](Control& c, const std::wstring& v) { c.SetBorderRound(ParseSize(v)); }},
      {L"class", [](Control& c, const std::wstring& v) {
         // Classes naming each other would recurse without end; skins are
         // built on the UI thread only.
         constexpr int kMaxClassDepth = 8;
         // One counter for every control, so it limits the whole chain of nested class lookups
         // rather than each control's; from the eighth level on, further class attributes are
         // logged and dropped.
         static int depth = 0;
         if (depth >= kMaxClassDepth) {
           QLOG_WAR("ui_kit", L"class {0} nested too deep, ignored") << v;
           return;
         }
         // The depth rises around the recursive apply, so a class whose list holds another
         // class="..." counts one level deeper each time and comes back down on return.
         ++depth;
         c.SetAttributeList(GlobalManager::GetClassAttributes(v));
         --depth;
       }},
  };
  return table;
}

// Steady-clock milliseconds, unaffected by wall-clock changes; its epoch is unspecified, so only
// differences between timestamps mean anything.
std::uint64_t NowMs() {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now().time_since_epoch())
                                        .count());
}

}  // namespace

Control::Control() = default;

// The window hears of the removal while the control is still whole; the cairo reference taken in
// SetBkPicture is released here.
Control::~Control() {
  if (window_) window_->OnControlRemoved(this);
  if (look_ && look_->bk_picture) cairo_surface_destroy(look_->bk_picture);
}

const Control::Extras& Control::X() const {
  // Only read: a control without extras has their defaults. Never
  // destroyed, so controls outliving the statics still read it.
  static const Extras* none = new Extras;
  return extras_ ? *extras_ : *none;
}

// Creates the extras on first write; every later write goes to the same object, which lives as
// long as the control.
Control::Extras& Control::MutableX() {
  if (!extras_) extras_ = std::make_unique<Extras>();
  return *extras_;
}

// Same scheme as X() for the look: a control without a look reads a default Look that is never
// destroyed.
const Control::Look& Control::L() const {
  static const Look* none = new Look;
  return look_ ? *look_ : *none;
}

Control::Look& Control::MutableL() {
  if (!look_) look_ = std::make_unique<Look>();
  return *look_;
}

// An empty id on a control without extras is dropped rather than allocating a set only to hold the
// default; once extras exist, an empty id clears the field.
void Control::SetDataID(const std::wstring& id) {
  if (extras_ || !id.empty()) MutableX().data_id = id;
}

// Takes ownership of data and deletes any previous object; null on a control without extras
// allocates nothing.
void Control::SetUserDataBase(UserDataBase* data) {
  if (extras_ || data) MutableX().user_data.reset(data);
}

void Control::SetToolTipText(const std::wstring& text) {
  // Same rule as SetDataID: an empty tooltip creates no extras.
  if (extras_ || !text.empty()) MutableX().tooltip = text;
}

// The same pointer returns early, so setting the current picture again neither releases nor
// retakes its reference. Otherwise the old reference is dropped and a new one taken, so the caller
// still owns and must release its own.
void Control::SetBkPicture(cairo_surface_t* picture) {
  if (picture == L().bk_picture) return;
  Look& x = MutableL();
  if (x.bk_picture) cairo_surface_destroy(x.bk_picture);
  x.bk_picture = picture ? cairo_surface_reference(picture) : nullptr;
  Invalidate();
}

// Derived controls override this; it names the control in the unknown-attribute log.
std::wstring Control::GetType() const { return L"Control"; }

std::string Control::GetUTF8Name() const { return nbase::UTF16ToUTF8(name_.get()); }
std::string Control::GetUTF8DataID() const { return nbase::UTF16ToUTF8(X().data_id); }
void Control::SetUTF8DataID(const std::string& id) { SetDataID(nbase::UTF8ToUTF16(id)); }
// Goes through the virtual GetText/SetText, so derived overrides also apply to the UTF-8 forms.
std::string Control::GetUTF8Text() const { return nbase::UTF16ToUTF8(GetText()); }
void Control::SetUTF8Text(const std::string& text) { SetText(nbase::UTF8ToUTF16(text)); }

// Unchanged text returns before any layout or repaint. An auto-sized width or height depends on
// the text, so layout is redone; a fixed-size control only repaints.
void Control::SetText(const std::wstring& text) {
  if (text_ == text) return;
  text_ = text;
  if (fixed_width_ == DUI_LENGTH_AUTO || fixed_height_ == DUI_LENGTH_AUTO) Arrange();
  Invalidate();
}

// The id is resolved now; the control keeps the looked-up string, not the id, so a later language
// switch does not reach it.
void Control::SetTextId(const std::wstring& id) { SetText(LanguageTable::GetInstance()->GetStringViaID(id)); }

// Walks up through parent_; the first hidden control on the way answers false, and a control with
// no parent answers its own flag.
bool Control::IsReallyVisible() const {
  for (const Control* c = this; c; c = c->parent_) {
    if (!c->visible_) return false;
  }
  return true;
}

// Hiding tells the window first. The window's Invalidate is called directly because Invalidate()
// skips hidden controls, and the parent's rectangle is used since neighbours may move into or out
// of the freed space. The visible-change event goes out only after DoInit has run.
void Control::SetVisible(bool visible) {
  if (visible_ == visible) return;
  visible_ = visible;
  if (!visible && window_) window_->OnControlHidden(this);
  Arrange();
  if (window_) window_->Invalidate(parent_ ? parent_->GetPos() : GetPos());
  if (inited_) SendEvent(kEventVisibleChange, visible ? 1 : 0);
}

// Enabling resets the state to normal, not to any earlier hover; disabling forces the disabled
// state, and the explicit Invalidate does the repaint that SetState would have done.
void Control::SetEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  state_ = enabled ? kControlStateNormal : kControlStateDisabled;
  if (!enabled && window_) window_->OnControlHidden(this);
  Invalidate();
}

bool Control::IsFocused() const { return window_ && window_->GetFocus() == this; }

// Walks up from the focused control; true when this control is the focus itself or any ancestor of
// it.
bool Control::HasFocusWithin() const {
  if (!window_) return false;
  for (const Control* c = window_->GetFocus(); c; c = c->parent_) {
    if (c == this) return true;
  }
  return false;
}

// Does nothing outside a window or with keyboard input off, as after nofocus="true".
void Control::SetFocus() {
  if (window_ && keyboard_enabled_) window_->SetFocus(this);
}

// Only a real change repaints, through OnStateChanged.
void Control::SetState(ControlStateType state) {
  if (state_ == state) return;
  state_ = state;
  OnStateChanged();
}

// Only non-negative widths are scaled, so negative values are stored as given. Scaling happens
// before the comparison, so the same width at the same scale is a no-op; arrange false stores the
// width without redoing layout.
void Control::SetFixedWidth(int width, bool arrange, bool need_dpi_scale) {
  if (width >= 0 && need_dpi_scale) width = DpiManager::GetInstance()->ScaleInt(width);
  if (fixed_width_ == width) return;
  fixed_width_ = width;
  if (arrange) Arrange();
}

// Same scaling rule as the width, but any change always arranges.
void Control::SetFixedHeight(int height, bool need_dpi_scale) {
  if (height >= 0 && need_dpi_scale) height = DpiManager::GetInstance()->ScaleInt(height);
  if (fixed_height_ == height) return;
  fixed_height_ = height;
  Arrange();
}

// Values above zero are scaled; zero and negatives, such as the default minimum of -1, are stored
// as given. These always create the extras and arrange, even when the value does not change.
void Control::SetMinWidth(int v, bool s) { MutableX().min_width = s && v > 0 ? DpiManager::GetInstance()->ScaleInt(v) : v; Arrange(); }
void Control::SetMaxWidth(int v, bool s) { MutableX().max_width = s && v > 0 ? DpiManager::GetInstance()->ScaleInt(v) : v; Arrange(); }
void Control::SetMinHeight(int v, bool s) { MutableX().min_height = s && v > 0 ? DpiManager::GetInstance()->ScaleInt(v) : v; Arrange(); }
void Control::SetMaxHeight(int v, bool s) { MutableX().max_height = s && v > 0 ? DpiManager::GetInstance()->ScaleInt(v) : v; Arrange(); }

// All four sides are scaled before comparing, so a margin whose scaled form is unchanged skips
// layout.
void Control::SetMargin(const UiRect& margin, bool need_dpi_scale) {
  UiRect m = margin;
  if (need_dpi_scale) {
    DpiManager* dpi = DpiManager::GetInstance();
    m = UiRect(dpi->ScaleInt(m.left), dpi->ScaleInt(m.top), dpi->ScaleInt(m.right), dpi->ScaleInt(m.bottom));
  }
  if (margin_ == m) return;
  margin_ = m;
  Arrange();
}

// Clearing the colour on a control without a look allocates nothing; any other call creates the
// look and repaints.
void Control::SetBkColor(const std::wstring& color) {
  if (!look_ && color.empty()) return;
  MutableL().bk_color = color;
  Invalidate();
}

// Playback stops first so the old picture's queued frame task is dropped. An empty image on a
// control without a look stores nothing; otherwise the image is set and, when empty, cleared.
// StartGifPlay then starts playback if the new picture is animated.
void Control::SetBkImage(const std::wstring& image) {
  StopGifPlay();
  if (look_ || !image.empty()) {
    Image& bk_image = MutableL().bk_image;
    bk_image.Set(image);
    if (image.empty()) bk_image.Clear();
  }
  StartGifPlay();
  // An auto-sized control takes the size of its picture, so its parents
  // must be arranged again; otherwise a repaint is enough.
  if (fixed_width_ == DUI_LENGTH_AUTO || fixed_height_ == DUI_LENGTH_AUTO) Arrange();
  Invalidate();
}

// An empty name removes the state's entry rather than storing an empty image, so StateImage then
// falls back to the normal image.
void Control::SetStateImage(ControlStateType state, const std::wstring& image) {
  if (image.empty()) {
    if (look_) look_->state_images.erase(state);
  } else {
    MutableL().state_images[state].Set(image);
  }
  Invalidate();
}

// Returns the image's source text, or empty when the state has no entry; unlike StateImage it does
// not fall back to normal.
std::wstring Control::GetStateImage(ControlStateType state) const {
  const auto& images = L().state_images;
  auto it = images.find(state);
  return it == images.end() ? std::wstring() : it->second.source.get();
}

// Same as GetStateImage for the fore images, with no fallback.
std::wstring Control::GetForeStateImage(ControlStateType state) const {
  const auto& images = L().fore_images;
  auto it = images.find(state);
  return it == images.end() ? std::wstring() : it->second.source.get();
}

// Unlike the images, an empty colour is still stored as the state's entry, and the look is created
// even for it.
void Control::SetStateColor(ControlStateType state, const std::wstring& color) {
  MutableL().state_colors[state] = color;
  Invalidate();
}

void Control::SetForeStateImage(ControlStateType state, const std::wstring& image) {
  if (image.empty()) {
    if (look_) look_->fore_images.erase(state);
  } else {
    MutableL().fore_images[state].Set(image);
  }
  Invalidate();
}

// Resetting the flag voids every weak callback made from it, so the queued next-frame task never
// runs; current_frame stays as it was.
void Control::StopGifPlay() {
  if (look_) look_->anim_flag.reset();
}

// Starts only inside a window, with a look, no animation already running and a background image
// set. The image is loaded against the window's skin folder; a failed load or a still picture
// starts nothing.
void Control::StartGifPlay() {
  if (!window_ || !look_ || look_->anim_flag || look_->bk_image.IsEmpty()) return;
  Image& bk_image = look_->bk_image;
  if (!Render::LoadImage(bk_image, window_->GetSkinFolderPath()) || !bk_image.data->IsAnimated()) return;
  look_->anim_flag = std::make_unique<nbase::WeakCallbackFlag>();
  ScheduleNextFrame();
}

// Reads the delay of the frame now shown; a frame without a delay entry waits 100 ms. The task
// advances current_frame modulo the frame count, repaints and posts the next frame, so the chain
// runs until the flag is reset. Example: delays {50, 80} with frame 1 shown waits 80 ms, then
// shows frame 0.
void Control::ScheduleNextFrame() {
  if (!look_ || !look_->anim_flag || !look_->bk_image.data) return;
  const Image& image = look_->bk_image;
  // Each frame stays for its own delay; the flag drops the chain when the
  // picture changes or the control goes.
  const auto& delays = image.data->delays_ms;
  std::size_t index = static_cast<std::size_t>(image.current_frame);
  int delay = index < delays.size() ? delays[index] : 100;
  nbase::ThreadManager::PostDelayedTask(nbase::kThreadUI, look_->anim_flag->ToWeakCallback([this]() {
                                          Image& shown = look_->bk_image;
                                          if (!shown.data) return;
                                          int frames = static_cast<int>(shown.data->frames.size());
                                          shown.current_frame = (shown.current_frame + 1) % frames;
                                          Invalidate();
                                          ScheduleNextFrame();
                                        }),
                                        std::chrono::milliseconds(delay));
}

// Drops the loaded data of every image but keeps their descriptions, so they are loaded again when
// next needed. A running animation's next task finds no data and ends its chain without clearing
// the flag.
void Control::ClearImageCache() {
  if (!look_) return;
  look_->bk_image.data.reset();
  for (auto& entry : look_->state_images) entry.second.data.reset();
  for (auto& entry : look_->fore_images) entry.second.data.reset();
}

void Control::SetBorderColor(const std::wstring& color) {
  if (!look_ && color.empty()) return;
  MutableL().border_color = color;
  Invalidate();
}
void Control::SetFocusBorderColor(const std::wstring& color) {
  if (!look_ && color.empty()) return;
  MutableL().focus_border_color = color;
  Invalidate();
}
// Always scaled, with no flag to skip it; a size of zero or less draws no border.
void Control::SetBorderSize(int size) { MutableL().border_size = DpiManager::GetInstance()->ScaleInt(size); Invalidate(); }
// Both radii are scaled; a cx above zero turns on rounded clipping in Paint and rounded fills in
// PaintBkColor.
void Control::SetBorderRound(CSize round) {
  MutableL().border_round = CSize(DpiManager::GetInstance()->ScaleInt(round.cx), DpiManager::GetInstance()->ScaleInt(round.cy));
  Invalidate();
}

// The links are set even to null, and leaving a window stops the animation. DoInit runs at most
// once per control, only with init true and a window; StartGifPlay is tried on every call and
// returns early without a window or when already playing.
void Control::SetWindow(Window* window, Box* parent, bool init) {
  window_ = window;
  parent_ = parent;
  if (!window) StopGifPlay();
  if (init && window && !inited_) {
    inited_ = true;
    DoInit();
  }
  StartGifPlay();
}

// The base control has no children, so any visible point inside its rectangle answers this
// control; mouse_enabled_ is not checked here.
Control* Control::FindControlAt(CPoint pt) {
  if (!visible_ || !GetPos().IsPointIn(pt)) return nullptr;
  return this;
}

// Exact, case-sensitive match on this control alone.
Control* Control::FindSubControl(const std::wstring& name) { return name_.get() == name ? this : nullptr; }

// A control that scrolls with its parent is measured from the parent's ChildOrigin, which includes
// the scroll offset; one that stays put is measured from the parent's plain corner. With no parent
// the origin is 0,0.
CPoint Control::ParentOrigin() const {
  if (!parent_) return CPoint();
  if (scrolls_with_parent_) return parent_->ChildOrigin();
  UiRect p = parent_->GetPos();
  return CPoint(p.left, p.top);
}

// Example: a box at (10,20) with child offset (0,-30) places its children from (10,-10).
CPoint Control::ChildOrigin() const {
  UiRect pos = GetPos();
  CPoint offset = GetChildOffset();
  return CPoint(pos.left + offset.x, pos.top + offset.y);
}

// Recomputed on each call through ParentOrigin, which climbs the parent chain, so each call costs
// one step per ancestor.
UiRect Control::GetPos() const {
  UiRect r = rel_;
  CPoint origin = ParentOrigin();
  r.Offset(origin.x, origin.y);
  return r;
}

// An inverted rect collapses to zero width or height at its left or top edge. The new rect is
// stored relative to the current parent origin, and the old and new areas are both repainted.
// Example: origin (100,50) and rect (110,60,150,80) keep rel_ (10,10,50,30).
void Control::SetPos(UiRect rect) {
  if (rect.right < rect.left) rect.right = rect.left;
  if (rect.bottom < rect.top) rect.bottom = rect.top;
  UiRect old = GetPos();
  if (old == rect) return;
  CPoint origin = ParentOrigin();
  rel_ = rect;
  rel_.Offset(-origin.x, -origin.y);
  if (window_) {
    window_->Invalidate(old);
    window_->Invalidate(rect);
  }
}

// Numbers and STRETCH come back unchanged; only an auto side takes the content size, the larger of
// the text estimate and the background image's size. Loading the image for its size needs a window
// and a file name.
CSize Control::EstimateSize(CSize available) {
  CSize size(fixed_width_, fixed_height_);
  if (fixed_width_ == DUI_LENGTH_AUTO || fixed_height_ == DUI_LENGTH_AUTO) {
    CSize content = EstimateText(available);
    const Image& bk_image = L().bk_image;
    if (bk_image.attr.file.size() && window_ && Render::LoadImage(bk_image, window_->GetSkinFolderPath())) {
      content.cx = std::max(content.cx, bk_image.data->width);
      content.cy = std::max(content.cy, bk_image.data->height);
    }
    if (fixed_width_ == DUI_LENGTH_AUTO) size.cx = content.cx;
    if (fixed_height_ == DUI_LENGTH_AUTO) size.cy = content.cy;
  }
  return size;
}

// Marks this control and its ancestors dirty, stopping at the first ancestor already dirty, whose
// own ancestors hold the mark already. Each placed control on the way first makes its parent call
// ForgetPlacement. Outside a window only the marks change.
void Control::Arrange() {
  for (Control* c = this; c; c = c->parent_) {
    if (c->placed_ && c->parent_) c->parent_->ForgetPlacement();
    if (c->layout_dirty_ && c != this) break;
    c->layout_dirty_ = true;
  }
  if (!window_) return;
  // A size wish changed: the parent decides where everything goes.
  window_->NeedUpdate(parent_ ? static_cast<Control*>(parent_) : this);
}

// Hidden controls and controls outside a window repaint nothing; only this control's own window
// rectangle is dirtied.
void Control::Invalidate() {
  if (window_ && visible_) window_->Invalidate(GetPos());
}

// Skips hidden controls and those outside the dirty rectangle. Layers go background colour,
// background image, state colour, state image, text, each over the last. The rounded clip covers
// all of them but the border, drawn after PopClip so its corners are not cut away.
void Control::Paint(Render* render, const UiRect& paint_rect) {
  if (!visible_ || !GetPos().Intersects(paint_rect)) return;
  const CSize round = L().border_round;
  bool clip = round.cx > 0;
  if (clip) render->PushClip(GetPos(), round);
  PaintBkColor(render);
  PaintBkImage(render);
  PaintStatusColor(render);
  PaintStatusImage(render);
  PaintText(render);
  if (clip) render->PopClip();
  PaintBorder(render);
}

// GlobalManager turns the colour text into a DWORD; rounded corners fill a round rect matching the
// border.
void Control::PaintBkColor(Render* render) {
  const Look& x = L();
  if (x.bk_color.empty()) return;
  DWORD color = GlobalManager::GetTextColor(x.bk_color);
  if (x.border_round.cx > 0) render->FillRoundRect(GetPos(), x.border_round, color);
  else render->FillRect(GetPos(), color);
}

// A memory picture wins over bkimage and is drawn unscaled from the control's top-left corner, so
// it may overflow the rect or leave part of it bare.
void Control::PaintBkImage(Render* render) {
  const Look& x = L();
  if (x.bk_picture) {
    const UiRect pos = GetPos();
    const int w = cairo_image_surface_get_width(x.bk_picture), h = cairo_image_surface_get_height(x.bk_picture);
    render->DrawSurface(x.bk_picture, UiRect(0, 0, w, h), UiRect(pos.left, pos.top, pos.left + w, pos.top + h));
    return;
  }
  if (x.bk_image.IsEmpty() || !window_) return;
  render->DrawImage(GetPos(), x.bk_image, window_->GetSkinFolderPath());
}

// Fills the whole rect with the current state's colour; a state without an entry fills nothing,
// with no fallback.
void Control::PaintStatusColor(Render* render) {
  const auto& colors = L().state_colors;
  auto it = colors.find(state_);
  if (it == colors.end()) return;
  render->FillRect(GetPos(), GlobalManager::GetTextColor(it->second));
}

// Example: a button with only a normal image shows it when hot, pushed or disabled; with none the
// answer is null and nothing is drawn.
const Image* Control::StateImage(ControlStateType state) const {
  const auto& images = L().state_images;
  auto it = images.find(state);
  if (it != images.end()) return &it->second;
  // Hot and pushed fall back to normal; disabled too, drawn as it is.
  it = images.find(kControlStateNormal);
  return it == images.end() ? nullptr : &it->second;
}

// The fore image is drawn after the state image, with the same fallback to normal.
void Control::PaintStatusImage(Render* render) {
  if (!window_) return;
  if (const Image* image = StateImage(state_)) render->DrawImage(GetPos(), *image, window_->GetSkinFolderPath());
  const auto& fores = L().fore_images;
  auto fore = fores.find(state_);
  if (fore == fores.end()) fore = fores.find(kControlStateNormal);
  if (fore != fores.end()) render->DrawImage(GetPos(), fore->second, window_->GetSkinFolderPath());
}

// Empty here, so a base control's text_ is never painted.
void Control::PaintText(Render* render) {}

// The focus colour applies only when set and the focus is within; otherwise the border colour.
// Nothing is drawn when the size is zero or less or the chosen colour is empty.
void Control::PaintBorder(Render* render) {
  const Look& x = L();
  const std::wstring& color = !x.focus_border_color.empty() && HasFocusWithin() ? x.focus_border_color : x.border_color;
  if (x.border_size <= 0 || color.empty()) return;
  render->DrawRect(GetPos(), x.border_size, GlobalManager::GetTextColor(color), x.border_round);
}

// Each call appends, so handlers run in the order bound, and one bound twice runs twice.
void Control::AttachEvent(EventType type, const EventCallback& callback) {
  MutableX().handlers[type].push_back(callback);
}

// These run when a descendant raises an event of the type, during its bubbling.
void Control::BubbledEventsAttach(EventType type, const EventCallback& callback) {
  MutableX().bubbled_handlers[type].push_back(callback);
}

// Erases every direct handler of the type; bubbled handlers stay.
void Control::DetachEvent(EventType type) {
  if (extras_) extras_->handlers.erase(type);
}

// Null when the type has no list. The pointer lives only until the table changes, which is why
// SendEvent copies the list before calling.
const std::vector<EventCallback>* Control::HandlersFor(EventType type, bool bubbled) const {
  const auto& table = bubbled ? X().bubbled_handlers : X().handlers;
  auto it = table.find(type);
  return it == table.end() ? nullptr : &it->second;
}

// A zero mouse point counts as none given and is replaced by the window's last mouse position.
void Control::SendEvent(EventType type, WPARAM wparam, LPARAM lparam, wchar_t key, CPoint mouse) {
  EventArgs args;
  args.Type = type;
  args.pSender = this;
  args.wParam = wparam;
  args.lParam = lparam;
  args.chKey = key;
  args.ptMouse = (mouse == CPoint() && window_) ? window_->GetLastMousePos() : mouse;
  SendEvent(args);
}

void Control::SendEvent(EventArgs& args) {
  // The handlers of a dying window's controls belong to a window class
  // whose part may be gone.
  if (window_ && window_->IsDying()) return;
  if (args.Type == kEventSetFocus || args.Type == kEventKillFocus) {
    // Frames around the focused control are drawn by its ancestors, outside
    // the rectangle the focus change repaints.
    for (Control* c = this; c; c = c->parent_) {
      if (!c->L().focus_border_color.empty()) c->Invalidate();
    }
  }
  // Args passed on from another control keep their sender and timestamp, so a forwarded event
  // still names its source.
  if (!args.pSender) args.pSender = this;
  if (!args.dwTimestamp) args.dwTimestamp = NowMs();
  // Weak flags taken before any handler runs let alive() tell whether a handler destroyed the
  // control or the window.
  std::weak_ptr<nbase::WeakFlag> self = GetWeakFlag();
  bool had_window = window_ != nullptr;
  std::weak_ptr<nbase::WeakFlag> window_flag = had_window ? window_->GetWeakFlag() : std::weak_ptr<nbase::WeakFlag>();
  // A handler may remove the control or close the window; nothing is
  // touched after that.
  auto alive = [&]() {
    return !self.expired() && (!had_window || (!window_flag.expired() && !window_->IsClosing()));
  };
  // Runs one handler list; false stops the whole dispatch, either because a handler returned false
  // or because the control or window went away.
  auto run = [&](const Control* owner, EventType type, bool bubbled) -> bool {
    const std::vector<EventCallback>* list = owner->HandlersFor(type, bubbled);
    if (!list || list->empty()) return true;
    std::vector<EventCallback> copy = *list;  // handlers may bind more
    for (const EventCallback& handler : copy) {
      if (!handler) continue;
      bool go_on = handler(&args);
      if (!alive()) return false;
      if (!go_on) return false;
    }
    return true;
  };
  // Order: own handlers of the type, own kEventAll, then each ancestor's bubbled type and bubbled
  // kEventAll, nearest first; HandleEvent runs only if nothing stopped. For kEventAll itself the
  // second run is skipped so its handlers do not run twice.
  if (!run(this, args.Type, false)) return;
  if (args.Type != kEventAll && !run(this, kEventAll, false)) return;
  for (Control* owner = parent_; owner; owner = owner->parent_) {
    if (!run(owner, args.Type, true)) return;
    if (args.Type != kEventAll && !run(owner, kEventAll, true)) return;
  }
  HandleEvent(args);
}

void Control::HandleEvent(EventArgs& args) {
  if (args.Type == kEventMouseWheel) {
    // Whatever can scroll above takes the wheel, over disabled rows too.
    if (parent_) parent_->HandleEvent(args);
    return;
  }
  // A disabled control keeps its disabled state: none of the transitions below apply.
  if (!enabled_) return;
  switch (args.Type) {
    case kEventMouseEnter:
      // Coming back while pushed, with the button still held, keeps the pushed state.
      if (state_ != kControlStatePushed) SetState(kControlStateHot);
      break;
    case kEventMouseLeave:
      SetState(kControlStateNormal);
      break;
    case kEventMouseButtonDown:
      SetState(kControlStatePushed);
      break;
    case kEventMouseButtonUp:
      // A release over the control goes to hot, anywhere else to normal.
      SetState(GetPos().IsPointIn(args.ptMouse) ? kControlStateHot : kControlStateNormal);
      break;
    default:
      break;
  }
}

namespace {
// Skins are built on the UI thread only.
int g_unknown_attributes = 0;
}  // namespace

// Counts across all controls of the process; nothing here resets it.
int Control::UnknownAttributeCount() { return g_unknown_attributes; }

// ApplyAttribute is virtual, so a derived control's names are tried before a name counts as
// unknown.
void Control::SetAttribute(const std::wstring& name, const std::wstring& value) {
  if (!ApplyAttribute(name, value)) {
    ++g_unknown_attributes;
    QLOG_WAR("ui_kit", L"unknown attribute {0} of {1}") << name << GetType();
  }
}

// Whitespace before a name is skipped and the name trimmed. Parsing stops at the first malformed
// pair: no '=', no quote after the spaces, or no closing quote. Quotes cannot be escaped; a value
// ends at the next quote of its kind. Example: name="a" text='it' sets name to a and text to it.
void Control::SetAttributeList(const std::wstring& list) {
  // name="value" pairs, quotes single or double.
  std::size_t i = 0;
  while (i < list.size()) {
    while (i < list.size() && (list[i] == L' ' || list[i] == L'\t' || list[i] == L'\n' || list[i] == L'\r')) ++i;
    std::size_t eq = list.find(L'=', i);
    if (eq == std::wstring::npos) break;
    std::wstring name = nbase::StringTrim(list.substr(i, eq - i));
    std::size_t q1 = eq + 1;
    while (q1 < list.size() && list[q1] == L' ') ++q1;
    if (q1 >= list.size() || (list[q1] != L'"' && list[q1] != L'\'')) break;
    wchar_t quote = list[q1];
    std::size_t q2 = list.find(quote, q1 + 1);
    if (q2 == std::wstring::npos) break;
    SetAttribute(name, list.substr(q1 + 1, q2 - q1 - 1));
    i = q2 + 1;
  }
}

// False for names outside the base table, leaving SetAttribute to log and count them.
bool Control::ApplyAttribute(const std::wstring& name, const std::wstring& value) {
  const auto& table = ControlAttributes();
  auto it = table.find(name);
  if (it == table.end()) return false;
  it->second(*this, value);
  return true;
}

}  // namespace ui
