/*
 * Builds the palette skin into this box, and InitControl hooks the selection of the blocks color1
 * to color9 and brush1 to brush3. InitControl also takes color1 as the starting colour and sets
 * the range and font size defaults. The selection handlers copy the chosen block's colour or
 * widths into fields that the getters return. The range and font size are read from their controls
 * on each call. Build must come first, since InitControl finds everything by name under the root
 * it adds.
 */
#include "media/color_palette.h"

#include <cwchar>

#include "framework/base/logger.h"
#include "framework/ui/combo.h"
#include "framework/ui/progress.h"
#include "media/brush_block.h"
#include "media/color_block.h"

namespace ui {

namespace {

constexpr const wchar_t* kRange = L"range";
constexpr const wchar_t* kFontSizeCombo = L"font_size_combo";
constexpr int kDefaultFontIndex = 3;
constexpr double kDefaultRange = 5.0;

// rfind from position 0 can only match at the start: "color12" passes, "xcolor" does not.
bool StartsWith(const std::wstring& text, const wchar_t* prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

CColorPalette* CColorPalette::Build(const CreateControlCallback& factory, bool visible) {
  Box* root = WindowBuilder::Create(ThemeSkinPath(L"", kSkinFile), factory, nullptr);
  if (!root) {
    QLOG_ERR("capture", L"palette skin not built: {0}") << WindowBuilder::GetLastError();
    return nullptr;
  }
  root->SetVisible(visible);
  root_ = root;
  Add(root);
  return this;
}

Control* CColorPalette::Find(const std::wstring& name) const {
  // Box::FindSubControl is not const; looking up changes nothing.
  return const_cast<CColorPalette*>(this)->FindSubControl(name);
}

void CColorPalette::InitControl() {
  // Missing blocks are skipped; without color1 the colour stays at 0 and no block starts selected.
  for (int i = 1; i <= 9; ++i) {
    auto* block = dynamic_cast<CColorBlock*>(Find(L"color" + std::to_wstring(i)));
    if (!block) continue;
    block->AttachSelect(ToWeakCallback([this](EventArgs* args) { return OnColorSelect(args); }));
    if (i == 1) {
      color_ = block->GetColor();
      color_text_ = block->GetColorText();
      block->Selected(true, false);
    }
  }
  for (int i = 1; i <= 3; ++i) {
    auto* block = dynamic_cast<CBrushBlock*>(Find(L"brush" + std::to_wstring(i)));
    if (block) block->AttachSelect(ToWeakCallback([this](EventArgs* args) { return OnBrushSelect(args); }));
  }
  if (auto* range = dynamic_cast<Progress*>(Find(kRange))) {
    range->SetValue(kDefaultRange);
    range->Invalidate();
  }
  font_size_ = dynamic_cast<Combo*>(Find(kFontSizeCombo));
  // Index 3 is the fourth item, so a shorter list keeps its own selection.
  if (font_size_ && font_size_->GetCount() > kDefaultFontIndex && font_size_->GetCurSel() != kDefaultFontIndex) {
    font_size_->SelectItem(kDefaultFontIndex, false);
  }
}

void CColorPalette::ShowParts(bool brush_width, bool font_size, bool range, bool color) {
  const wchar_t* names[] = {L"brush_width_box", L"font_size_box", L"range_box", L"color_block"};
  const bool shown[] = {brush_width, font_size, range, color};
  for (int i = 0; i < 4; ++i) {
    if (Control* part = Find(names[i])) part->SetVisible(shown[i]);
  }
}

int CColorPalette::GetRangeValue() const {
  auto* range = dynamic_cast<Progress*>(Find(kRange));
  // A value of 5.9 gives 5.
  return range ? static_cast<int>(range->GetValue()) : 1;
}

int CColorPalette::GetFontSize() const {
  Combo* combo = dynamic_cast<Combo*>(Find(kFontSizeCombo));
  if (!combo || combo->GetCurSel() < 0) return 3;
  Control* item = combo->GetListBox()->GetItemAt(static_cast<std::size_t>(combo->GetCurSel()));
  if (!item) return 3;
  const std::wstring& name = item->GetName();
  wchar_t* end = nullptr;
  // The item's name holds the size: "14" or "14px" both give 14, and a name without leading digits
  // gives 3.
  long size = std::wcstol(name.c_str(), &end, 10);
  if (end == name.c_str()) return 3;
  return static_cast<int>(size);
}

bool CColorPalette::OnColorSelect(EventArgs* args) {
  auto* block = args ? dynamic_cast<CColorBlock*>(args->pSender) : nullptr;
  // The name check stops other senders reaching this handler from changing the colour; the event
  // is reported handled either way.
  if (block && StartsWith(block->GetName(), L"color")) {
    color_ = block->GetColor();
    color_text_ = block->GetColorText();
  }
  return true;
}

bool CColorPalette::OnBrushSelect(EventArgs* args) {
  auto* block = args ? dynamic_cast<CBrushBlock*>(args->pSender) : nullptr;
  if (block && StartsWith(block->GetName(), L"brush")) {
    pen_width_ = block->brush_width;
    range_ = block->brush_width2;
  }
  return true;
}

}  // namespace ui
