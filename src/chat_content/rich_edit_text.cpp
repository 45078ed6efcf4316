// Text with face codes into a box, and a box's content back out.

#include <algorithm>
#include <cstdio>
#include <functional>

#include "chat_content/emoji_table.h"
#include "chat_content/image_ole_object.h"
#include "chat_content/rich_edit_draft.h"
#include "chat_content/rich_edit_objects.h"
#include "framework/ui/rich_edit.h"

namespace ui {

namespace {

// The face id of text that is all digits; -1 when it has more digits than
// any id can.
int FaceIdFromDigits(const std::wstring& digits) {
  if (digits.size() > 9) return -1;
  int id = 0;
  for (wchar_t c : digits) id = id * 10 + (c - L'0');
  return id;
}

bool AllDigits(const std::wstring& text) {
  if (text.empty()) return false;
  for (wchar_t c : text) {
    if (c < L'0' || c > L'9') return false;
  }
  return true;
}

// A face object's tag: its own text, else the table's tag for its id.
std::wstring FaceTag(const ImageOleObject& face) {
  std::wstring tag = face.GetText();
  return tag.empty() ? FindEmojiTag(face.GetFaceId()) : tag;
}

// The send walk's elements of the positions [start, end).
std::vector<ContentElement> ReadElements(const RichEdit* edit, std::size_t start, std::size_t end) {
  std::vector<ContentElement> elements;
  for (DraftMessage& message : SplitDraftIntoMessages(ReadDraft(edit, start, end))) {
    elements.push_back(std::move(message.element));
  }
  return elements;
}

}  // namespace

int InsertTextWithEmoji(RichEdit* edit, const std::wstring& text, std::vector<std::size_t>* positions) {
  if (!edit) return 0;
  const RichEditDocument& doc = edit->GetDocument();
  const std::size_t origin = doc.SelStart();
  if (positions) positions->assign(text.size() + 1, 0);
  // Puts [from, to) of the text in by insert and notes where it went: a run
  // of text a position for each character, a face code one for all of it.
  auto put = [&](std::size_t from, std::size_t to, bool one_object, const std::function<void()>& insert) {
    const std::size_t before = doc.SelStart();
    insert();
    if (!positions) return;
    const std::size_t after = doc.GetCaret();
    for (std::size_t i = from; i < to; ++i) {
      (*positions)[i] = (one_object ? before : std::min(before + (i - from), after)) - origin;
    }
  };
  int faces = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t open = text.find(L"f[", pos);
    if (open == std::wstring::npos) {
      put(pos, text.size(), false, [&] { edit->ReplaceSel(text.substr(pos), true); });
      break;
    }
    if (open > pos) put(pos, open, false, [&] { edit->ReplaceSel(text.substr(pos, open - pos), true); });
    std::size_t close = text.find(L']', open + 2);
    if (close == std::wstring::npos) {
      put(open, text.size(), false, [&] { edit->ReplaceSel(text.substr(open), true); });
      break;
    }
    std::wstring digits = text.substr(open + 2, close - open - 2);
    if (AllDigits(digits)) {
      put(open, close + 1, true, [&] {
        edit->ReplaceSel(L"", true);
        int id = FaceIdFromDigits(digits);
        auto it = id >= 0 ? emojiIdToFile.find(id) : emojiIdToFile.end();
        if (it != emojiIdToFile.end() && InsertEmoji(edit, it->second, id)) ++faces;
      });
    } else {
      put(open, close + 1, false, [&] { edit->ReplaceSel(text.substr(open, close - open + 1), true); });
    }
    pos = close + 1;
  }
  if (positions) positions->back() = doc.GetCaret() - origin;
  return faces;
}

std::wstring GetRichEditTextWithFaces(const RichEdit* edit) {
  std::wstring result;
  if (!edit) return result;
  const RichEditDocument& doc = edit->GetDocument();
  const std::wstring& text = doc.GetText();
  for (std::size_t pos = 0; pos < text.size(); ++pos) {
    wchar_t c = text[pos];
    if (c == RichEditDocument::kObjectChar) {
      auto object = std::dynamic_pointer_cast<ImageOleObject>(doc.GetObjectAt(pos));
      if (object && object->GetKind() == kOleKindFace) result += FaceTag(*object);
      continue;
    }
    if (c == L'\n' && !result.empty() && result.back() == L'\r') continue;
    result.push_back(c);
  }
  return result;
}

std::vector<ContentElement> GetRichEditElements(const RichEdit* edit) {
  if (!edit) return {};
  return ReadElements(edit, 0, edit->GetDocument().GetLength());
}

std::vector<ContentElement> GetRichEditSelectionElements(const RichEdit* edit) {
  if (!edit || !edit->GetDocument().HasSelection()) return {};
  return ReadElements(edit, edit->GetDocument().SelStart(), edit->GetDocument().SelEnd());
}

}  // namespace ui
