#pragma once
// Where a box puts its children, as a pure calculation: sizes are asked
// from the children (EstimateSize) and rectangles are returned, never
// applied here. The box applies them.

#include <vector>

#include "framework/ui/ui_types.h"

namespace ui {

class Control;

enum class LayoutKind { kOverlay, kVertical, kHorizontal, kTile };

struct LayoutParams {
  LayoutKind kind = LayoutKind::kOverlay;
  UiRect padding;
  int child_margin = 0;  // gap between neighbours
  CSize tile_item;       // tile: item size (0 = from the child)
  int tile_columns = 0;  // tile: 0 = as many as fit
  // Horizontal: children that do not fit start a new line below, and a
  // stretcher takes what is left of its own line.
  bool wrap = false;
};

// Where a vertical or horizontal flow stopped, so children appended after
// it can be placed without asking the others again.
struct FlowEnd {
  int used = 0;           // along the main axis, from the content's start
  int cross = 0;          // the widest child across, margins included
  bool any = false;       // a child in the flow already (the next one gets the gap)
  bool settled = false;   // no stretching or floating child: the others never move
};

struct ProposedLayout {
  // One per child, in order; hidden children get an empty rectangle.
  std::vector<UiRect> rects;
  // The space the children take (the scroll range of scrolling boxes).
  CSize content;
  // Vertical and horizontal flows only.
  FlowEnd end;
  bool operator==(const ProposedLayout& o) const { return rects == o.rects && content == o.content; }
};

ProposedLayout CalculateLayout(const LayoutParams& params, const std::vector<Control*>& children,
                               const UiRect& rect);
// Places children [first, end) after a flow that ended at `end` in the
// same rectangle, into rects (one per appended child); false when that
// cannot be done alone (not a flow, or an appended child stretches or
// floats), and the whole layout must be calculated again.
bool AppendToFlow(const LayoutParams& params, const std::vector<Control*>& children, std::size_t first,
                  const UiRect& rect, ProposedLayout* layout);
// The size a box of automatic width or height needs for its children.
CSize EstimateLayoutSize(const LayoutParams& params, const std::vector<Control*>& children, CSize available);

}  // namespace ui
