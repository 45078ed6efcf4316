#pragma once
// Text on a control or a box: font, colours by state, alignment, single or
// several lines, ellipsis and the colour markup <c style="color:#...;">.

#include <string>

#include "framework/ui/box.h"
#include "framework/ui/control.h"
#include "framework/ui/global_manager.h"
#include "framework/ui/interned_text.h"
#include "framework/ui/label_markup.h"
#include "framework/ui/render.h"

namespace ui {

// Shared attribute handling of every text-carrying class. Fonts and
// colours are named by a few texts that every label of a kind repeats.
struct LabelText {
  InternedText font_id;
  InternedText text_colors[4];  // by ControlStateType
  UINT format = DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS;
  UiRect text_padding;
  // Most texts come from customers and the service: they show literally
  // unless the skin asks for the colour markup.
  bool markup = false;

  // False for names that are not text attributes.
  bool Apply(const std::wstring& name, const std::wstring& value);
  TextStyle Style(ControlStateType state) const;
  CSize Measure(const std::wstring& text, CSize available, int fixed_width) const;
};

template <typename Base>
class LabelTemplate : public Base {
 public:
  std::wstring GetType() const override { return L"Label"; }

  void SetFont(const std::wstring& font_id) {
    label_.font_id = font_id;
    this->Arrange();
    this->Invalidate();
  }
  const std::wstring& GetFont() const { return label_.font_id.get(); }
  // A colour name from global.xml or "#AARRGGBB".
  void SetTextColor(const std::wstring& color) { SetStateTextColor(kControlStateNormal, color); }
  void SetStateTextColor(ControlStateType state, const std::wstring& color) {
    label_.text_colors[state] = color;
    this->Invalidate();
  }
  std::wstring GetStateTextColor(ControlStateType state) const { return label_.text_colors[state].get(); }
  void SetTextStyle(UINT format) {
    label_.format = format;
    this->Invalidate();
  }
  UINT GetTextStyle() const { return label_.format; }
  void SetTextPadding(const UiRect& padding) {
    label_.text_padding = padding;
    this->Arrange();
  }
  void SetSingleLine(bool single) {
    if (single) label_.format |= DT_SINGLELINE;
    else label_.format = (label_.format & ~DT_SINGLELINE) | DT_WORDBREAK;
    this->Arrange();
  }
  bool IsSingleLine() const { return (label_.format & DT_SINGLELINE) != 0; }
  // The width the text needs on one line (file names are shortened with it).
  int EstimateTextWidth() const { return label_.Measure(this->GetText(), CSize(0, 0), DUI_LENGTH_AUTO).cx; }

  bool ApplyAttribute(const std::wstring& name, const std::wstring& value) override {
    if (label_.Apply(name, value)) {
      this->Arrange();
      this->Invalidate();
      return true;
    }
    return Base::ApplyAttribute(name, value);
  }

  void PaintText(Render* render) override {
    std::wstring text = this->GetText();
    if (text.empty()) return;
    UiRect rc = this->GetPos();
    rc.Deflate(label_.text_padding);
    ControlStateType state = this->IsEnabled() ? this->GetState() : kControlStateDisabled;
    TextStyle style = label_.Style(state);
    style.markup = label_.markup && HasLabelMarkup(text);
    render->DrawText(rc, text, style);
  }

 protected:
  CSize EstimateText(CSize available) override {
    CSize size = label_.Measure(this->GetText(), available, this->GetFixedWidth());
    return size;
  }

  LabelText label_;
};

using Label = LabelTemplate<Control>;
using LabelBox = LabelTemplate<Box>;

}  // namespace ui
