/*
 * Stores the editable content as one wide string where each embedded object takes a single U+FFFC
 * position, with a parallel vector of the objects in text order. Replace, InsertObject and Undo
 * are the only paths that change the text, and each keeps that vector aligned with the U+FFFC
 * characters by counting them before a position. Lengths, the limit and the public selection
 * offsets are in UTF-16 units, while the string is indexed by positions. Units and
 * PositionFromUtf16 convert between the two. Selection is clamped to the text after every change,
 * and typing runs collapse into one undo snapshot.
 */
#include "framework/ui/rich_edit_document.h"

#include <algorithm>
#include <cwctype>

namespace ui {

namespace {

// A wchar_t above 0xFFFF needs a surrogate pair in UTF-16, so it counts two units; every other
// character counts one.
std::size_t Units(wchar_t c) { return static_cast<std::uint32_t>(c) > 0xFFFF ? 2 : 1; }

// Accepts printable ASCII only, without space, control characters, DEL, non-ASCII, and the quote,
// angle, brace, bar, backslash, caret and backtick characters.
bool IsUrlChar(wchar_t c) {
  if (c <= L' ' || c >= 0x7F) return false;
  switch (c) {
    case L'"': case L'<': case L'>': case L'`': case L'{': case L'}': case L'|': case L'\\': case L'^':
      return false;
    default:
      return true;
  }
}

// Any code point from 0x80 up counts as a word character, so non-ASCII letters and symbols join
// words.
bool IsWordChar(wchar_t c) {
  return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || c == L'_' ||
         static_cast<std::uint32_t>(c) >= 0x80;
}

}  // namespace

std::size_t RichEditDocument::GetUtf16Length() const {
  std::size_t n = 0;
  for (wchar_t c : text_) n += Units(c);
  return n;
}

std::size_t RichEditDocument::ObjectIndexBefore(std::size_t pos) const {
  return static_cast<std::size_t>(std::count(text_.begin(), text_.begin() + static_cast<std::ptrdiff_t>(pos), kObjectChar));
}

std::size_t RichEditDocument::Replace(std::size_t start, std::size_t end, const std::wstring& text) {
  start = std::min(start, text_.size());
  end = std::min(std::max(start, end), text_.size());
  std::wstring insert;
  insert.reserve(text.size());
  wchar_t prev = 0;
  for (wchar_t c : text) {
    // CR LF is one break; every other CR or LF is a break of its own.
    bool lf_of_crlf = c == L'\n' && prev == L'\r';
    prev = c;
    if (c == kObjectChar || c == 0) continue;
    if (!multi_line_ && (c == L'\r' || c == L'\n')) break;
    if (lf_of_crlf) continue;
    // Every break is stored as a single CR: "a\r\nb\nc" becomes "a\rb\rc".
    insert += c == L'\n' ? L'\r' : c;
  }
  if (limit_ > 0) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < text_.size(); ++i) {
      // Only units outside [start, end) count, because the replaced range is freed for the new
      // text.
      if (i < start || i >= end) kept += Units(text_[i]);
    }
    std::size_t room = kept >= limit_ ? 0 : limit_ - kept;
    std::size_t used = 0, n = 0;
    while (n < insert.size() && used + Units(insert[n]) <= room) used += Units(insert[n++]);
    for (std::size_t i = n; i < insert.size(); ++i) cut_units_ += Units(insert[i]);
    insert.resize(n);
  }
  // Objects inside the replaced range go with it.
  std::size_t first = ObjectIndexBefore(start);
  std::size_t removed = static_cast<std::size_t>(
      std::count(text_.begin() + static_cast<std::ptrdiff_t>(start), text_.begin() + static_cast<std::ptrdiff_t>(end), kObjectChar));
  objects_.erase(objects_.begin() + static_cast<std::ptrdiff_t>(first),
                 objects_.begin() + static_cast<std::ptrdiff_t>(first + removed));
  text_.replace(start, end - start, insert);
  // The selection never points past the text.
  anchor_ = std::min(anchor_, text_.size());
  caret_ = std::min(caret_, text_.size());
  return insert.size();
}

bool RichEditDocument::InsertObject(std::size_t pos, std::shared_ptr<RichEditObject> object) {
  if (!object) return false;
  pos = std::min(pos, text_.size());
  // An object counts as one unit against the limit; a refused one adds one to the cut count and
  // leaves the text unchanged.
  if (limit_ > 0 && GetUtf16Length() + 1 > limit_) {
    ++cut_units_;
    return false;
  }
  // The object is inserted at the index of the objects before pos, which keeps the vector in text
  // order.
  objects_.insert(objects_.begin() + static_cast<std::ptrdiff_t>(ObjectIndexBefore(pos)), std::move(object));
  text_.insert(pos, 1, kObjectChar);
  return true;
}

std::shared_ptr<RichEditObject> RichEditDocument::GetObjectAt(std::size_t pos) const {
  if (pos >= text_.size() || text_[pos] != kObjectChar) return nullptr;
  return objects_[ObjectIndexBefore(pos)];
}

std::wstring RichEditDocument::GetTextWithObjects(std::size_t start, std::size_t end) const {
  end = std::min(end, text_.size());
  std::wstring out;
  // The object index starts at the number of objects before start, so each U+FFFC in the range
  // takes the matching object's text.
  std::size_t index = ObjectIndexBefore(std::min(start, end));
  for (std::size_t i = start; i < end; ++i) {
    if (text_[i] == kObjectChar) out += objects_[index++]->GetText();
    else out += text_[i];
  }
  return out;
}

void RichEditDocument::SetSelection(std::size_t anchor, std::size_t caret) {
  anchor_ = std::min(anchor, text_.size());
  caret_ = std::min(caret, text_.size());
  // Ends any typing run, so the next typed character after a caret move starts a new undo step.
  last_typing_ = false;
}

std::size_t RichEditDocument::PositionFromUtf16(long offset) const {
  if (offset < 0) return text_.size();
  std::size_t units = 0, pos = 0;
  while (pos < text_.size() && units + Units(text_[pos]) <= static_cast<std::size_t>(offset)) units += Units(text_[pos++]);
  return pos;
}

long RichEditDocument::Utf16FromPosition(std::size_t pos) const {
  long units = 0;
  for (std::size_t i = 0; i < pos && i < text_.size(); ++i) units += static_cast<long>(Units(text_[i]));
  return units;
}

void RichEditDocument::SetSelectionUtf16(long start, long end) {
  if (start < 0) {
    // No selection: the caret goes to the end.
    SetSelection(text_.size(), text_.size());
    return;
  }
  // An end of -1 goes through PositionFromUtf16 to the text's end, which is why (0, -1) selects
  // everything.
  SetSelection(PositionFromUtf16(start), PositionFromUtf16(end));
}

std::pair<long, long> RichEditDocument::GetSelectionUtf16() const {
  return {Utf16FromPosition(SelStart()), Utf16FromPosition(SelEnd())};
}

std::size_t RichEditDocument::ReplaceSelection(const std::wstring& text) {
  std::size_t start = SelStart();
  std::size_t n = Replace(start, SelEnd(), text);
  // Uses the inserted count rather than text.size(), because filtering or the limit may have
  // shortened the text.
  anchor_ = caret_ = start + n;
  return n;
}

void RichEditDocument::PushUndo(bool typing) {
  if (typing && last_typing_) return;  // one step per run of typing
  // Copies the text and the object pointers; the objects themselves are shared with the live
  // document.
  undo_.push_back({text_, objects_, anchor_, caret_});
  // Past kUndoDepth steps, the oldest step is dropped.
  if (undo_.size() > kUndoDepth) undo_.erase(undo_.begin());
  last_typing_ = typing;
}

bool RichEditDocument::Undo() {
  if (undo_.empty()) return false;
  State s = std::move(undo_.back());
  undo_.pop_back();
  text_ = std::move(s.text);
  objects_ = std::move(s.objects);
  // The restored selection is clamped to the restored text.
  anchor_ = std::min(s.anchor, text_.size());
  caret_ = std::min(s.caret, text_.size());
  last_typing_ = false;
  return true;
}

std::vector<std::pair<std::size_t, std::size_t>> RichEditDocument::FindUrls() const {
  std::vector<std::pair<std::size_t, std::size_t>> urls;
  static const wchar_t* kStarts[] = {L"http://", L"https://", L"www.", L"ftp://"};
  std::size_t i = 0;
  while (i < text_.size()) {
    std::size_t found = std::wstring::npos;
    for (const wchar_t* prefix : kStarts) {
      std::size_t len = std::char_traits<wchar_t>::length(prefix);
      if (text_.size() - i >= len) {
        bool match = true;
        for (std::size_t k = 0; k < len && match; ++k) match = std::towlower(text_[i + k]) == static_cast<wint_t>(prefix[k]);
        bool boundary = i == 0 || !IsUrlChar(text_[i - 1]) || text_[i - 1] == L'(';
        if (match && boundary) {
          found = len;
          break;
        }
      }
    }
    if (found == std::wstring::npos) {
      ++i;
      continue;
    }
    std::size_t end = i + found;
    while (end < text_.size() && IsUrlChar(text_[end])) ++end;
    // Closing punctuation after an address belongs to the sentence.
    while (end > i + found && std::wstring(L".,;:!?)'").find(text_[end - 1]) != std::wstring::npos) --end;
    if (end > i + found) urls.emplace_back(i, end);
    i = std::max(end, i + 1);
  }
  return urls;
}

std::pair<std::size_t, std::size_t> RichEditDocument::WordAt(std::size_t pos) const {
  pos = std::min(pos, text_.size());
  std::size_t start = pos, end = pos;
  while (start > 0 && IsWordChar(text_[start - 1])) --start;
  while (end < text_.size() && IsWordChar(text_[end])) ++end;
  // Between words, this selects the one character at pos: in "a, b", position 2 gives {2, 3}, the
  // space.
  if (start == end && end < text_.size()) ++end;
  return {start, end};
}

}  // namespace ui
