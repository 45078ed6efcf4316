// The input box's draft when the agent leaves a chat and comes back to it,
// and the chat row's preview text.

#include <algorithm>
#include <string>

#include "chat_content/image_ole_object.h"
#include "chat_content/rich_edit_objects.h"
#include "framework/ui/list_container_element.h"
#include "framework/ui/rich_edit.h"
#include "main_window/main_wnd.h"
#include "main_window/session_list.h"
#include "main_window/session_row.h"
#include "messaging/message_texts.h"

namespace ui {

namespace {

// A draft frames each object as "/" + kind + "[" + value + "]/"; what lies
// between the frames is typed text, slashes included.
struct DraftMarker {
  std::size_t begin = std::wstring::npos;  // the opening "/"
  std::size_t end = std::wstring::npos;    // just past the closing "]/"
  wchar_t kind = 0;                        // 'f', 'c' or 'o'
  std::wstring value;
};

DraftMarker FindDraftMarker(const std::wstring& draft, std::size_t from) {
  for (std::size_t at = draft.find(L'/', from); at != std::wstring::npos; at = draft.find(L'/', at + 1)) {
    if (at + 2 >= draft.size() || draft[at + 2] != L'[') continue;
    const wchar_t kind = draft[at + 1];
    if (kind != L'f' && kind != L'c' && kind != L'o') continue;
    const std::size_t close = draft.find(L"]/", at + 3);
    // An opening without its close is typed text.
    if (close == std::wstring::npos) break;
    return DraftMarker{at, close + 2, kind, draft.substr(at + 3, close - at - 3)};
  }
  return DraftMarker{};
}

// Pictures and files come back only through the checked inserts, so a
// draft naming a file that is gone, or one of the client's own databases,
// brings back its text and nothing else.
void RestoreDraftObject(RichEdit* edit, const DraftMarker& marker) {
  switch (marker.kind) {
    case L'f':
      // The face code reader knows the table's ids; an unknown id vanishes.
      InsertTextWithEmoji(edit, L"f[" + marker.value + L"]");
      break;
    case L'c':
      if (IsVideoPath(marker.value)) {
        InsertVideo(edit, marker.value);
      } else {
        InsertImage(edit, marker.value);
      }
      break;
    default:
      InsertFile(edit, marker.value);
      break;
  }
}

}  // namespace

void MainWnd::RestoreDraft(std::wstring draft) {
  RichEdit* edit = controls_.input_edit;
  if (!edit) return;
  edit->ReplaceSel(L"", true);
  std::wstring text;
  for (wchar_t c : draft) {
    if (c != L'\r') text.push_back(c);
  }
  std::size_t from = 0;
  while (from < text.size()) {
    const DraftMarker marker = FindDraftMarker(text, from);
    const std::size_t run_end = marker.begin == std::wstring::npos ? text.size() : marker.begin;
    if (run_end > from) edit->ReplaceSel(text.substr(from, run_end - from), true);
    if (marker.begin == std::wstring::npos) break;
    RestoreDraftObject(edit, marker);
    from = marker.end;
  }
}

void MainWnd::RestoreDraft(const Draft& draft) {
  RichEdit* edit = controls_.input_edit;
  if (!edit) return;
  edit->ReplaceSel(L"", true);
  InsertDraft(edit, draft);
}

void MainWnd::SaveDraftOfOpenRow() { SaveBoxAsDraft(dynamic_cast<ListContainerElement*>(previous_row_)); }

void MainWnd::SaveBoxAsDraft(ListContainerElement* open) {
  if (!open || !controls_.input_edit) return;
  Draft draft = ReadDraft(controls_.input_edit);
  // A picture still on its way has nothing to come back as.
  draft.erase(std::remove_if(draft.begin(), draft.end(),
                             [](const DraftElement& element) { return element.type == kOleKindPlaceholder; }),
              draft.end());
  if (draft.empty()) return;
  Control* preview = open->FindSubControl(kRowPreview);
  const std::wstring shown = DraftPreviewOfText(DraftText(draft));
  drafts_.push_back(DraftEntry{open->GetName(), std::move(draft), preview ? preview->GetText() : std::wstring()});
  if (preview) preview->SetText(shown);
}

void MainWnd::PutInDraft(const std::wstring& session_id, Draft parts, DraftEnd end) {
  if (parts.empty()) return;
  ListContainerElement* row = SessionList::FindRow(controls_.tourist_list_item, session_id);
  if (!row) row = SessionList::FindRow(controls_.user_list_item, session_id);
  Control* preview = row ? row->FindSubControl(kRowPreview) : nullptr;
  DraftEntry* draft = FindDraft(session_id);
  if (draft) {
    Draft& held = draft->draft;
    held.insert(end == DraftEnd::kFront ? held.begin() : held.end(), parts.begin(), parts.end());
  } else {
    drafts_.push_back(DraftEntry{session_id, std::move(parts), preview ? preview->GetText() : std::wstring()});
    draft = &drafts_.back();
  }
  if (preview) preview->SetText(DraftPreviewOfText(DraftText(draft->draft)));
}

void MainWnd::UpdateSessionPreview(const SessionInfo& session) {
  // The session list renders previews with the face tags.
  Sessions().UpdateSessionPreview(session);
}

}  // namespace ui
