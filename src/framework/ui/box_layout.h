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
};

struct ProposedLayout {
  // One per child, in order; hidden children get an empty rectangle.
  std::vector<UiRect> rects;
  // The space the children take (the scroll range of scrolling boxes).
  CSize content;
  bool operator==(const ProposedLayout& o) const { return rects == o.rects && content == o.content; }
};

ProposedLayout CalculateLayout(const LayoutParams& params, const std::vector<Control*>& children,
                               const UiRect& rect);
// The size a box of automatic width or height needs for its children.
CSize EstimateLayoutSize(const LayoutParams& params, const std::vector<Control*>& children, CSize available);

}  // namespace ui
