/*
 * Helpers for boxes whose hint is their own text: the hint is cleared only when it is the whole
 * text, it is restored only into an empty box, and a null box is ignored.
 */
#include "tools/hint_text.h"

#include "framework/ui/rich_edit.h"

namespace ui {

void DrawHintGrey(RichEdit* edit, const std::wstring& hint) {
  if (edit) edit->SetPlaceholderText(hint);
}

void ClearHint(RichEdit* edit, const std::wstring& hint) {
  if (edit && edit->GetText() == hint) edit->SetText(std::wstring());
}

void RestoreHint(RichEdit* edit, const std::wstring& hint) {
  if (edit && edit->GetText().empty()) edit->SetText(hint);
}

bool IsEmptyOrHint(const std::wstring& text, const std::wstring& hint) { return text.empty() || text == hint; }

}  // namespace ui
