/*
 * A text box control that keeps its text, selection and embedded objects in a document object and
 * shows them through a Pango layout built from that text. The layout is built lazily with a table
 * mapping each text position to its UTF-8 byte offset, and is reused until an edit, a setting
 * change or a new wrap width drops it. At most kHeldLayouts edits hold a layout at once, in a
 * process-wide list ordered by last use, so the least recently used one is evicted first. Caret
 * placement, hit testing, scrolling, sizing and painting all read that one layout. Every text
 * change goes through OnChanged, which rebuilds state and sends the change event; weak flags are
 * checked afterwards because handlers may destroy the control.
 */
#include "framework/ui/rich_edit.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>

#include "framework/base/string_util.h"
#include "framework/ui/clipboard.h"
#include "framework/ui/dpi_manager.h"
#include "framework/ui/global_manager.h"
#include "framework/ui/image.h"
#include "framework/ui/language_table.h"
#include "framework/ui/render.h"
#include "framework/ui/text_measure_cache.h"
#include "framework/ui/window.h"
#include "framework/ui/window_host.h"

namespace ui {

namespace {

// Each document unit is masked by one of these, so a masked text has as many units as the document
// and the offset table still lines up with document positions.
constexpr wchar_t kPasswordChar = 0x25CF;  // ●
// ARGB with a half-transparent alpha byte, so the selected text stays readable under the fill.
constexpr DWORD kSelectionColor = 0x803399FF;

// Only the exact strings "true" and "1" count; "TRUE" or "yes" are false.
bool IsTrue(const std::wstring& v) { return v == L"true" || v == L"1"; }

// The descent of the layout's font in pixels: how far below the baseline an
// object that sits on the line's bottom reaches.
int FontDescent(PangoLayout* layout) {
  // Metrics are asked for with no language, so the context's default applies; the metrics object
  // is released right after its descent is read, and PANGO_PIXELS rounds Pango units to whole
  // pixels.
  PangoContext* context = pango_layout_get_context(layout);
  const PangoFontDescription* desc = pango_layout_get_font_description(layout);
  PangoFontMetrics* metrics = pango_context_get_metrics(context, desc, nullptr);
  int descent = PANGO_PIXELS(pango_font_metrics_get_descent(metrics));
  pango_font_metrics_unref(metrics);
  return descent;
}

// The edits holding a layout, the last drawn or measured first. Only the UI
// thread makes and draws edits. Never destroyed: edits may outlive the
// statics.
std::list<RichEdit*>& HeldLayouts() {
  // Allocated and never freed, so edits destroyed during static teardown can still erase
  // themselves from it.
  static auto* held = new std::list<RichEdit*>;
  return *held;
}

}  // namespace

// Never more than kHeldLayouts once Layout returns: it evicts before it adds.
std::size_t RichEdit::HeldLayoutCount() { return HeldLayouts().size(); }

// Padding is left, top, right, bottom insets: 4 and 2 logical pixels scaled for the display.
RichEdit::RichEdit() {
  SetCursorType(IDC_IBEAM);
  DpiManager* d = DpiManager::GetInstance();
  text_padding_ = UiRect(d->ScaleInt(4), d->ScaleInt(2), d->ScaleInt(4), d->ScaleInt(2));
}

// Needed so the held list never keeps a pointer to a destroyed edit, which a later eviction would
// call.
RichEdit::~RichEdit() { InvalidateLayout(); }

// Without a layout held_ is not a valid iterator, so the early return also guards the erase. The
// offset table is swapped with an empty vector to free its memory, after which ByteOffset returns
// 0.
void RichEdit::InvalidateLayout() {
  if (!layout_) return;
  g_object_unref(layout_);
  layout_ = nullptr;
  HeldLayouts().erase(held_);
  std::vector<std::size_t>().swap(byte_offsets_);
}

// The masked text has one mask character per document unit, so positions and offsets match the
// unmasked case.
std::wstring RichEdit::DisplayText() const {
  if (!password_) return doc_.GetText();
  return std::wstring(doc_.GetLength(), kPasswordChar);
}

// At least 1, so the width handed to Pango is never zero or negative even for a collapsed box.
int RichEdit::TextWidth() const { return std::max(1, TextRect().GetWidth()); }

UiRect RichEdit::TextRect() const {
  UiRect r = GetPos();
  r.Deflate(text_padding_);
  return r;
}

// Positions past the end clamp to the last entry, the total byte length: for "aé" the table is {0,
// 1, 3} and position 5 gives 3.
std::size_t RichEdit::ByteOffset(std::size_t pos) const {
  if (byte_offsets_.empty()) return 0;
  return byte_offsets_[std::min(pos, byte_offsets_.size() - 1)];
}

// Finds the first position whose byte start is at or after byte; negative bytes count as 0. A byte
// past the end gives the table size, one more than the text length, which callers clamp.
std::size_t RichEdit::PosFromByte(int byte) const {
  auto it = std::lower_bound(byte_offsets_.begin(), byte_offsets_.end(), static_cast<std::size_t>(std::max(0, byte)));
  return static_cast<std::size_t>(it - byte_offsets_.begin());
}

// Returns the cached layout unless its wrap or ellipsis width no longer matches the text rect; a
// single-line box without ellipsis ignores width, as it is never wrapped or cut.
PangoLayout* RichEdit::Layout() {
  int width = TextWidth();
  const bool width_bound = doc_.IsMultiLine() || end_ellipsis_;
  std::list<RichEdit*>& held = HeldLayouts();
  // A reused layout moves to the front of the held list, marking it the most recently used.
  if (layout_ && (!width_bound || width == layout_width_)) {
    held.splice(held.begin(), held, held_);
    return layout_;
  }
  InvalidateLayout();
  // The one drawn or measured longest ago gives its layout up first.
  if (held.size() >= kHeldLayouts) held.back()->InvalidateLayout();
  // The new layout goes to the front of the list and held_ records its place so InvalidateLayout
  // can erase it in constant time.
  layout_width_ = width;
  layout_ = Render::CreateLayout(font_id_.get());
  held.push_front(this);
  held_ = held.begin();
  std::wstring display = DisplayText();
  std::string utf8;
  byte_offsets_.clear();
  byte_offsets_.reserve(display.size() + 1);
  // byte_offsets_[i] is where display unit i starts in utf8; the extra last entry is the total
  // length, so the table has one more entry than the text.
  for (wchar_t c : display) {
    byte_offsets_.push_back(utf8.size());
    utf8 += nbase::UTF16ToUTF8(std::wstring(1, c));
  }
  byte_offsets_.push_back(utf8.size());
  pango_layout_set_text(layout_, utf8.c_str(), static_cast<int>(utf8.size()));
  // Ellipsis applies only to a single line; a multi-line box is wrapped instead.
  if (end_ellipsis_ && !doc_.IsMultiLine()) {
    pango_layout_set_width(layout_, width * PANGO_SCALE);
    pango_layout_set_ellipsize(layout_, PANGO_ELLIPSIZE_END);
  }
  PangoAttrList* attrs = pango_attr_list_new();
  // The run colour is skipped while masked or when the run is empty. Each 8-bit channel becomes
  // Pango's 16-bit range by multiplying by 0x101: 0xFF gives 0xFFFF and 0x80 gives 0x8080.
  if (run_end_ > run_start_ && !password_) {
    const DWORD argb = GlobalManager::GetTextColor(run_color_.get());
    auto channel = [argb](int shift) { return static_cast<guint16>(((argb >> shift) & 0xFF) * 0x101); };
    PangoAttribute* c = pango_attr_foreground_new(channel(16), channel(8), channel(0));
    c->start_index = static_cast<guint>(ByteOffset(run_start_));
    c->end_index = static_cast<guint>(ByteOffset(run_end_));
    pango_attr_list_insert(attrs, c);
  }
  // Each URL range found in the document is underlined and coloured, its unit positions converted
  // to byte indexes.
  if (auto_url_ && !password_) {
    for (auto [start, end] : doc_.FindUrls()) {
      PangoAttribute* u = pango_attr_underline_new(PANGO_UNDERLINE_SINGLE);
      u->start_index = static_cast<guint>(ByteOffset(start));
      u->end_index = static_cast<guint>(ByteOffset(end));
      pango_attr_list_insert(attrs, u);
      PangoAttribute* c = pango_attr_foreground_new(0x0000, 0x6666, 0xCCCC);
      c->start_index = u->start_index;
      c->end_index = u->end_index;
      pango_attr_list_insert(attrs, c);
    }
  }
  // Objects take their own size in the line.
  const std::wstring& text = doc_.GetText();
  // -1 means not yet measured: the descent is fetched once, only when an object below the baseline
  // needs it.
  int descent = -1;
  // While masked, no shapes are set: the display text has mask characters, not object characters.
  for (std::size_t i = 0; i < text.size() && !password_; ++i) {
    if (text[i] != RichEditDocument::kObjectChar) continue;
    auto object = doc_.GetObjectAt(i);
    CSize size = object ? object->GetSize() : CSize(16, 16);
    int drop = 0;
    if (object && object->IsBelowBaseline()) {
      if (descent < 0) descent = FontDescent(layout_);
      drop = descent;
    }
    // Shape rectangles are relative to the baseline, negative upward: a 20 pixel object with a 4
    // pixel descent gets y = -16, reaching 16 pixels above the baseline and 4 below. Objects with
    // no entry reserve 16 by 16.
    PangoRectangle ink{0, (drop - size.cy) * PANGO_SCALE, size.cx * PANGO_SCALE, size.cy * PANGO_SCALE};
    PangoAttribute* shape = pango_attr_shape_new(&ink, &ink);
    shape->start_index = static_cast<guint>(ByteOffset(i));
    shape->end_index = static_cast<guint>(ByteOffset(i + 1));
    pango_attr_list_insert(attrs, shape);
  }
  // The layout takes its own reference to the list, so ours is released next.
  pango_layout_set_attributes(layout_, attrs);
  pango_attr_list_unref(attrs);
  // Wrapping comes after the attributes, as WrapLayout requires.
  if (doc_.IsMultiLine()) Render::WrapLayout(layout_, width);
  return layout_;
}

std::size_t RichEdit::FirstCutByte(PangoLayout* layout) const {
  const std::size_t all = byte_offsets_.empty() ? 0 : byte_offsets_.back();
  if (!end_ellipsis_ || !pango_layout_is_ellipsized(layout)) return all;
  // Cut at the end: the line's last run is the ellipsis, and its item
  // covers the text it stands for.
  PangoLayoutLine* line = pango_layout_get_line_readonly(layout, 0);
  GSList* last = line ? g_slist_last(line->runs) : nullptr;
  if (!last || !last->data) return all;
  return static_cast<std::size_t>(static_cast<PangoGlyphItem*>(last->data)->item->offset);
}

// Top-left of the text in client coordinates.
static CPoint Origin(const UiRect& tr, PangoLayout* layout, bool multi, int scroll_x, int scroll_y) {
  // Multi-line text is top-aligned and moved by both scroll offsets; a single line is centred
  // vertically and scrolls only sideways. For a 30 pixel rect and 18 pixel text, the top is rect
  // top plus 6.
  if (multi) return CPoint(tr.left - scroll_x, tr.top - scroll_y);
  int w = 0, h = 0;
  pango_layout_get_pixel_size(layout, &w, &h);
  return CPoint(tr.left - scroll_x, tr.top + (tr.GetHeight() - h) / 2);
}

// A one pixel wide bar at Pango's strong cursor, at least one pixel tall, in client coordinates.
UiRect RichEdit::CursorRect(std::size_t pos) {
  PangoLayout* layout = Layout();
  PangoRectangle strong;
  pango_layout_get_cursor_pos(layout, static_cast<int>(ByteOffset(pos)), &strong, nullptr);
  CPoint o = Origin(TextRect(), layout, doc_.IsMultiLine(), scroll_x_, scroll_y_);
  int x = o.x + PANGO_PIXELS(strong.x);
  int y = o.y + PANGO_PIXELS(strong.y);
  int h = std::max(1, PANGO_PIXELS(strong.height));
  return UiRect(x, y, x + 1, y + h);
}

UiRect RichEdit::GetCaretRect() { return CursorRect(doc_.GetCaret()); }

// trailing is non-zero when the point is on the back half of a character, moving the position past
// it; the result is clamped to the text length since PosFromByte can return one more.
std::size_t RichEdit::IndexAt(CPoint pt) {
  PangoLayout* layout = Layout();
  CPoint o = Origin(TextRect(), layout, doc_.IsMultiLine(), scroll_x_, scroll_y_);
  int index = 0, trailing = 0;
  pango_layout_xy_to_index(layout, (pt.x - o.x) * PANGO_SCALE, (pt.y - o.y) * PANGO_SCALE, &index, &trailing);
  return std::min(PosFromByte(index) + static_cast<std::size_t>(trailing), doc_.GetLength());
}

// Zero for a box not yet placed. The extra pixel leaves room for the caret after the last
// character.
CSize RichEdit::GetScrollRange() {
  if (GetPos().IsEmpty()) return CSize();
  UiRect tr = TextRect();
  int w = 0, h = 0;
  pango_layout_get_pixel_size(Layout(), &w, &h);
  if (doc_.IsMultiLine()) return CSize(0, std::max(0, h - tr.GetHeight()));
  return CSize(std::max(0, w + 1 - tr.GetWidth()), 0);
}

// Out-of-range offsets are clamped, so callers may pass any value.
void RichEdit::SetScrollPos(CSize pos) {
  CSize range = GetScrollRange();
  scroll_x_ = std::clamp(pos.cx, 0, range.cx);
  scroll_y_ = std::clamp(pos.cy, 0, range.cy);
  Invalidate();
}

// Scrolls by the least amount that brings the caret inside the text rect, then clamps to the
// range. The caret rect is read before scrolling; the rect sent to the input method is read again
// afterwards, with the new offsets.
void RichEdit::EnsureCaretVisible() {
  if (GetPos().IsEmpty()) return;
  UiRect tr = TextRect();
  UiRect caret = CursorRect(doc_.GetCaret());
  if (doc_.IsMultiLine()) {
    if (caret.top < tr.top) scroll_y_ -= tr.top - caret.top;
    else if (caret.bottom > tr.bottom) scroll_y_ += caret.bottom - tr.bottom;
    int w = 0, h = 0;
    pango_layout_get_pixel_size(Layout(), &w, &h);
    scroll_y_ = std::clamp(scroll_y_, 0, std::max(0, h - tr.GetHeight()));
  } else {
    if (caret.left < tr.left) scroll_x_ -= tr.left - caret.left;
    else if (caret.right > tr.right) scroll_x_ += caret.right - tr.right;
    int w = 0, h = 0;
    pango_layout_get_pixel_size(Layout(), &w, &h);
    scroll_x_ = std::clamp(scroll_x_, 0, std::max(0, w + 1 - tr.GetWidth()));
  }
  if (GetWindow() && IsFocused() && GetWindow()->GetHost()) GetWindow()->GetHost()->SetImeCursor(GetCaretRect());
}

void RichEdit::OnChanged() {
  // The coloured run is dropped because its positions may no longer match the changed text.
  run_start_ = run_end_ = 0;
  InvalidateLayout();
  EnsureCaretVisible();
  Invalidate();
  // An automatic size depends on the text, so layout is redone.
  if (GetFixedHeight() == DUI_LENGTH_AUTO || GetFixedWidth() == DUI_LENGTH_AUTO) Arrange();
  // A handler that sets the text again does not re-enter itself.
  if (in_text_change_) return;
  in_text_change_ = true;
  // If a change handler destroys the edit, the flag expires and no member is touched after
  // SendEvent.
  std::weak_ptr<nbase::WeakFlag> self = GetWeakFlag();
  SendEvent(kEventTextChange);
  if (!self.expired()) in_text_change_ = false;
}

// When the document reports a non-zero count, sends kEventTextLimit with that count in wParam; a
// zero count sends nothing.
void RichEdit::ReportCut() {
  const std::size_t cut = doc_.TakeCutUnits();
  if (cut == 0) return;
  EventArgs args;
  args.Type = kEventTextLimit;
  args.pSender = this;
  args.wParam = static_cast<WPARAM>(cut);
  SendEvent(args);
}

// Replaces everything, puts the caret at the end, clears undo and resets scrolling; the cut report
// is sent only if the change handlers left the edit alive.
void RichEdit::SetText(const std::wstring& text) {
  doc_.Replace(0, doc_.GetLength(), text);
  doc_.SetSelection(doc_.GetLength(), doc_.GetLength());
  doc_.ClearUndo();
  scroll_x_ = scroll_y_ = 0;
  std::weak_ptr<nbase::WeakFlag> self = GetWeakFlag();
  OnChanged();
  if (!self.expired()) ReportCut();
}

void RichEdit::AppendText(const std::wstring& text, bool can_undo) {
  if (can_undo && !read_only_) doc_.PushUndo(false);
  std::size_t end = doc_.GetLength();
  // n is what the document actually inserted, which may be shorter than text, so the caret lands
  // after the inserted part.
  std::size_t n = doc_.Replace(end, end, text);
  doc_.SetSelection(end + n, end + n);
  std::weak_ptr<nbase::WeakFlag> self = GetWeakFlag();
  OnChanged();
  if (!self.expired()) ReportCut();
}

// Negative limits become 0.
void RichEdit::SetLimitText(int utf16_units) { doc_.SetLimit(utf16_units < 0 ? 0 : static_cast<std::size_t>(utf16_units)); }

void RichEdit::SetPassword(bool password) {
  // An unchanged setting returns early, sparing a layout rebuild.
  if (password_ == password) return;
  password_ = password;
  InvalidateLayout();
  Invalidate();
}

// UTF-16 positions are converted to document positions; a negative end runs to the end of the
// text. Only one run is kept, and OnChanged clears it.
void RichEdit::SetRunColor(long start, long end, const std::wstring& color) {
  run_start_ = doc_.PositionFromUtf16(start);
  run_end_ = end < 0 ? doc_.GetLength() : doc_.PositionFromUtf16(end);
  run_color_ = color;
  InvalidateLayout();
  Invalidate();
}

void RichEdit::SetEndEllipsis(bool ellipsis) {
  end_ellipsis_ = ellipsis;
  InvalidateLayout();
  Invalidate();
}

void RichEdit::SetReadOnly(bool read_only) {
  read_only_ = read_only;
  // Undo never reaches back past a read-only time: what changed in it was
  // never recorded.
  if (read_only) doc_.ClearUndo();
  Invalidate();
}

// Wrapping and the natural size change with this setting, hence the rebuild and Arrange.
void RichEdit::SetMultiLine(bool multi) {
  doc_.SetMultiLine(multi);
  InvalidateLayout();
  Arrange();
}

void RichEdit::SetFont(const std::wstring& font_id) {
  font_id_ = font_id;
  InvalidateLayout();
  Arrange();
  Invalidate();
}

void RichEdit::SetEnabled(bool enabled) {
  Control::SetEnabled(enabled);
  Invalidate();
}

void RichEdit::SetSel(long start, long end) {
  doc_.SetSelectionUtf16(start, end);
  EnsureCaretVisible();
  Invalidate();
}

void RichEdit::GetSel(long& start, long& end) const {
  auto sel = doc_.GetSelectionUtf16();
  start = sel.first;
  end = sel.second;
}

// Taken from the raw text, so objects come back as the object character, unlike Copy, which
// expands them.
std::wstring RichEdit::GetSelText() const { return doc_.GetText().substr(doc_.SelStart(), doc_.SelEnd() - doc_.SelStart()); }

void RichEdit::ReplaceSel(const std::wstring& text, bool can_undo) {
  // The snapshot lets OnChanged be skipped when nothing changed; the cut report is still sent,
  // since the limit can drop a whole insert and leave the text unchanged.
  std::wstring before = doc_.GetText();
  // A read-only box is never undone: a chat's shown texts keep no history.
  if (can_undo && !read_only_) doc_.PushUndo(false);
  doc_.ReplaceSelection(text);
  std::weak_ptr<nbase::WeakFlag> self = GetWeakFlag();
  if (doc_.GetText() != before) OnChanged();
  if (!self.expired()) ReportCut();
}

bool RichEdit::Undo() {
  // Refused while read-only and when the document has nothing to undo.
  if (read_only_ || !doc_.Undo()) return false;
  OnChanged();
  return true;
}

void RichEdit::Copy() {
  // A masked password never leaves the box.
  if (password_ || !doc_.HasSelection()) return;
  // An attached callback may supply its own clipboard data; without it, or when it returns none,
  // plain text is copied.
  if (ole_callback_) {
    auto sel = doc_.GetSelectionUtf16();
    std::unique_ptr<DataObject> data =
        ole_callback_->GetClipboardData(this, sel.first, sel.second, RichEditOleCallback::kCopy);
    if (data) {
      GetHostPlatform()->SetClipboard(*data);
      return;
    }
  }
  std::wstring text = doc_.GetTextWithObjects(doc_.SelStart(), doc_.SelEnd());
  // The document breaks lines with \r (Return inserts it, Home and End scan for it); the clipboard
  // gets \n instead.
  for (auto& c : text) {
    if (c == L'\r') c = L'\n';
  }
  GetHostPlatform()->SetClipboardData(kClipboardText, nbase::UTF16ToUTF8(text));
}

void RichEdit::Cut() {
  // Copies, then deletes the selection as an undoable step.
  if (read_only_ || password_ || !doc_.HasSelection()) return;
  Copy();
  ReplaceSel(L"", true);
}

void RichEdit::Paste() {
  if (read_only_) return;
  // The host clipboard is read through ImportData, which offers it to the callback first.
  HostClipboardReader clipboard;
  ImportData(clipboard, RichEditOleCallback::kPaste);
}

void RichEdit::ImportData(const DataObject& data, RichEditOleCallback::Operation operation) {
  if (read_only_) return;
  // Reading the display's clipboard runs the loop: the box or its window
  // may be gone when the answer comes.
  std::weak_ptr<nbase::WeakFlag> self = GetWeakFlag();
  Window* window = GetWindow();
  std::weak_ptr<nbase::WeakFlag> window_flag = window ? window->GetWeakFlag() : std::weak_ptr<nbase::WeakFlag>();
  // True once the edit or its window is destroyed or the window is closing; it is checked after
  // each call that may run the message loop.
  auto gone = [&]() { return self.expired() || (window && (window_flag.expired() || window->IsClosing())); };
  if (ole_callback_) {
    // A local owner keeps the callback alive even if the edit drops ole_callback_ during the call.
    std::shared_ptr<RichEditOleCallback> callback = ole_callback_;
    bool taken = callback->QueryAcceptData(this, data, operation);
    if (gone() || taken) return;
  }
  std::string bytes;
  bool got = data.GetData(kClipboardText, &bytes);
  // read_only_ is checked again since it may have changed while the clipboard was read.
  if (gone() || !got || read_only_) return;
  ReplaceSel(nbase::UTF8ToUTF16(bytes), true);
}

// Like ReplaceSel, a call from code: read-only boxes (chat bubbles) are
// filled this way too.
bool RichEdit::InsertObject(std::shared_ptr<RichEditObject> object) {
  if (!object) return false;
  if (ole_callback_ && !ole_callback_->QueryInsertObject(this, *object)) return false;
  doc_.PushUndo(false);
  std::size_t start = doc_.SelStart();
  doc_.Replace(start, doc_.SelEnd(), L"");
  if (!doc_.InsertObject(start, std::move(object))) {
    // Nothing was inserted: the selection comes back as it was.
    doc_.Undo();
    // Drains any cut count left by the failed insert so it is not reported later.
    ReportCut();
    return false;
  }
  doc_.SetSelection(start + 1, start + 1);
  OnChanged();
  return true;
}

std::shared_ptr<RichEditObject> RichEdit::GetObjectAt(long utf16_pos) const {
  return doc_.GetObjectAt(doc_.PositionFromUtf16(utf16_pos));
}

// A hook returning true decides the size. Without objects, or while masked, the text alone is
// measured. Otherwise a copy of the live layout is re-wrapped, so the cached one keeps its own
// width; -1 means unbounded.
CSize RichEdit::GetNaturalSize(int width) {
  CSize size;
  if (natural_hook_ && natural_hook_(width, &size)) return size;
  if (doc_.GetObjectCount() == 0 || password_) return MeasureText(DisplayText(), width);
  // Objects take their own size: measure the text as it is drawn.
  PangoLayout* shaped = pango_layout_copy(Layout());
  int inner = width - text_padding_.left - text_padding_.right;
  pango_layout_set_width(shaped, doc_.IsMultiLine() && inner > 0 ? inner * PANGO_SCALE : -1);
  int w = 0, h = 0;
  pango_layout_get_pixel_size(shaped, &w, &h);
  g_object_unref(shaped);
  // The extra pixel is the caret column after the text, as in MeasureText.
  return CSize(w + text_padding_.left + text_padding_.right + 1, h + text_padding_.top + text_padding_.bottom);
}

// Empty text is measured as a space so its height is one line, but its width is reported as 0.
// With keep, results are shared through the measure cache, keyed by font, flag, wrap width (-1
// when not wrapped) and text.
CSize RichEdit::MeasureText(const std::wstring& display, int width, bool keep) const {
  const int inner = width - text_padding_.left - text_padding_.right;
  const bool wrapped = doc_.IsMultiLine() && inner > 0;
  auto measure = [&] {
    PangoLayout* layout = Render::CreateLayout(font_id_.get());
    std::string utf8 = nbase::UTF16ToUTF8(display.empty() ? std::wstring(L" ") : display);
    pango_layout_set_text(layout, utf8.c_str(), static_cast<int>(utf8.size()));
    if (wrapped) Render::WrapLayout(layout, inner);
    int w = 0, h = 0;
    pango_layout_get_pixel_size(layout, &w, &h);
    g_object_unref(layout);
    return CSize(display.empty() ? 0 : w, h);
  };
  // Flags apart from the labels' (which shift their format left).
  constexpr unsigned kWrappedEdit = 1u << 31;
  const CSize text =
      keep ? TextMeasureCache::Shared().Get(
                 TextMeasureCache::Key(font_id_.get(), kWrappedEdit, wrapped ? inner : -1, display), measure)
           : measure();
  return CSize(text.cx + text_padding_.left + text_padding_.right + 1, text.cy + text_padding_.top + text_padding_.bottom);
}

// Returns the URL under the point, or empty when auto URLs are off, the box is masked or the point
// misses a URL.
std::wstring RichEdit::HitTestLink(CPoint pt) {
  if (!auto_url_ || password_) return std::wstring();
  std::size_t pos = IndexAt(pt);
  // The point must be on the text, not past the end of a line.
  UiRect at = CursorRect(pos);
  if (pt.y < at.top || pt.y >= at.bottom) return std::wstring();
  for (auto [start, end] : doc_.FindUrls()) {
    if (pos >= start && pos < end) return doc_.GetText().substr(start, end - start);
    // A click on the back half of a URL's last character lands on the URL's end; it still counts
    // while the point is left of the end cursor.
    if (pos == end && pos > start) {
      UiRect end_rect = CursorRect(end);
      if (pt.x < end_rect.left) return doc_.GetText().substr(start, end - start);
    }
  }
  return std::wstring();
}

// Fixed dimensions are kept; automatic ones take the natural size measured at the fixed width, or
// at the available width when the width is automatic.
CSize RichEdit::EstimateSize(CSize available) {
  CSize size(GetFixedWidth(), GetFixedHeight());
  if (size.cx == DUI_LENGTH_AUTO || size.cy == DUI_LENGTH_AUTO) {
    int width = size.cx >= 0 ? size.cx : available.cx;
    CSize natural = GetNaturalSize(width);
    if (size.cx == DUI_LENGTH_AUTO) size.cx = natural.cx;
    if (size.cy == DUI_LENGTH_AUTO) size.cy = natural.cy;
  }
  return size;
}

void RichEdit::SetPos(UiRect rect) {
  int old_width = GetPos().GetWidth();
  Control::SetPos(rect);
  // Only a width change of a multi-line box drops the layout, since only wrapping depends on it.
  if (old_width != GetPos().GetWidth() && doc_.IsMultiLine()) InvalidateLayout();
}

void RichEdit::MoveCaret(std::size_t pos, bool extend) {
  // Extending keeps the selection's anchor and moves only the caret end.
  doc_.SetSelection(extend ? doc_.GetAnchor() : pos, pos);
  EnsureCaretVisible();
  Invalidate();
}

void RichEdit::MoveVertical(int lines, bool extend) {
  UiRect caret = CursorRect(doc_.GetCaret());
  // Points above the first or below the last line land on that line.
  CPoint target(caret.left, caret.top + caret.GetHeight() / 2 + lines * caret.GetHeight());
  MoveCaret(IndexAt(target), extend);
}

void RichEdit::InsertTyped(const std::wstring& text) {
  // Nothing is typed into a read-only box; OnChanged runs only when the text really changed.
  if (read_only_) return;
  std::wstring before = doc_.GetText();
  doc_.PushUndo(true);
  doc_.ReplaceSelection(text);
  std::weak_ptr<nbase::WeakFlag> self = GetWeakFlag();
  if (doc_.GetText() != before) OnChanged();
  if (!self.expired()) ReportCut();
}

// Returns true for every navigation and editing key, even when nothing moves. Left and Right
// collapse a selection to its edge without Shift; with Ctrl they jump to word bounds from WordAt.
// Home and End stop at \r line breaks, or at text ends with Ctrl.
bool RichEdit::HandleKey(EventArgs& args) {
  bool ctrl = (args.keyState & MK_CONTROL) != 0;
  bool shift = (args.keyState & MK_SHIFT) != 0;
  const std::wstring& text = doc_.GetText();
  std::size_t caret = doc_.GetCaret();
  switch (args.chKey) {
    case VK_LEFT:
      if (doc_.HasSelection() && !shift) MoveCaret(doc_.SelStart(), false);
      else if (caret > 0) MoveCaret(ctrl ? doc_.WordAt(caret - 1).first : caret - 1, shift);
      return true;
    case VK_RIGHT:
      if (doc_.HasSelection() && !shift) MoveCaret(doc_.SelEnd(), false);
      else if (caret < text.size()) MoveCaret(ctrl ? doc_.WordAt(caret).second : caret + 1, shift);
      return true;
    case VK_HOME: {
      std::size_t p = caret;
      if (ctrl) p = 0;
      else while (p > 0 && text[p - 1] != L'\r') --p;
      MoveCaret(p, shift);
      return true;
    }
    case VK_END: {
      std::size_t p = caret;
      if (ctrl) p = text.size();
      else while (p < text.size() && text[p] != L'\r') ++p;
      MoveCaret(p, shift);
      return true;
    }
    case VK_UP:
    case VK_DOWN:
      if (doc_.IsMultiLine()) MoveVertical(args.chKey == VK_UP ? -1 : 1, shift);
      return true;
    case VK_BACK:
    case VK_DELETE: {
      // Read-only boxes swallow the key with no change.
      if (read_only_) return true;
      std::size_t start = doc_.SelStart(), end = doc_.SelEnd();
      // An empty selection grows by one unit before or after the caret; at the text's start or end
      // nothing happens.
      if (start == end) {
        if (args.chKey == VK_BACK) {
          if (start == 0) return true;
          --start;
        } else {
          if (end >= text.size()) return true;
          ++end;
        }
      }
      doc_.PushUndo(false);
      doc_.SetSelection(start, end);
      doc_.ReplaceSelection(L"");
      OnChanged();
      return true;
    }
    case VK_RETURN: {
      // A box whose Return is its message ("returnmsgwantctrl") breaks the
      // line on a modified Return, as chat boxes do: Ctrl or Shift.
      const bool breaks = want_ctrl_return_ ? (ctrl || shift) : !want_return_;
      if (doc_.IsMultiLine() && !read_only_ && breaks) {
        InsertTyped(L"\r");
        return true;
      }
      SendEvent(kEventReturn, 0, 0, VK_RETURN);
      return true;
    }
    case VK_TAB:
      // Tab always sends kEventTab and is reported handled.
      SendEvent(kEventTab, 0, 0, VK_TAB);
      return true;
    default:
      break;
  }
  if (ctrl) {
    switch (args.chKey) {
      case 'A': SetSel(0, -1); return true;
      case 'C': Copy(); return true;
      case 'X': Cut(); return true;
      case 'V': Paste(); return true;
      case 'Z': Undo(); return true;
      default: break;
    }
  }
  return false;
}

// A disabled edit passes on only the wheel. Mouse down places the caret and starts selecting,
// moves extend the selection, and a release without movement is tested for a link click.
void RichEdit::HandleEvent(EventArgs& args) {
  if (!IsEnabled()) {
    if (args.Type == kEventMouseWheel) Control::HandleEvent(args);  // still scrolls what holds it
    return;
  }
  std::weak_ptr<nbase::WeakFlag> self = GetWeakFlag();
  switch (args.Type) {
    case kEventKeyDown:
      HandleKey(args);
      return;
    case kEventChar: {
      wchar_t ch = args.chKey;
      // Control characters and DEL are not inserted as text.
      if (ch < 0x20 || ch == 0x7F) return;
      // Ctrl without Alt means a shortcut, handled on key down; Ctrl with Alt is kept so
      // characters typed that way still arrive.
      if ((GetKeyState(VK_CONTROL) & 0x8000) && !(GetKeyState(VK_MENU) & 0x8000)) return;
      InsertTyped(std::wstring(1, ch));
      return;
    }
    case kEventMouseButtonDown: {
      bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
      MoveCaret(IndexAt(args.ptMouse), shift);
      selecting_ = true;
      drag_moved_ = false;
      return;
    }
    case kEventMouseMove:
      if (selecting_) {
        std::size_t pos = IndexAt(args.ptMouse);
        if (pos != doc_.GetCaret()) {
          drag_moved_ = true;
          MoveCaret(pos, true);
        }
      }
      return;
    case kEventMouseButtonUp: {
      Control::HandleEvent(args);  // hover state back from pushed
      bool was_click = selecting_ && !drag_moved_;
      selecting_ = false;
      if (!was_click) return;
      std::wstring link = HitTestLink(args.ptMouse);
      if (!link.empty()) {
        EventArgs click;
        click.Type = kEventCustomLinkClick;
        click.ptMouse = args.ptMouse;
        click.text = link;
        SendEvent(click);
      }
      return;
    }
    case kEventMouseDoubleClick: {
      auto word = doc_.WordAt(IndexAt(args.ptMouse));
      doc_.SetSelection(word.first, word.second);
      Invalidate();
      return;
    }
    case kEventMouseWheel:
      if (doc_.IsMultiLine()) {
        int w = 0, h = 0;
        pango_layout_get_pixel_size(Layout(), &w, &h);
        int range = std::max(0, h - TextRect().GetHeight());
        if (range > 0) {
          // Each wheel notch of WHEEL_DELTA scrolls 3 steps of 32 pixels, 96 pixels, clamped to
          // the range. With nothing to scroll, the wheel goes to the parent.
          scroll_y_ = std::clamp(scroll_y_ - GET_WHEEL_DELTA_WPARAM(args.wParam) * 32 * 3 / WHEEL_DELTA, 0, range);
          Invalidate();
          return;
        }
      }
      Control::HandleEvent(args);
      return;
    case kEventSetFocus:
    case kEventKillFocus:
      selecting_ = false;
      Invalidate();
      return;
    default:
      Control::HandleEvent(args);
      return;
  }
}

// Draws in order: prompt, selection, text, objects, an ellipsis over a cut object, caret, then the
// scroll bar outside the clip.
void RichEdit::PaintText(Render* render) {
  cairo_t* cr = render->GetCairo();
  UiRect tr = TextRect();
  if (tr.IsEmpty()) return;
  render->PushClip(tr);
  std::wstring color_name = text_color_.empty() ? GlobalManager::GetDefaultTextColor() : text_color_.get();
  DWORD color = GlobalManager::GetTextColor(color_name);
  // Text equal to the placeholder is drawn in the prompt colour.
  if (!placeholder_.empty() && doc_.GetText() == placeholder_.get()) color = GlobalManager::GetTextColor(prompt_color_.get());
  // A disabled box keeps its colour but with the alpha byte set to 0x80.
  if (!IsEnabled()) color = (color & 0x00FFFFFF) | 0x80000000;
  // The prompt shows only in an empty, unfocused box.
  if (doc_.GetLength() == 0 && !prompt_.empty() && !IsFocused()) {
    TextStyle style;
    style.font_id = font_id_.get();
    style.color = GlobalManager::GetTextColor(prompt_color_.get());
    style.format = doc_.IsMultiLine() ? DT_LEFT | DT_TOP | DT_WORDBREAK : DT_LEFT | DT_VCENTER | DT_SINGLELINE;
    render->DrawText(tr, prompt_.get(), style);
  }
  PangoLayout* layout = Layout();
  CPoint o = Origin(tr, layout, doc_.IsMultiLine(), scroll_x_, scroll_y_);
  if (doc_.HasSelection()) {
    int start = static_cast<int>(ByteOffset(doc_.SelStart()));
    int end = static_cast<int>(ByteOffset(doc_.SelEnd()));
    PangoLayoutIter* iter = pango_layout_get_iter(layout);
    do {
      PangoLayoutLine* line = pango_layout_iter_get_line_readonly(iter);
      int* ranges = nullptr;
      int n = 0;
      pango_layout_line_get_x_ranges(line, start, end, &ranges, &n);
      PangoRectangle logical;
      pango_layout_iter_get_line_extents(iter, nullptr, &logical);
      for (int i = 0; i < n; ++i) {
        int x1 = PANGO_PIXELS(ranges[2 * i]), x2 = PANGO_PIXELS(ranges[2 * i + 1]);
        // Each selected range is at least 3 pixels wide, so a selected empty line or line break
        // still shows.
        render->FillRect(UiRect(o.x + x1, o.y + PANGO_PIXELS(logical.y), o.x + std::max(x2, x1 + 3),
                                o.y + PANGO_PIXELS(logical.y + logical.height)),
                         kSelectionColor);
      }
      g_free(ranges);
    } while (pango_layout_iter_next_line(iter));
    pango_layout_iter_free(iter);
  }
  SetSourceArgb(cr, color);
  cairo_move_to(cr, o.x, o.y);
  pango_cairo_show_layout(cr, layout);
  // Objects draw themselves in the room the text left for them; those an
  // ellipsis stands for are not shown.
  const std::wstring& text = doc_.GetText();
  // Objects at or after the cut byte are hidden by the ellipsis and are not painted.
  const std::size_t cut = FirstCutByte(layout);
  for (std::size_t i = 0; i < text.size() && !password_; ++i) {
    if (text[i] != RichEditDocument::kObjectChar || ByteOffset(i) >= cut) continue;
    auto object = doc_.GetObjectAt(i);
    if (!object) continue;
    PangoRectangle pos;
    pango_layout_index_to_pos(layout, static_cast<int>(ByteOffset(i)), &pos);
    CSize size = object->GetSize();
    int bottom = o.y + PANGO_PIXELS(pos.y + pos.height);
    // Each object sits on the bottom of its line's slot, using its own size rather than the
    // reserved shape.
    UiRect rc(o.x + PANGO_PIXELS(pos.x), bottom - size.cy, o.x + PANGO_PIXELS(pos.x) + size.cx, bottom);
    object->Paint(render, rc);
  }
  // An ellipsis that begins at an object takes on the object's room and
  // shows nothing there: its dots are drawn in that room.
  const std::size_t first_cut = PosFromByte(static_cast<int>(cut));
  if (!password_ && first_cut < text.size() && text[first_cut] == RichEditDocument::kObjectChar) {
    PangoRectangle pos;
    pango_layout_index_to_pos(layout, static_cast<int>(cut), &pos);
    TextStyle style;
    style.font_id = font_id_.get();
    style.color = color;
    const int left = o.x + PANGO_PIXELS(pos.x);
    render->DrawText(UiRect(left, tr.top, tr.right, tr.bottom), L"\u2026", style);
  }
  if (IsFocused() && IsEnabled() && !read_only_) {
    UiRect caret = CursorRect(doc_.GetCaret());
    render->FillRect(caret, color);
  }
  render->PopClip();
  if (doc_.IsMultiLine()) {
    // A thin bar, as the lists have, while the text is taller than the box.
    int w = 0, h = 0;
    pango_layout_get_pixel_size(layout, &w, &h);
    int view = tr.GetHeight();
    if (h > view && view > 0) {
      int bar_w = DpiManager::GetInstance()->ScaleInt(5);
      // The thumb is proportional to the visible share, at least 32 scaled pixels and at most the
      // view: view 100 and text 400 give 25, raised to 32 at 1x. Its top follows scroll_y_ over
      // the range h - view.
      int thumb = std::max(DpiManager::GetInstance()->ScaleInt(32), view * view / h);
      thumb = std::min(thumb, view);
      int top = tr.top + static_cast<int>(static_cast<long long>(view - thumb) * scroll_y_ / std::max(1, h - view));
      UiRect bar(GetPos().right - bar_w - 1, top, GetPos().right - 1, top + thumb);
      render->FillRoundRect(bar, CSize(bar_w, bar_w), 0xFFC0C4CC);
    }
  }
}

// Unknown names go to Control. limittext and maxchar take the first number of a parsed rect.
// align, valign and rich are accepted and ignored; singleline sets multi-line to the opposite
// value.
bool RichEdit::ApplyAttribute(const std::wstring& name, const std::wstring& value) {
  if (name == L"multiline") SetMultiLine(IsTrue(value));
  else if (name == L"readonly") SetReadOnly(IsTrue(value));
  else if (name == L"password") SetPassword(IsTrue(value));
  else if (name == L"limittext" || name == L"maxchar") SetLimitText(ParseRect(value).left);
  else if (name == L"font") SetFont(value);
  else if (name == L"normaltextcolor" || name == L"textcolor") SetTextColor(value);
  else if (name == L"prompttext") SetPromptText(value);
  else if (name == L"prompttextid") SetPromptText(LanguageTable::GetInstance()->GetStringViaID(value));
  else if (name == L"promptcolor") prompt_color_ = value;
  else if (name == L"placeholder") SetPlaceholderText(value);
  else if (name == L"endellipsis") SetEndEllipsis(IsTrue(value));
  else if (name == L"autourl") SetAutoURLDetect(IsTrue(value));
  else if (name == L"wanttab") want_tab_ = IsTrue(value);
  else if (name == L"wantreturnmsg" || name == L"wantreturn") want_return_ = IsTrue(value);
  else if (name == L"returnmsgwantctrl") want_ctrl_return_ = IsTrue(value);
  else if (name == L"textpadding") {
    UiRect r = ParseRect(value);
    DpiManager* d = DpiManager::GetInstance();
    text_padding_ = UiRect(d->ScaleInt(r.left), d->ScaleInt(r.top), d->ScaleInt(r.right), d->ScaleInt(r.bottom));
    InvalidateLayout();
  } else if (name == L"align" || name == L"valign" || name == L"rich" || name == L"singleline") {
    if (name == L"singleline") SetMultiLine(!IsTrue(value));
  } else {
    return Control::ApplyAttribute(name, value);
  }
  return true;
}

}  // namespace ui
