#pragma once
// The colour markup labels accept: <c style="color:#0000FF;">text</c>.
// Everything else in the text is shown literally.

#include <string>

namespace ui {

// Pango markup for a label text: the text escaped, each <c ...> run as a
// coloured span. Unclosed runs end at the end of the text.
std::string LabelMarkupToPango(const std::wstring& text);
// The text with the markup removed (what the label says).
std::wstring StripLabelMarkup(const std::wstring& text);
bool HasLabelMarkup(const std::wstring& text);

// The text as a label shows it, every character literally: a customer's
// own "<c" never opens a coloured run.
std::wstring EscapeLabelText(const std::wstring& text);
// Markup for the text shown literally with the characters [start, start +
// length) coloured; a range outside the text gives it without colour.
std::wstring HighlightLabelText(const std::wstring& text, int start, int length);

}  // namespace ui
