#pragma once
// The geometry of the capture selection, as plain calculations: which
// part of the selection a point grabs, how a drag changes it, where the
// darkened panels, edge lines and handles go, and where the toolbar goes.
// Rectangles of the selection have inclusive edges (a selection from 10 to
// 109 is 100 pixels wide); results for controls are left/top/right/bottom
// positions with exclusive right and bottom.

#include "framework/ui/ui_types.h"

namespace ui {

// The part of the selection a press grabs.
enum DragCode {
  kDragNone = 0,
  kDragInside = 0x8,
  kDragLeft = 0x10,
  kDragRight = 0x20,
  kDragTop = 0x40,
  kDragBottom = 0x80,
  kDragTopRight = 0x100,
  kDragTopLeft = 0x200,
  kDragBottomRight = 0x400,
  kDragBottomLeft = 0x800,
};

// The selection's phase, in the low two bits of the selection state.
enum SelectionPhase { kPhaseNone = 0, kPhaseDragging = 1, kPhaseSelected = 3 };

constexpr int kHitTolerance = 3;

// sel: ordered and clamped. tool_row: the visible tool row's rectangle,
// or an empty one when it is hidden.
int HitTest(const UiRect& sel, const UiRect& tool_row, CPoint pt);
// Sides put in order, then each clamped into the client rectangle (whose
// right and bottom are exclusive, so the last pixel is right - 1).
UiRect ClampRect(const UiRect& rect, const UiRect& client);
// The selection after a drag step by a code, from the last point to pt.
UiRect ApplyDrag(const UiRect& sel, int code, CPoint last, CPoint pt);
// The system cursor of a code.
int CursorOfDragCode(int code);

struct SelectionLayout {
  // Fixed width or height of the left, top, right and bottom panels; a
  // panel shows only when its value is above 0.
  int left_panel = 0;
  int top_panel = 0;
  int right_panel = 0;
  int bottom_panel = 0;
  bool lines_visible = false;
  // Left, right, top and bottom edge lines.
  UiRect lines[4];
  // Top-left, top-right, bottom-left, bottom-right, left, right, top, bottom.
  UiRect handles[8];
  bool handle_visible[8] = {};
};
constexpr int kHandleSize = 8;
SelectionLayout LayoutSelection(const UiRect& sel, const UiRect& client);

struct ToolbarPlace {
  UiRect rect;
  bool visible = false;
};
// sel: clamped selection; row_width: the tool row's fixed width; height:
// the toolbar's height; screen_height: the virtual screen's; margin: m.
ToolbarPlace GetToolbarRect(const UiRect& sel, int row_width, int height, int screen_height, int margin);
// Hidden while it would cover the selection (a unit being begun).
bool ToolbarCoversSelection(const UiRect& toolbar, const UiRect& sel);

}  // namespace ui
