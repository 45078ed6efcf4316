// The capture palette: defaults, the blocks' choices, and skins that lack
// parts.

#include "media/color_palette.h"

#include <gtest/gtest.h>

#include "framework/ui/combo.h"
#include "framework/ui/progress.h"
#include "framework/ui/test_driver.h"
#include "media/brush_block.h"
#include "media/capture_test_util.h"
#include "media/color_block.h"

namespace {

// Makes the palette's two custom block classes by name and returns nullptr for every other class
// name.
ui::Control* PaletteFactory(const std::wstring& class_name) {
  if (class_name == L"ColorBlock") return new ui::CColorBlock;
  if (class_name == L"BrushBlock") return new ui::CBrushBlock;
  return nullptr;
}

class ColorPaletteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    capture_test::StartKit();
    window = new capture_test::HolderWindow(900, 100);
    palette = new ui::CColorPalette;
    // Build must hand back the palette itself. InitControl runs only after the palette has joined
    // the window's tree.
    ASSERT_EQ(palette->Build(PaletteFactory, true), palette);
    window->root->Add(palette);
    palette->InitControl();
  }
  void TearDown() override {
    // The window is destroyed first, then the pump lets its closing messages run, and only then is
    // it deleted.
    window->Destroy();
    ui::TestDriver::Pump();
    delete window;
  }
  template <typename T>
  T* Find(const std::wstring& name) {
    // Returns null both when no control has the name and when the control has another type.
    return dynamic_cast<T*>(window->FindControl(name));
  }
  capture_test::HolderWindow* window = nullptr;
  ui::CColorPalette* palette = nullptr;
};

TEST_F(ColorPaletteTest, StartsWithTheFirstColourRangeFiveAndTheFourthFontSize) {
  // The defaults are colour block color1 (red 230, green 0, blue 19), pen width 1, range 10 with
  // range value 5, and combo index 3, which is font size 16.
  EXPECT_EQ(palette->GetColor(), ui::MakeColorRef(230, 0, 19));
  EXPECT_TRUE(Find<ui::CColorBlock>(L"color1")->IsSelected());
  EXPECT_EQ(palette->GetPenWidth(), 1);
  EXPECT_EQ(palette->GetRange(), 10);
  EXPECT_EQ(palette->GetRangeValue(), 5);
  EXPECT_EQ(Find<ui::Combo>(L"font_size_combo")->GetCurSel(), 3);
  EXPECT_EQ(palette->GetFontSize(), 16);
}

TEST_F(ColorPaletteTest, BlocksChooseColourPenAndRange) {
  ui::TestDriver driver(window);
  window->PaintNow();
  ASSERT_TRUE(driver.Click(L"brush2"));
  EXPECT_EQ(palette->GetPenWidth(), 3);
  EXPECT_EQ(palette->GetRange(), 20);
  ASSERT_TRUE(driver.Click(L"color6"));
  // color6 holds 0x2F80ED, and its text form adds a full alpha byte.
  EXPECT_EQ(palette->GetColor(), ui::MakeColorRef(0x2F, 0x80, 0xED));
  EXPECT_EQ(palette->GetColorText(), L"#FF2F80ED");
  EXPECT_FALSE(Find<ui::CColorBlock>(L"color1")->IsSelected());
}

TEST_F(ColorPaletteTest, SelectEventsFromOtherNamesChangeNothing) {
  struct Case {
    const wchar_t* name;
    bool colour_block;
  } cases[] = {{L"tint1", true}, {L"pen2", false}, {L"xcolor3", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name);
    std::unique_ptr<ui::Control> block;
    if (c.colour_block) {
      auto* b = new ui::CColorBlock;
      b->ApplyAttribute(L"color", L"#FF00FF00");
      block.reset(b);
    } else {
      auto* b = new ui::CBrushBlock;
      b->brush_width = 7;
      b->brush_width2 = 40;
      block.reset(b);
    }
    block->SetName(c.name);
    ui::EventArgs args;
    args.pSender = block.get();
    // Each sender goes to both handlers, so a colour block reaching the brush handler, and the
    // reverse, are covered too.
    palette->OnColorSelect(&args);
    palette->OnBrushSelect(&args);
    EXPECT_EQ(palette->GetColor(), ui::MakeColorRef(230, 0, 19));
    EXPECT_EQ(palette->GetPenWidth(), 1);
    EXPECT_EQ(palette->GetRange(), 10);
  }
}

TEST_F(ColorPaletteTest, UnknownColourNamePaintsBlack) {
  ui::CColorBlock block;
  block.ApplyAttribute(L"color", L"no_such_colour");
  // An unreadable colour gives 0, which is black, while the text keeps the string as given.
  EXPECT_EQ(block.GetColor(), 0u);
  EXPECT_EQ(block.GetColorText(), L"no_such_colour");
}

TEST_F(ColorPaletteTest, PartsShowByTool) {
  struct Case {
    const char* name;
    bool brush, font, range, colour;
  } cases[] = {{"text", false, true, false, true}, {"mosaic", true, false, true, false}, {"shapes", true, false, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    palette->ShowParts(c.brush, c.font, c.range, c.colour);
    EXPECT_EQ(window->FindControl(L"brush_width_box")->IsVisible(), c.brush);
    EXPECT_EQ(window->FindControl(L"font_size_box")->IsVisible(), c.font);
    EXPECT_EQ(window->FindControl(L"range_box")->IsVisible(), c.range);
    EXPECT_EQ(window->FindControl(L"color_block")->IsVisible(), c.colour);
  }
}

// A palette whose skin lacks the range and has a short size list.
TEST(ColorPaletteBareTest, WithoutRangeOrLongSizeListDefaultsHold) {
  capture_test::StartKit();
  capture_test::HolderWindow window(400, 60);
  // The palette is assembled by hand rather than with Build. It has only a font size combo holding
  // 8, 9 and big, and no range box.
  auto* palette = new ui::CColorPalette;
  window.root->Add(palette);
  auto* root = new ui::HBox;
  auto* combo = new ui::Combo;
  combo->SetName(L"font_size_combo");
  for (const wchar_t* size : {L"8", L"9", L"big"}) {
    auto* item = new ui::Control;
    item->SetName(size);
    combo->Add(item);
  }
  combo->SelectItem(1, false);
  root->Add(combo);
  palette->Add(root);
  palette->InitControl();
  // Without a range control, the range value is 1.
  EXPECT_EQ(palette->GetRangeValue(), 1);
  EXPECT_EQ(combo->GetCurSel(), 1);
  combo->SelectItem(2, false);
  // Selecting the third item, the one named big, gives font size 3.
  EXPECT_EQ(palette->GetFontSize(), 3);
  // The window lives on the stack, so it is destroyed and pumped but never deleted.
  window.Destroy();
  ui::TestDriver::Pump();
}

}  // namespace
