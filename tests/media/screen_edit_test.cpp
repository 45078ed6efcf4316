// The capture canvas: units from gestures, the undo and redo stacks, the
// text box, pens and cursors from the palette, and what strokes paint.

#include "media/screen_edit.h"

#include <gtest/gtest.h>

#include "framework/ui/cursor_picture.h"
#include "framework/ui/global_manager.h"
#include "framework/ui/test_driver.h"
#include "media/brush_block.h"
#include "media/capture_test_util.h"
#include "media/color_block.h"
#include "media/color_palette.h"
#include "media/screen_text_edit.h"

namespace {

using capture_test::Pixel;

// The canvas's clip rectangle. The brush test expects dragged points to be held to x 20..179 and y
// 20..139, so the right and bottom values are edges a point can reach.
const ui::UiRect kSelection(20, 20, 179, 139);

// Makes the two block kinds the palette's Build asks for by class name. Any other name gets
// nullptr.
ui::Control* PaletteFactory(const std::wstring& class_name) {
  if (class_name == L"ColorBlock") return new ui::CColorBlock;
  if (class_name == L"BrushBlock") return new ui::CBrushBlock;
  return nullptr;
}

// Each test works on one ScreenEdit inside a Box in a fresh 900 x 300 window. The skin folder is
// the theme's res folder, so the cursor pictures under capture_image resolve.
class ScreenEditTest : public ::testing::Test {
 protected:
  void SetUp() override {
    capture_test::StartKit();
    window = new capture_test::HolderWindow(900, 300);
    window->SetSkinFolderPath(ui::GlobalManager::GetThemePath() / "res");
    auto* overlay = new ui::Box;
    window->root->Add(overlay);
    canvas = new ui::ScreenEdit;
    overlay->Add(canvas);
    // The clip is set before the first paint, so the canvas paints with the selection it keeps for
    // the whole test.
    canvas->SetClipRect(kSelection);
    window->PaintNow();
  }
  void TearDown() override {
    window->Destroy();
    ui::TestDriver::Pump();
    delete window;
  }
  // A palette under the canvas, as the capture window makes one.
  ui::CColorPalette* AddPalette() {
    // This palette stands in for the capture window's. After SetPalette, later units take their
    // pen, colour and font from it, and tests without a palette use the canvas's own values.
    auto* palette = new ui::CColorPalette;
    palette->Build(PaletteFactory, true);
    window->root->Add(palette);
    palette->InitControl();
    canvas->SetPalette(palette);
    return palette;
  }
  // One press, a single drag and a release give one unit. SetDrawing(true) comes first, as for a
  // real press. With the text tool the unit is not kept: a text box opens instead.
  void Stroke(int tool, ui::CPoint from, ui::CPoint to) {
    canvas->SetTool(tool);
    canvas->SetDrawing(true);
    canvas->BeginUnit(from);
    canvas->DragTo(to, ui::UiRect());
    canvas->EndUnit(to);
  }
  capture_test::HolderWindow* window = nullptr;
  ui::ScreenEdit* canvas = nullptr;
};

// Undo and Redo return false when their stack is empty. A fresh stroke goes on the undo stack and
// leaves the redo stack empty.
TEST_F(ScreenEditTest, UndoAndRedoOnEmptyStacksChangeNothing) {
  EXPECT_FALSE(canvas->Undo());
  EXPECT_FALSE(canvas->Redo());
  Stroke(ui::kToolRectangle, {30, 30}, {60, 60});
  EXPECT_FALSE(canvas->Redo());
  EXPECT_EQ(canvas->GetUndoStack().size(), 1u);
  EXPECT_TRUE(canvas->GetRedoStack().empty());
}

// Trace: A and B are pushed, and Undo moves B to the redo stack. C is pushed and the redo stack
// empties, which leaves A and C in the order they were drawn.
TEST_F(ScreenEditTest, ANewUnitAfterUndoEmptiesTheRedoStack) {
  Stroke(ui::kToolRectangle, {30, 30}, {60, 60});  // A
  Stroke(ui::kToolEllipse, {70, 30}, {90, 60});    // B
  ASSERT_TRUE(canvas->Undo());
  ASSERT_EQ(canvas->GetRedoStack().size(), 1u);
  EXPECT_NE(dynamic_cast<ui::DrawUnitEllipse*>(canvas->GetRedoStack()[0].get()), nullptr);
  Stroke(ui::kToolLine, {30, 80}, {90, 90});       // C
  EXPECT_TRUE(canvas->GetRedoStack().empty());
  ASSERT_EQ(canvas->GetUndoStack().size(), 2u);
  EXPECT_NE(dynamic_cast<ui::DrawUnitRectangle*>(canvas->GetUndoStack()[0].get()), nullptr);
  EXPECT_NE(dynamic_cast<ui::DrawUnitLine*>(canvas->GetUndoStack()[1].get()), nullptr);
  // A press and release at one point is a unit too.
  Stroke(ui::kToolRectangle, {40, 40}, {40, 40});
  EXPECT_EQ(canvas->GetUndoStack().size(), 3u);
}

// The box opens only when both sides are over 5 pixels: 6 x 6 opens, while 5 x 20 and 20 x 5 do
// not. A drag up and to the left still opens, with width |50 - 80| = 30. The text tool never
// leaves a current unit or the drawing flag set.
TEST_F(ScreenEditTest, TextBoxOpensOnlyAboveFivePixelsEachWay) {
  struct Case {
    const char* name;
    ui::CPoint from, to;
    bool opens;
  } cases[] = {{"6 x 6", {40, 40}, {46, 46}, true},
               {"5 x 20", {40, 40}, {45, 60}, false},
               {"20 x 5", {40, 40}, {60, 45}, false},
               {"dragged up and left", {80, 80}, {50, 50}, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Stroke(ui::kToolText, c.from, c.to);
    EXPECT_EQ(canvas->GetTextBox() != nullptr, c.opens);
    EXPECT_EQ(canvas->GetCurrentUnit(), nullptr);
    EXPECT_FALSE(canvas->IsDrawing());
    if (c.opens) {
      EXPECT_TRUE(canvas->GetTextBox()->IsFocused());
      EXPECT_EQ(canvas->GetTextBox()->GetPos().GetWidth(), std::abs(c.to.x - c.from.x));
    }
    // Committing an empty box closes it and pushes nothing, so the undo stack stays empty for
    // every case.
    canvas->CommitText();  // empty: no unit
    EXPECT_EQ(canvas->GetTextBox(), nullptr);
    EXPECT_TRUE(canvas->GetUndoStack().empty());
  }
}

// Losing the focus commits the typed text as a final unit. The font size 16 and the red 230,0,19
// come from the palette's starting choice, and left and right are the drag's x ends.
TEST_F(ScreenEditTest, TypedTextBecomesAFinalUnitWhenTheBoxLosesTheFocus) {
  AddPalette();
  Stroke(ui::kToolText, {40, 40}, {160, 100});
  ASSERT_NE(canvas->GetTextBox(), nullptr);
  ui::TestDriver driver(window);
  driver.Type(L"hello");
  window->KillFocus();
  EXPECT_EQ(canvas->GetTextBox(), nullptr);
  ASSERT_EQ(canvas->GetUndoStack().size(), 1u);
  auto* text = dynamic_cast<ui::DrawUnitText*>(canvas->GetUndoStack()[0].get());
  ASSERT_NE(text, nullptr);
  EXPECT_TRUE(text->final);
  EXPECT_EQ(text->text, L"hello");
  EXPECT_EQ(text->fontSize, 16);
  EXPECT_EQ(text->color, ui::MakeColorRef(230, 0, 19));
  EXPECT_EQ(text->left, 40);
  EXPECT_EQ(text->right, 160);
}

// Each point outside the clip is moved onto its edge. (300,50) becomes (179,50), (300,5) becomes
// (179,20), and the release at (10,5) becomes (20,20).
TEST_F(ScreenEditTest, BrushDraggedOutsideKeepsItsPointsOnTheEdge) {
  canvas->SetTool(ui::kToolBrush);
  canvas->SetDrawing(true);
  canvas->BeginUnit({50, 50});
  canvas->DragTo({300, 50}, ui::UiRect());
  canvas->DragTo({300, 5}, ui::UiRect());
  canvas->EndUnit({10, 5});
  auto* brush = dynamic_cast<ui::DrawUnitBrush*>(canvas->GetUndoStack().at(0).get());
  ASSERT_NE(brush, nullptr);
  const std::vector<ui::CPoint> expected = {{50, 50}, {179, 50}, {179, 20}, {20, 20}};
  EXPECT_EQ(brush->GetPoints(), expected);
}

// For mosaic, the pen follows the block's brush_width2, but never below 10: a range of 5 gives a
// pen of 10. The cell size stays 5. The cursor picture is big, mid or small by the range.
TEST_F(ScreenEditTest, MosaicPenAndCursorFollowThePaletteRange) {
  ui::CColorPalette* palette = AddPalette();
  struct Case {
    const char* name;
    int range;
    int pen;
    const wchar_t* cursor;
  } cases[] = {{"range 30", 30, 30, L"blur_cur_big.png"},
               {"range 20", 20, 20, L"blur_cur_mid.png"},
               {"range 10", 10, 10, L"blur_cur_small.png"},
               {"range 5", 5, 10, L"blur_cur_small.png"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui::CBrushBlock block;
    block.SetName(L"brush9");
    block.brush_width = 2;
    block.brush_width2 = c.range;
    ui::EventArgs args;
    args.pSender = &block;
    palette->OnBrushSelect(&args);
    Stroke(ui::kToolMosaic, {40, 40}, {80, 60});
    const ui::DrawUnit* unit = canvas->GetUndoStack().back().get();
    EXPECT_EQ(unit->penWidth, c.pen);
    EXPECT_EQ(unit->cellSize, 5);
    EXPECT_EQ(unit->mode, 1);
    canvas->SetToolCursor({60, 60});
    const std::filesystem::path want = ui::GlobalManager::GetThemePath() / "res" / "capture_image" / c.cursor;
    EXPECT_EQ(ui::CursorPicturePath(canvas->GetCursor()), want);
  }
  // Shapes take the pen width, not the range.
  Stroke(ui::kToolRectangle, {40, 40}, {80, 60});
  EXPECT_EQ(canvas->GetUndoStack().back()->penWidth, 2);
  // (5,5) lies outside the selection, where the arrow comes back whatever the tool.
  canvas->SetToolCursor({5, 5});
  EXPECT_EQ(canvas->GetCursor(), IDC_ARROW);
}

// When neither the skin folder nor the theme has the cursor picture, the tool falls back to
// IDC_CROSS.
TEST_F(ScreenEditTest, CursorPictureThatCannotBeReadFallsBackToTheCross) {
  window->SetSkinFolderPath("/nonexistent");
  const std::filesystem::path theme = ui::GlobalManager::GetThemePath();
  // The theme's pictures are found too: take a skin folder without them
  // and a resource root without them.
  ui::GlobalManager::Startup("/nonexistent", L"themes/default", L"lang/zh_CN/gdstrings.ini");
  canvas->SetTool(ui::kToolBlur);
  canvas->SetToolCursor({60, 60});
  EXPECT_EQ(canvas->GetCursor(), IDC_CROSS);
  // Starts the kit again at the first resource root, two folders above the theme path, so later
  // tests find the theme.
  ui::GlobalManager::Startup(theme.parent_path().parent_path(), L"themes/default", L"lang/zh_CN/gdstrings.ini");
}

// The agent covers a part of the screenshot to hide it: the saved pixels
// must not be the screen's.
TEST_F(ScreenEditTest, MosaicAndBlurStrokesHideWhatTheyCover) {
  // Both pattern surfaces start the same, and only painted gets the units. In the seven rows
  // around the stroke, fewer than a tenth of the pixels may still match the screen.
  AddPalette();
  for (int tool : {ui::kToolMosaic, ui::kToolBlur}) {
    SCOPED_TRACE(tool);
    canvas->ClearAll();
    Stroke(tool, {40, 60}, {160, 60});
    cairo_surface_t* screen = capture_test::MakePattern(200, 160);
    cairo_surface_t* painted = capture_test::MakePattern(200, 160);
    cairo_t* dc = cairo_create(painted);
    canvas->PaintUnits(dc);
    cairo_destroy(dc);
    int same = 0, total = 0;
    for (int y = 57; y <= 63; ++y) {
      for (int x = 45; x <= 155; ++x) {
        ++total;
        if (Pixel(painted, x, y) == Pixel(screen, x, y)) ++same;
      }
    }
    EXPECT_LT(same, total / 10);
    // Outside the stroke the screen stays.
    EXPECT_EQ(Pixel(painted, 100, 100), Pixel(screen, 100, 100));
    cairo_surface_destroy(screen);
    cairo_surface_destroy(painted);
  }
}

// With brush_width2 20, the mosaic pen covers y 50..70. The 5-pixel cells from 55 to 69 lie wholly
// inside, and each 5 x 5 block must be one colour.
TEST_F(ScreenEditTest, MosaicCellsOfTheStrokeAreUniform) {
  ui::CColorPalette* palette = AddPalette();
  ui::CBrushBlock wide;
  wide.SetName(L"brush2");
  wide.brush_width2 = 20;
  ui::EventArgs args;
  args.pSender = &wide;
  palette->OnBrushSelect(&args);
  Stroke(ui::kToolMosaic, {40, 60}, {160, 60});
  cairo_surface_t* painted = capture_test::MakePattern(200, 160);
  cairo_t* dc = cairo_create(painted);
  canvas->PaintUnits(dc);
  cairo_destroy(dc);
  // The pen is 20 wide around y = 60: the cells from 55 to 69 lie inside.
  for (int y0 = 55; y0 + 5 <= 70; y0 += 5) {
    for (int x0 = 50; x0 + 5 <= 150; x0 += 5) {
      const std::uint32_t first = Pixel(painted, x0, y0);
      for (int y = y0; y < y0 + 5; ++y)
        for (int x = x0; x < x0 + 5; ++x) ASSERT_EQ(Pixel(painted, x, y), first) << x << "," << y;
    }
  }
  cairo_surface_destroy(painted);
}

// A paint after a finished unit fills the cache. A shape in progress is drawn without dropping the
// cache, while ending the unit or undoing it drops the cache until the next paint.
TEST_F(ScreenEditTest, FinishedUnitsAreServedFromTheCache) {
  Stroke(ui::kToolRectangle, {30, 30}, {60, 60});
  window->Invalidate(window->GetClientRect());
  window->PaintNow();
  EXPECT_TRUE(canvas->HasCache());
  // A shape in progress leaves the cache alone; the end of it drops it.
  canvas->SetTool(ui::kToolLine);
  canvas->SetDrawing(true);
  canvas->BeginUnit({70, 70});
  canvas->DragTo({90, 90}, ui::UiRect());
  window->PaintNow();
  EXPECT_TRUE(canvas->HasCache());
  canvas->EndUnit({90, 90});
  EXPECT_FALSE(canvas->HasCache());
  window->PaintNow();
  EXPECT_TRUE(canvas->HasCache());
  canvas->Undo();
  EXPECT_FALSE(canvas->HasCache());
}

// The setup leaves an open text box and a rectangle moved by Undo. ClearAll empties both stacks,
// closes the box and puts the tool back to kToolNone.
TEST_F(ScreenEditTest, ClearAllDropsEverything) {
  Stroke(ui::kToolRectangle, {30, 30}, {60, 60});
  Stroke(ui::kToolText, {40, 40}, {100, 100});
  ASSERT_NE(canvas->GetTextBox(), nullptr);
  canvas->Undo();
  canvas->ClearAll();
  EXPECT_TRUE(canvas->GetUndoStack().empty());
  EXPECT_TRUE(canvas->GetRedoStack().empty());
  EXPECT_EQ(canvas->GetTextBox(), nullptr);
  EXPECT_EQ(canvas->GetTool(), ui::kToolNone);
}

}  // namespace
