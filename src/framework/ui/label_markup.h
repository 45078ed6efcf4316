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

}  // namespace ui
