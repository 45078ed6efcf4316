// The capture selection's geometry: hit tests, drags, clamping, the
// panels, lines and handles, and the toolbar's place.

#include "media/capture_geometry.h"

#include <gtest/gtest.h>

#include <ostream>

#include "framework/ui/win_defs.h"

namespace ui {
// Readable rectangles in failures.
inline void PrintTo(const UiRect& r, std::ostream* os) { *os << r.ToString(); }
}  // namespace ui

namespace {

// kSel spans x 100..300 and y 100..200 inside a 1600 by 1000 client. The hit, drag and layout
// cases below measure from these edges.
const ui::UiRect kClient(0, 0, 1600, 1000);
const ui::UiRect kSel(100, 100, 300, 200);

TEST(CaptureGeometryTest, HitTestGrabsCornersEdgesAndInside) {
  const ui::UiRect row(200, 210, 400, 250);
  // The corner cases show a 3 px grab margin outside the selection: (97,97) grabs the top-left
  // corner, (96,96) grabs nothing. A non-empty tool row overlapping the selection's bottom takes
  // the points over it, so no edge or corner is grabbed there. An empty rectangle stands for a
  // hidden tool row.
  struct Case {
    const char* name;
    ui::CPoint pt;
    ui::UiRect tool_row;
    int code;
  } cases[] = {
      {"3 px outside the top-left corner", {97, 97}, {}, ui::kDragTopLeft},
      {"4 px outside the top-left corner", {96, 96}, {}, ui::kDragNone},
      {"3 px outside the top-right corner", {303, 97}, {}, ui::kDragTopRight},
      {"bottom-left corner", {100, 200}, {}, ui::kDragBottomLeft},
      {"3 px outside the bottom-right corner", {303, 203}, {}, ui::kDragBottomRight},
      {"left edge", {98, 150}, {}, ui::kDragLeft},
      {"top edge", {150, 103}, {}, ui::kDragTop},
      {"right edge", {302, 150}, {}, ui::kDragRight},
      {"bottom edge", {150, 197}, {}, ui::kDragBottom},
      {"inside", {150, 150}, {}, ui::kDragInside},
      {"outside", {50, 50}, {}, ui::kDragNone},
      {"on the tool row over the bottom edge", {250, 210}, ui::UiRect(200, 198, 400, 240), ui::kDragNone},
      {"on the tool row over a corner", {300, 200}, ui::UiRect(200, 198, 400, 240), ui::kDragNone},
      {"beside a hidden tool row", {250, 200}, {}, ui::kDragBottom},
      {"below the tool row", {250, 205}, row, ui::kDragNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ui::HitTest(kSel, c.tool_row, c.pt), c.code);
  }
}

TEST(CaptureGeometryTest, DragsInEveryDirectionGiveOneOrderedSelection) {
  const ui::CPoint a(100, 100), b(300, 200);
  struct Case {
    const char* name;
    ui::CPoint from, to;
  } cases[] = {{"down right", a, b}, {"up left", b, a}, {"down left", {300, 100}, {100, 200}},
               {"up right", {100, 200}, {300, 100}}};
  // Each direction starts at a different corner of kSel and ends at the opposite one. The ordered
  // result must therefore come from ApplyDrag and ClampRect, not from the order of the input
  // points.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A press makes the selection the point and grabs its top-left corner.
    ui::UiRect sel = ui::ApplyDrag(ui::UiRect(), ui::kDragNone, c.from, c.from);
    int code = ui::HitTest(ui::ClampRect(sel, kClient), {}, c.from);
    EXPECT_EQ(code, ui::kDragTopLeft);
    sel = ui::ApplyDrag(sel, code, c.from, c.to);
    EXPECT_EQ(ui::ClampRect(sel, kClient), kSel);
  }
}

TEST(CaptureGeometryTest, HandlesEdgesAndInsideMoveTheSelection) {
  struct Case {
    const char* name;
    int code;
    ui::CPoint last, pt;
    ui::UiRect expected;
  } cases[] = {
      {"inside moves all sides", ui::kDragInside, {150, 150}, {160, 140}, {110, 90, 310, 190}},
      {"left edge", ui::kDragLeft, {100, 150}, {80, 170}, {80, 100, 300, 200}},
      {"right edge", ui::kDragRight, {300, 150}, {320, 170}, {100, 100, 320, 200}},
      {"top edge", ui::kDragTop, {150, 100}, {170, 90}, {100, 90, 300, 200}},
      {"bottom edge", ui::kDragBottom, {150, 200}, {170, 250}, {100, 100, 300, 250}},
      {"top-right", ui::kDragTopRight, {300, 100}, {350, 50}, {100, 50, 350, 200}},
      {"top-left", ui::kDragTopLeft, {100, 100}, {50, 60}, {50, 60, 300, 200}},
      {"bottom-right", ui::kDragBottomRight, {300, 200}, {400, 300}, {100, 100, 400, 300}},
      {"bottom-left", ui::kDragBottomLeft, {100, 200}, {90, 210}, {90, 100, 300, 210}},
      {"none makes a point", ui::kDragNone, {0, 0}, {7, 9}, {7, 9, 7, 9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ui::ApplyDrag(kSel, c.code, c.last, c.pt), c.expected);
  }
}

TEST(CaptureGeometryTest, ClampKeepsTheSelectionInsideTheClient) {
  // A reversed rectangle is put in order and its negative corner pulled to 0. One beyond the
  // client is cut to 1599 by 999, one less than the client's right and bottom.
  EXPECT_EQ(ui::ClampRect(ui::UiRect(300, 200, -20, -5), kClient), ui::UiRect(0, 0, 300, 200));
  EXPECT_EQ(ui::ClampRect(ui::UiRect(1500, 900, 1700, 1100), kClient), ui::UiRect(1500, 900, 1599, 999));
}

TEST(CaptureGeometryTest, PanelsLinesAndHandles) {
  ui::SelectionLayout l = ui::LayoutSelection(kSel, kClient);
  EXPECT_EQ(l.left_panel, 100);
  EXPECT_EQ(l.top_panel, 100);
  // Right and bottom panels are 1600-300-1 = 1299 and 1000-200-1 = 799. The one-pixel lines at x
  // 300..301 and y 200..201 are left out of them.
  EXPECT_EQ(l.right_panel, 1600 - 300 - 1);
  EXPECT_EQ(l.bottom_panel, 1000 - 200 - 1);
  EXPECT_TRUE(l.lines_visible);
  EXPECT_EQ(l.lines[1], ui::UiRect(300, 100, 301, 200));
  EXPECT_EQ(l.lines[3], ui::UiRect(100, 200, 300, 201));
  // Handles are 8 by 8 squares centred on selection points: handles[0] on corner (100,100),
  // handles[5] on the right edge's middle (300,150), handles[7] on the bottom edge's middle
  // (200,200).
  EXPECT_EQ(l.handles[0], ui::UiRect(96, 96, 104, 104));
  EXPECT_EQ(l.handles[5], ui::UiRect(296, 146, 304, 154));
  EXPECT_EQ(l.handles[7], ui::UiRect(196, 196, 204, 204));
}

TEST(CaptureGeometryTest, SideHandlesShowAboveEighteenPixels) {
  struct Case {
    const char* name;
    ui::UiRect sel;
    bool side_left_right, side_top_bottom;
  } cases[] = {{"18 high", {100, 100, 300, 118}, false, true},
               {"19 high", {100, 100, 300, 119}, true, true},
               {"18 wide", {100, 100, 118, 300}, true, false},
               {"19 wide", {100, 100, 119, 300}, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui::SelectionLayout l = ui::LayoutSelection(c.sel, kClient);
    // Indices 0..3 are the corners and always show. Handles 4 and 5 hide when the height is 18 or
    // less; 6 and 7 hide when the width is 18 or less.
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(l.handle_visible[i]);
    EXPECT_EQ(l.handle_visible[4], c.side_left_right);
    EXPECT_EQ(l.handle_visible[5], c.side_left_right);
    EXPECT_EQ(l.handle_visible[6], c.side_top_bottom);
    EXPECT_EQ(l.handle_visible[7], c.side_top_bottom);
  }
}

TEST(CaptureGeometryTest, EmptySelectionShowsNoLineOrHandleAndKeepsFullPanels) {
  // A zero rectangle hides every line and handle. The panels then cover the whole client, with no
  // one-pixel subtraction.
  ui::SelectionLayout l = ui::LayoutSelection(ui::UiRect(0, 0, 0, 0), kClient);
  EXPECT_FALSE(l.lines_visible);
  for (bool shown : l.handle_visible) EXPECT_FALSE(shown);
  EXPECT_EQ(l.left_panel, 0);
  EXPECT_EQ(l.right_panel, 1600);
  EXPECT_EQ(l.bottom_panel, 1000);
}

TEST(CaptureGeometryTest, ToolbarGoesBelowAboveOrInside) {
  // Worked with height 40 and margin 4. Below places the top at bottom + 8, so 300 gives 308..348,
  // and it fits while bottom + 48 stays at most 1000 - 4. A bottom of 948 gives 996 and fits; 949
  // goes above, at 100 - 48 = 52. When neither fits, it goes inside, ending 8 above the
  // selection's bottom (942..982).
  const int h = 40, m = 4, row = 420;
  struct Case {
    const char* name;
    ui::UiRect sel;
    int screen_height;
    ui::UiRect expected;
  } cases[] = {
      {"below", {500, 100, 1000, 300}, 1000, {500, 308, 1000, 348}},
      {"below, just room", {500, 100, 1000, 948}, 1000, {500, 956, 1000, 996}},
      {"above, one pixel short below", {500, 100, 1000, 949}, 1000, {500, 52, 1000, 92}},
      {"inside, no room either way", {500, 40, 1000, 990}, 1000, {500, 942, 1000, 982}},
      {"narrow selection near the left edge", {10, 100, 200, 300}, 1000, {0, 308, 420, 348}},
      {"wide selection", {0, 100, 1000, 300}, 1000, {0, 308, 1000, 348}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui::ToolbarPlace place = ui::GetToolbarRect(c.sel, row, h, c.screen_height, m);
    EXPECT_EQ(place.rect, c.expected);
  }
  // Only the inside placement, whose rectangle lies within the selection, counts as covering it.
  EXPECT_TRUE(ui::ToolbarCoversSelection(ui::UiRect(500, 942, 1000, 982), ui::UiRect(500, 40, 1000, 990)));
  EXPECT_FALSE(ui::ToolbarCoversSelection(ui::UiRect(500, 308, 1000, 348), ui::UiRect(500, 100, 1000, 300)));
}

TEST(CaptureGeometryTest, CursorOfEachCode) {
  struct Case {
    int code, cursor;
  } cases[] = {{ui::kDragNone, IDC_ARROW},          {ui::kDragInside, IDC_SIZEALL},
               {ui::kDragLeft, IDC_SIZEWE},         {ui::kDragRight, IDC_SIZEWE},
               {ui::kDragTop, IDC_SIZENS},          {ui::kDragBottom, IDC_SIZENS},
               {ui::kDragTopRight, IDC_SIZENESW},   {ui::kDragBottomLeft, IDC_SIZENESW},
               {ui::kDragTopLeft, IDC_SIZENWSE},    {ui::kDragBottomRight, IDC_SIZENWSE}};
  // Side edges map to one-axis sizing cursors. Opposite corners share a diagonal cursor. Inside
  // gets the move cursor, and none keeps the arrow.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(ui::CursorOfDragCode(c.code), c.cursor);
  }
}

}  // namespace
