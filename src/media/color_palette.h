#pragma once
// The strip under the capture tool row: drawing colour, pen width, mosaic
// and blur range and text size, from res/colorpalette.xml. The canvas reads
// its values when it begins a unit, commits a text or sets a cursor.

#include <string>

#include "framework/ui/box.h"
#include "framework/ui/window_builder.h"
#include "media/draw_unit.h"

namespace ui {

class Combo;

class CColorPalette : public Box {
 public:
  // The palette's skin, under the theme.
  static constexpr const wchar_t* kSkinFile = L"res/colorpalette.xml";

  // Builds the skin with the window's control factory (which makes the
  // colour and brush blocks) into this box; null when the skin fails.
  CColorPalette* Build(const CreateControlCallback& factory, bool visible);
  // Binds the blocks and sets the defaults; after the palette joined a window.
  void InitControl();
  void ShowParts(bool brush_width, bool font_size, bool range, bool color);
  // The range control's value, truncated; 1 without one.
  int GetRangeValue() const;
  // The chosen text size; 3 when none can be read.
  int GetFontSize() const;

  bool OnColorSelect(EventArgs* args);
  bool OnBrushSelect(EventArgs* args);

  int GetPenWidth() const { return pen_width_; }
  int GetRange() const { return range_; }
  COLORREF GetColor() const { return color_; }
  const std::wstring& GetColorText() const { return color_text_; }
  Control* GetPaletteRoot() const { return root_; }

 private:
  Control* Find(const std::wstring& name) const;

  Control* root_ = nullptr;
  int pen_width_ = 1;
  int range_ = 10;
  COLORREF color_ = 0;
  std::wstring color_text_;
  Combo* font_size_ = nullptr;
};

}  // namespace ui
