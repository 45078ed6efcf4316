#pragma once
// Edit boxes whose hint is their own text while they are empty and have no
// focus. Gaining the focus clears only the hint: text the agent typed stays
// whatever happens to the focus.

#include <string>

namespace ui {

class RichEdit;

// The box draws its hint grey, as the search boxes draw theirs; typed
// text keeps the text colour.
void DrawHintGrey(RichEdit* edit, const std::wstring& hint);
// The box's text is the hint: it is emptied.
void ClearHint(RichEdit* edit, const std::wstring& hint);
// The box is empty: it gets the hint back.
void RestoreHint(RichEdit* edit, const std::wstring& hint);
// Nothing the agent typed: empty or the hint itself.
bool IsEmptyOrHint(const std::wstring& text, const std::wstring& hint);

}  // namespace ui
