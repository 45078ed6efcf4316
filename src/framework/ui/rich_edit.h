#pragma once
// The text box: single or several lines, a limit counted in UTF-16 units,
// password mode, read-only, caret and selection, undo, keyboard editing,
// plain-text clipboard, web addresses as links and embedded objects.
// Tab and Return are raised as events for the window to decide on.

#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <string>

#include "framework/ui/clipboard.h"
#include "framework/ui/control.h"
#include "framework/ui/interned_text.h"
#include "framework/ui/rich_edit_document.h"

typedef struct _PangoLayout PangoLayout;

namespace ui {

class RichEdit;

// What a box asks its owner about embedded objects and clipboard data (as
// a rich edit asks its host). Every answer here declines, leaving the box
// its own way.
class RichEditOleCallback {
 public:
  // The operations, numbered as the rich edit's clipboard operations are.
  enum Operation { kPaste = 0, kDrop = 1, kCopy = 2, kCut = 3, kDrag = 4 };

  virtual ~RichEditOleCallback() = default;
  // An object about to be inserted; false refuses it.
  virtual bool QueryInsertObject(RichEdit* box, const RichEditObject& object) { return true; }
  // The data for a copy of [start, end) in UTF-16 offsets; null lets the
  // box offer the range's plain text.
  virtual std::unique_ptr<DataObject> GetClipboardData(RichEdit* box, long start, long end, Operation operation) {
    return nullptr;
  }
  // Data about to be pasted or dropped into the box. True when the
  // callback has put it in itself: the box then imports nothing. Reading
  // the data may run the main loop; the box may be gone on return.
  virtual bool QueryAcceptData(RichEdit* box, const DataObject& data, Operation operation) { return false; }
};

class RichEdit : public Control {
 public:
  RichEdit();
  ~RichEdit() override;
  std::wstring GetType() const override { return L"RichEdit"; }

  // Text. Setting it raises text change (not again from inside a text
  // change handler) and puts the caret at the end.
  std::wstring GetText() const override { return doc_.GetText(); }
  void SetText(const std::wstring& text) override;
  // Appends at the end without an undo step (as plain text).
  void AppendText(const std::wstring& text, bool can_undo = false);
  std::wstring GetTextWithObjects() const { return doc_.GetTextWithObjects(0, doc_.GetLength()); }
  int GetTextLength() const { return static_cast<int>(doc_.GetUtf16Length()); }
  const RichEditDocument& GetDocument() const { return doc_; }

  void SetLimitText(int utf16_units);
  int GetLimitText() const { return static_cast<int>(doc_.GetLimit()); }
  void SetPassword(bool password);
  bool IsPassword() const { return password_; }
  void SetReadOnly(bool read_only);
  bool IsReadOnly() const { return read_only_; }
  void SetMultiLine(bool multi);
  bool IsMultiLine() const { return doc_.IsMultiLine(); }
  void SetAutoURLDetect(bool detect) { auto_url_ = detect; Invalidate(); }
  void SetTextColor(const std::wstring& color) { text_color_ = color; Invalidate(); }
  void SetFont(const std::wstring& font_id);
  void SetPromptText(const std::wstring& text) { prompt_ = text; Invalidate(); }
  // A text the box holds in place of input (a search box at rest): while
  // the box holds exactly it, it is drawn in the prompt colour.
  void SetPlaceholderText(const std::wstring& text) { placeholder_ = text; Invalidate(); }
  // One run of the text in another colour (a search's match), in UTF-16
  // offsets as SetSel takes them; it goes when the text changes.
  void SetRunColor(long start, long end, const std::wstring& color);
  // A single line that does not fit ends in "…" where it is cut.
  void SetEndEllipsis(bool ellipsis);
  // Without a caret (a disabled box shows no caret either).
  void SetEnabled(bool enabled = true) override;
  void SetWantTab(bool want) { want_tab_ = want; }
  void SetWantReturn(bool want) { want_return_ = want; }

  // Scrolling of the text inside the box, in pixels; the range is how far
  // the text reaches past the box (0 when it fits).
  CSize GetScrollPos() const { return CSize(scroll_x_, scroll_y_); }
  CSize GetScrollRange();
  void SetScrollPos(CSize pos);

  // Selection in UTF-16 offsets; (0, -1) selects all.
  void SetSel(long start, long end);
  void GetSel(long& start, long& end) const;
  void SetSelAll() { SetSel(0, -1); }
  std::wstring GetSelText() const;
  void ReplaceSel(const std::wstring& text, bool can_undo = true);
  bool Undo();
  bool CanUndo() const { return doc_.CanUndo(); }
  void Copy();
  void Cut();
  void Paste();
  // Pasted or dropped data: the callback first, then the box's own import
  // (plain text only).
  void ImportData(const DataObject& data, RichEditOleCallback::Operation operation);
  // The box keeps the callback as long as it lives or until replaced.
  void SetOleCallback(std::shared_ptr<RichEditOleCallback> callback) { ole_callback_ = std::move(callback); }
  RichEditOleCallback* GetOleCallback() const { return ole_callback_.get(); }

  // An object at the selection, replacing it.
  bool InsertObject(std::shared_ptr<RichEditObject> object);
  std::shared_ptr<RichEditObject> GetObjectAt(long utf16_pos) const;

  // The size the text needs at a width (wrapping when multi-line). A hook
  // may answer first; returning false lets the box measure itself.
  CSize GetNaturalSize(int width);
  using NaturalSizeHook = std::function<bool(int width, CSize* size)>;
  void SetNaturalSizeHook(NaturalSizeHook hook) { natural_hook_ = std::move(hook); }
  // The size another text would need in this box at a width (its font,
  // padding and wrapping), leaving the box's own text alone. The kit's
  // shared cache keeps the size unless told not to: a chat's row keeps the
  // size of its message itself, and thousands of messages measured once
  // each would only push out the names and times that rows repeat.
  CSize MeasureText(const std::wstring& text, int width, bool keep = true) const;
  // The web address at a client point, empty when none.
  std::wstring HitTestLink(CPoint pt);
  // Caret rectangle in client coordinates (input method placement).
  UiRect GetCaretRect();

  // Edits keep the shaped text they draw, but only so many at once, the
  // last drawn or measured: a long chat's texts would otherwise each keep
  // theirs. An edit that gave it up shapes its text again when next drawn.
  static constexpr std::size_t kHeldLayouts = 128;
  bool HoldsLayout() const { return layout_ != nullptr; }
  static std::size_t HeldLayoutCount();

  bool WantsTab() const override { return true; }
  CSize EstimateSize(CSize available) override;
  void SetPos(UiRect rect) override;
  void HandleEvent(EventArgs& args) override;
  void PaintText(Render* render) override;
  bool ApplyAttribute(const std::wstring& name, const std::wstring& value) override;

 private:
  // After every change: caret kept visible, repaint, text change raised.
  void OnChanged();
  // After an edit: what the limit dropped from it, raised as
  // kEventTextLimit with the units in wParam (nothing when it all fitted).
  void ReportCut();
  void InvalidateLayout();
  PangoLayout* Layout();
  int TextWidth() const;
  UiRect TextRect() const;
  std::size_t IndexAt(CPoint pt);
  UiRect CursorRect(std::size_t pos);
  void MoveCaret(std::size_t pos, bool extend);
  void MoveVertical(int lines, bool extend);
  void EnsureCaretVisible();
  bool HandleKey(EventArgs& args);
  void InsertTyped(const std::wstring& text);
  std::wstring DisplayText() const;
  std::size_t ByteOffset(std::size_t pos) const;
  std::size_t PosFromByte(int byte) const;
  // The first byte of the layout's text that an ellipsis stands for; the
  // text's length when nothing is cut.
  std::size_t FirstCutByte(PangoLayout* layout) const;

  RichEditDocument doc_;
  bool password_ = false;
  bool read_only_ = false;
  bool auto_url_ = true;
  bool want_tab_ = true;
  bool want_return_ = false;
  bool want_ctrl_return_ = false;
  // Skins and code give these, and every text of a chat repeats them.
  InternedText font_id_;
  InternedText text_color_;
  InternedText prompt_;
  InternedText prompt_color_{std::wstring(L"gray")};
  InternedText placeholder_;
  std::size_t run_start_ = 0;
  std::size_t run_end_ = 0;
  InternedText run_color_;
  bool end_ellipsis_ = false;
  UiRect text_padding_;
  int valign_center_ = -1;  // -1: centre single line, top for multi-line
  int scroll_y_ = 0;
  int scroll_x_ = 0;
  bool in_text_change_ = false;
  bool selecting_ = false;
  bool drag_moved_ = false;
  NaturalSizeHook natural_hook_;
  std::shared_ptr<RichEditOleCallback> ole_callback_;
  // A cache of the drawn text and where each position starts in it; held
  // (and in the kit's list of held ones) exactly while layout_ is set.
  PangoLayout* layout_ = nullptr;
  int layout_width_ = -1;
  std::vector<std::size_t> byte_offsets_;
  std::list<RichEdit*>::iterator held_;
};

}  // namespace ui
