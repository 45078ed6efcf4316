/*
 * Applies skin text attributes to a LabelText and derives from it the style for painting and the
 * size for layout. Apply maps attribute names onto the font, the per-state colours, the DT_ format
 * bits, the DPI-scaled padding and the markup switch. Style resolves a state's colour, and Measure
 * measures with the normal state's style and then adds the padding.
 */
#include "framework/ui/label.h"

#include "framework/ui/dpi_manager.h"
#include "framework/ui/label_markup.h"

namespace ui {

namespace {
bool IsTrue(const std::wstring& v) { return v == L"true" || v == L"1"; }
}  // namespace

bool LabelText::Apply(const std::wstring& name, const std::wstring& value) {
  if (name == L"font") {
    font_id = value;
  } else if (name == L"normaltextcolor" || name == L"textcolor") {
    text_colors[kControlStateNormal] = value;
  } else if (name == L"hottextcolor") {
    text_colors[kControlStateHot] = value;
  } else if (name == L"pushedtextcolor") {
    text_colors[kControlStatePushed] = value;
  } else if (name == L"disabledtextcolor") {
    text_colors[kControlStateDisabled] = value;
  } else if (name == L"align") {
    // Both bits are cleared first, so "right" alone gives right alignment and a value naming
    // neither word goes back to left.
    format &= ~(DT_CENTER | DT_RIGHT);
    if (value.find(L"center") != std::wstring::npos) format |= DT_CENTER;
    if (value.find(L"right") != std::wstring::npos) format |= DT_RIGHT;
  } else if (name == L"valign") {
    format &= ~(DT_VCENTER | DT_BOTTOM);
    if (value.find(L"center") != std::wstring::npos) format |= DT_VCENTER;
    if (value.find(L"bottom") != std::wstring::npos) format |= DT_BOTTOM;
  } else if (name == L"singleline") {
    // Turning single line off also sets DT_WORDBREAK so the text wraps; turning it on leaves
    // DT_WORDBREAK as it is.
    if (IsTrue(value)) format |= DT_SINGLELINE;
    else format = (format & ~DT_SINGLELINE) | DT_WORDBREAK;
  } else if (name == L"endellipsis") {
    if (IsTrue(value)) format |= DT_END_ELLIPSIS;
    else format &= ~DT_END_ELLIPSIS;
  } else if (name == L"textpadding") {
    UiRect r = ParseRect(value);
    DpiManager* d = DpiManager::GetInstance();
    text_padding = UiRect(d->ScaleInt(r.left), d->ScaleInt(r.top), d->ScaleInt(r.right), d->ScaleInt(r.bottom));
  } else if (name == L"markup") {
    markup = IsTrue(value);
  } else {
    return false;
  }
  return true;
}

TextStyle LabelText::Style(ControlStateType state) const {
  TextStyle style;
  style.font_id = font_id.get();
  std::wstring color = text_colors[state].get();
  // A state with no colour of its own uses the normal colour, then the global default.
  if (color.empty()) color = text_colors[kControlStateNormal].get();
  if (color.empty()) color = GlobalManager::GetDefaultTextColor();
  style.color = GlobalManager::GetTextColor(color);
  // A disabled label with no colour of its own keeps the colour's RGB at half alpha, so 0xFF336699
  // becomes 0x80336699.
  if (state == kControlStateDisabled && text_colors[kControlStateDisabled].empty()) {
    style.color = (style.color & 0x00FFFFFF) | 0x80000000;  // dimmed
  }
  style.format = format;
  return style;
}

CSize LabelText::Measure(const std::wstring& text, CSize available, int fixed_width) const {
  TextStyle style = Style(kControlStateNormal);
  style.markup = markup && HasLabelMarkup(text);
  int limit = 0;
  if (!(format & DT_SINGLELINE)) {
    // Multi-line text wraps at the fixed width when one is set, else at the available width, less
    // the horizontal padding and never below 1: 200 wide with padding 8 and 8 wraps at 184.
    limit = fixed_width >= 0 ? fixed_width : available.cx;
    limit -= text_padding.left + text_padding.right;
    if (limit <= 0) limit = 1;
  }
  CSize size = Render::MeasureText(text, style, limit);
  size.cx += text_padding.left + text_padding.right;
  size.cy += text_padding.top + text_padding.bottom;
  return size;
}

}  // namespace ui
