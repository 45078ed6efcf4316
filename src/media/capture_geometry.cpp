/*
 * Pure calculations on capture selections whose edges are inclusive. HitTest maps a press to a
 * drag code, ApplyDrag moves the edges that code names, and ClampRect puts the sides back in order
 * and inside the client area. LayoutSelection derives the dark panels, one-pixel edge lines and
 * eight handles from a selection, and GetToolbarRect places the toolbar below, above or inside it.
 */
#include "media/capture_geometry.h"

#include <algorithm>
#include <cstdlib>

#include "framework/ui/win_defs.h"

namespace ui {

namespace {

// Within kHitTolerance inclusive: 3 pixels either side counts as on the edge.
bool Near(int a, int b) { return std::abs(a - b) <= kHitTolerance; }

}  // namespace

int HitTest(const UiRect& s, const UiRect& tool_row, CPoint p) {
  // A press on the visible tool row grabs no part of the selection.
  if (!tool_row.IsEmpty() && tool_row.IsPointIn(p)) return kDragNone;
  const bool in_x = s.left <= p.x && p.x <= s.right;
  const bool in_y = s.top <= p.y && p.y <= s.bottom;
  // Corners are tested first and need no in_x or in_y, so a point up to 3 pixels outside a corner
  // still grabs it.
  if (Near(p.x, s.left) && Near(p.y, s.top)) return kDragTopLeft;
  if (Near(p.x, s.right) && Near(p.y, s.top)) return kDragTopRight;
  if (Near(p.x, s.left) && Near(p.y, s.bottom)) return kDragBottomLeft;
  if (Near(p.x, s.right) && Near(p.y, s.bottom)) return kDragBottomRight;
  // An edge wins over the interior, so the 3-pixel band just inside each side resizes rather than
  // moves.
  if (Near(p.x, s.left) && in_y) return kDragLeft;
  if (in_x && Near(p.y, s.top)) return kDragTop;
  if (Near(p.x, s.right) && in_y) return kDragRight;
  if (in_x && Near(p.y, s.bottom)) return kDragBottom;
  // Anything farther outside than the tolerance grabs nothing, which ApplyDrag treats as starting
  // a new selection.
  if (in_x && in_y) return kDragInside;
  return kDragNone;
}

UiRect ClampRect(const UiRect& rect, const UiRect& client) {
  // Ordering first turns a drag past the opposite side into a flipped selection instead of an
  // inverted one.
  UiRect r(std::min(rect.left, rect.right), std::min(rect.top, rect.bottom), std::max(rect.left, rect.right),
           std::max(rect.top, rect.bottom));
  // The max keeps the upper bound at or above the lower one, as std::clamp requires, even for an
  // empty client; a 0 to 1920 client gives max_x 1919.
  const int max_x = std::max(client.left, client.right - 1), max_y = std::max(client.top, client.bottom - 1);
  r.left = std::clamp(r.left, client.left, max_x);
  r.right = std::clamp(r.right, client.left, max_x);
  r.top = std::clamp(r.top, client.top, max_y);
  r.bottom = std::clamp(r.bottom, client.top, max_y);
  return r;
}

UiRect ApplyDrag(const UiRect& sel, int code, CPoint last, CPoint p) {
  UiRect r = sel;
  switch (code) {
    // A new selection starts as the single point pressed.
    case kDragNone: r = UiRect(p.x, p.y, p.x, p.y); break;
    // Moving shifts by the step since the last point and keeps the size.
    case kDragInside: r.Offset(p.x - last.x, p.y - last.y); break;
    case kDragLeft: r.left = p.x; break;
    case kDragRight: r.right = p.x; break;
    case kDragTop: r.top = p.y; break;
    case kDragBottom: r.bottom = p.y; break;
    case kDragTopRight: r.right = p.x; r.top = p.y; break;
    case kDragTopLeft: r.left = p.x; r.top = p.y; break;
    case kDragBottomRight: r.right = p.x; r.bottom = p.y; break;
    case kDragBottomLeft: r.left = p.x; r.bottom = p.y; break;
    // Unknown codes leave the selection unchanged.
    default: break;
  }
  return r;
}

int CursorOfDragCode(int code) {
  switch (code) {
    case kDragInside: return IDC_SIZEALL;
    case kDragLeft: case kDragRight: return IDC_SIZEWE;
    case kDragTop: case kDragBottom: return IDC_SIZENS;
    case kDragTopRight: case kDragBottomLeft: return IDC_SIZENESW;
    case kDragTopLeft: case kDragBottomRight: return IDC_SIZENWSE;
    default: return IDC_ARROW;
  }
}

SelectionLayout LayoutSelection(const UiRect& s, const UiRect& c) {
  SelectionLayout out;
  const int w = s.right - s.left, h = s.bottom - s.top;
  // A selection is shown when either side has length; a single point shows no lines or handles.
  const bool non_empty = w > 0 || h > 0;
  out.left_panel = s.left - c.left;
  out.top_panel = s.top - c.top;
  // The inclusive right edge is not covered: a selection right of 109 in a client right of 200
  // gives a 90-pixel panel, columns 110 to 199.
  out.right_panel = c.right - s.right - (non_empty ? 1 : 0);
  out.bottom_panel = c.bottom - s.bottom - (non_empty ? 1 : 0);
  out.lines_visible = non_empty;
  // Each line is one pixel thick and sits on the inclusive edge pixel itself.
  out.lines[0] = UiRect(s.left, s.top, s.left + 1, s.bottom);
  out.lines[1] = UiRect(s.right, s.top, s.right + 1, s.bottom);
  out.lines[2] = UiRect(s.left, s.top, s.right, s.top + 1);
  out.lines[3] = UiRect(s.left, s.bottom, s.right, s.bottom + 1);
  const int half = kHandleSize / 2;
  // A handle is centred on its point: with half 4, a handle at x covers x - 4 to x + 3.
  auto at = [&](int x, int y) { return UiRect(x - half, y - half, x - half + kHandleSize, y - half + kHandleSize); };
  out.handles[0] = at(s.left, s.top);
  out.handles[1] = at(s.right, s.top);
  out.handles[2] = at(s.left, s.bottom);
  out.handles[3] = at(s.right, s.bottom);
  out.handles[4] = at(s.left, s.top + h / 2);
  out.handles[5] = at(s.right, s.top + h / 2);
  out.handles[6] = at(s.left + w / 2, s.top);
  out.handles[7] = at(s.left + w / 2, s.bottom);
  for (int i = 0; i < 4; ++i) out.handle_visible[i] = non_empty;
  // Side handles show only when that side is longer than 18 pixels, so they are not drawn on top
  // of the corners.
  out.handle_visible[4] = out.handle_visible[5] = non_empty && h > 18;
  out.handle_visible[6] = out.handle_visible[7] = non_empty && w > 18;
  return out;
}

ToolbarPlace GetToolbarRect(const UiRect& s, int row_width, int height, int screen_height, int m) {
  ToolbarPlace place;
  // The toolbar is never narrower than its row of tools, and widens to the selection when that is
  // wider.
  const int width = std::max(s.right - s.left, row_width);
  // Right-aligned with the selection; near the screen's left edge it
  // starts at 0 and keeps its width, so no button is cut off.
  const int left = std::max(0, s.right - width);
  const int right = left + width;
  int top;
  // Below needs room for three margins and the height, and the toolbar sits two margins below;
  // failing that it goes above if it fits, otherwise inside the selection's bottom.
  if (s.bottom + 3 * m + height <= screen_height) top = s.bottom + 2 * m;
  else if (s.top - 2 * m - height >= 0) top = s.top - 2 * m - height;
  else top = s.bottom - 2 * m - height;
  place.rect = UiRect(left, top, right, top + height);
  place.visible = true;
  return place;
}

// True only when the toolbar lies strictly between the selection's top and bottom, as in the
// inside placement.
bool ToolbarCoversSelection(const UiRect& t, const UiRect& s) { return t.top > s.top && t.bottom < s.bottom; }

}  // namespace ui
