#pragma once
// The content of a rich edit without any drawing: text where every
// embedded object takes one position (U+FFFC), the objects in order, the
// selection, the undo steps and the length limit counted in UTF-16 units.

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/ui/ui_types.h"

namespace ui {

class Render;

// Something shown inline in the text (a face, a picture, a file card).
class RichEditObject {
 public:
  virtual ~RichEditObject() = default;
  virtual CSize GetSize() const = 0;
  virtual void Paint(Render* render, const UiRect& rect) {}
  // Sits on the line's bottom (the font's descent) instead of its baseline.
  virtual bool IsBelowBaseline() const { return false; }
  // What the object stands for when the text is copied or read out.
  virtual std::wstring GetText() const { return std::wstring(); }
};

class RichEditDocument {
 public:
  static constexpr wchar_t kObjectChar = 0xFFFC;

  // With the object positions as U+FFFC.
  const std::wstring& GetText() const { return text_; }
  std::size_t GetLength() const { return text_.size(); }
  std::size_t GetUtf16Length() const;

  // 0 = no limit. A lower limit than the text holds keeps the text.
  void SetLimit(std::size_t utf16_units) { limit_ = utf16_units; }
  std::size_t GetLimit() const { return limit_; }
  void SetMultiLine(bool multi) { multi_line_ = multi; }
  bool IsMultiLine() const { return multi_line_; }

  // Replaces [start, end) with text, cut to what the limit allows (never
  // inside a character); a single-line document keeps only the first line.
  // Object characters in the text are dropped: objects come only through
  // InsertObject. Returns the number of positions inserted.
  std::size_t Replace(std::size_t start, std::size_t end, const std::wstring& text);
  // The UTF-16 units the limit dropped from Replace and InsertObject (an
  // object refused counts one) since the last call; the count starts again.
  std::size_t TakeCutUnits() {
    std::size_t cut = cut_units_;
    cut_units_ = 0;
    return cut;
  }
  bool InsertObject(std::size_t pos, std::shared_ptr<RichEditObject> object);
  std::shared_ptr<RichEditObject> GetObjectAt(std::size_t pos) const;
  std::size_t GetObjectCount() const { return objects_.size(); }
  // The text with each object replaced by its own text.
  std::wstring GetTextWithObjects(std::size_t start, std::size_t end) const;

  // Selection as anchor and caret, in positions.
  std::size_t GetAnchor() const { return anchor_; }
  std::size_t GetCaret() const { return caret_; }
  std::size_t SelStart() const { return anchor_ < caret_ ? anchor_ : caret_; }
  std::size_t SelEnd() const { return anchor_ < caret_ ? caret_ : anchor_; }
  bool HasSelection() const { return anchor_ != caret_; }
  void SetSelection(std::size_t anchor, std::size_t caret);
  // UTF-16 offsets as the Win32 selection messages take them; -1 as end
  // means the end of the text, (0, -1) selects all, (-1, x) removes it.
  void SetSelectionUtf16(long start, long end);
  std::pair<long, long> GetSelectionUtf16() const;
  std::size_t PositionFromUtf16(long offset) const;
  long Utf16FromPosition(std::size_t pos) const;

  // Replaces the selection with text and puts the caret after it.
  std::size_t ReplaceSelection(const std::wstring& text);

  // Undo: each edit records the state before it; typing in one run
  // coalesces into one step.
  void PushUndo(bool typing);
  bool Undo();
  bool CanUndo() const { return !undo_.empty(); }
  void ClearUndo() { undo_.clear(); last_typing_ = false; }

  // Web addresses in the text: [start, end) positions.
  std::vector<std::pair<std::size_t, std::size_t>> FindUrls() const;

  // Word around a position (double click).
  std::pair<std::size_t, std::size_t> WordAt(std::size_t pos) const;

 private:
  struct State {
    std::wstring text;
    std::vector<std::shared_ptr<RichEditObject>> objects;
    std::size_t anchor;
    std::size_t caret;
  };
  std::size_t ObjectIndexBefore(std::size_t pos) const;

  std::wstring text_;
  std::vector<std::shared_ptr<RichEditObject>> objects_;  // in text order
  std::size_t limit_ = 0;
  std::size_t cut_units_ = 0;
  bool multi_line_ = false;
  std::size_t anchor_ = 0;
  std::size_t caret_ = 0;
  std::vector<State> undo_;
  bool last_typing_ = false;
  static constexpr std::size_t kUndoDepth = 100;
};

}  // namespace ui
