#include "framework/ui/box_layout.h"

#include <algorithm>

#include "framework/ui/control.h"

namespace ui {

namespace {

int Clamp(int v, int lo, int hi) {
  if (hi >= 0 && v > hi) v = hi;
  if (lo >= 0 && v < lo) v = lo;
  return v;
}

bool InFlow(const Control* c) { return c->IsVisible() && !c->IsFloat(); }

// A floating child sits at its margin, at the size it asks for.
UiRect FloatRect(Control* c, const UiRect& content) {
  CSize sz = c->EstimateSize(CSize(content.GetWidth(), content.GetHeight()));
  const UiRect& m = c->GetMargin();
  int w = sz.cx < 0 ? content.GetWidth() - m.left - m.right : sz.cx;
  int h = sz.cy < 0 ? content.GetHeight() - m.top - m.bottom : sz.cy;
  return UiRect(content.left + m.left, content.top + m.top, content.left + m.left + w, content.top + m.top + h);
}

ProposedLayout Overlay(const std::vector<Control*>& children, const UiRect& content) {
  ProposedLayout out;
  for (Control* c : children) {
    if (!c->IsVisible()) {
      out.rects.emplace_back();
      continue;
    }
    const UiRect& m = c->GetMargin();
    CSize sz = c->EstimateSize(CSize(content.GetWidth() - m.left - m.right, content.GetHeight() - m.top - m.bottom));
    int w = Clamp(sz.cx < 0 ? content.GetWidth() - m.left - m.right : sz.cx, c->GetMinWidth(), c->GetMaxWidth());
    int h = Clamp(sz.cy < 0 ? content.GetHeight() - m.top - m.bottom : sz.cy, c->GetMinHeight(), c->GetMaxHeight());
    UiRect r(content.left + m.left, content.top + m.top, content.left + m.left + w, content.top + m.top + h);
    out.rects.push_back(r);
    out.content.cx = std::max(out.content.cx, w + m.left + m.right);
    out.content.cy = std::max(out.content.cy, h + m.top + m.bottom);
  }
  return out;
}

// One pass along the main axis. "main" is height for vertical boxes.
ProposedLayout Linear(bool vertical, int gap, const std::vector<Control*>& children, const UiRect& content) {
  ProposedLayout out;
  out.rects.resize(children.size());
  const int cross_avail = vertical ? content.GetWidth() : content.GetHeight();
  const int main_avail = vertical ? content.GetHeight() : content.GetWidth();
  std::vector<CSize> sizes(children.size());
  // Pass 1: what the fixed and automatic children take, and how many
  // children share the rest.
  int fixed_total = 0;
  int stretch_count = 0;
  int flow_count = 0;
  for (std::size_t i = 0; i < children.size(); ++i) {
    Control* c = children[i];
    if (!InFlow(c)) continue;
    ++flow_count;
    const UiRect& m = c->GetMargin();
    int cross_margin = vertical ? m.left + m.right : m.top + m.bottom;
    CSize avail = vertical ? CSize(cross_avail - cross_margin, main_avail) : CSize(main_avail, cross_avail - cross_margin);
    sizes[i] = c->EstimateSize(avail);
    int main_size = vertical ? sizes[i].cy : sizes[i].cx;
    int main_margin = vertical ? m.top + m.bottom : m.left + m.right;
    fixed_total += main_margin;
    if (main_size < 0) {
      ++stretch_count;
    } else {
      main_size = vertical ? Clamp(main_size, c->GetMinHeight(), c->GetMaxHeight())
                           : Clamp(main_size, c->GetMinWidth(), c->GetMaxWidth());
      (vertical ? sizes[i].cy : sizes[i].cx) = main_size;
      fixed_total += main_size;
    }
  }
  if (flow_count > 1) fixed_total += gap * (flow_count - 1);
  // Pass 2: stretching children share what is left equally. A share
  // outside a child's minimum or maximum is replaced by that bound and the
  // others share again what it leaves, so a bounded stretcher never leaves
  // room empty while a free one could take it. When the bounds together took
  // room, the children held at their minimum settle first, else those held
  // at their maximum; each round settles at least one child.
  auto clamp_main = [vertical](Control* c, int v) {
    return vertical ? Clamp(v, c->GetMinHeight(), c->GetMaxHeight()) : Clamp(v, c->GetMinWidth(), c->GetMaxWidth());
  };
  std::vector<std::size_t> open;
  open.reserve(static_cast<std::size_t>(stretch_count));
  for (std::size_t i = 0; i < children.size(); ++i) {
    if (InFlow(children[i]) && (vertical ? sizes[i].cy : sizes[i].cx) < 0) open.push_back(i);
  }
  int remaining = main_avail - fixed_total;
  std::vector<int> want(open.size()), got(open.size());
  while (!open.empty()) {
    int room = std::max(0, remaining);
    int n = static_cast<int>(open.size());
    int share = room / n, odd = room - share * n;  // the odd pixels go to the first ones
    long long excess = 0;
    for (std::size_t k = 0; k < open.size(); ++k) {
      want[k] = share + (static_cast<int>(k) < odd ? 1 : 0);
      got[k] = clamp_main(children[open[k]], want[k]);
      excess += got[k] - want[k];
    }
    std::vector<std::size_t> still;
    for (std::size_t k = 0; k < open.size(); ++k) {
      bool settle = excess == 0 || (excess > 0 ? got[k] > want[k] : got[k] < want[k]);
      if (settle) {
        (vertical ? sizes[open[k]].cy : sizes[open[k]].cx) = got[k];
        remaining -= got[k];
      } else {
        still.push_back(open[k]);
      }
    }
    open.swap(still);
  }
  // Pass 3: place along the main axis.
  int pos = vertical ? content.top : content.left;
  bool first = true;
  int used_cross = 0;
  for (std::size_t i = 0; i < children.size(); ++i) {
    Control* c = children[i];
    if (!c->IsVisible()) continue;
    if (c->IsFloat()) {
      out.rects[i] = FloatRect(c, content);
      continue;
    }
    const UiRect& m = c->GetMargin();
    if (!first) pos += gap;
    first = false;
    int main_size = vertical ? sizes[i].cy : sizes[i].cx;
    int cross_size = vertical ? sizes[i].cx : sizes[i].cy;
    int cross_margin = vertical ? m.left + m.right : m.top + m.bottom;
    if (cross_size < 0) cross_size = cross_avail - cross_margin;
    cross_size = vertical ? Clamp(cross_size, c->GetMinWidth(), c->GetMaxWidth())
                          : Clamp(cross_size, c->GetMinHeight(), c->GetMaxHeight());
    used_cross = std::max(used_cross, cross_size + cross_margin);
    if (vertical) {
      pos += m.top;
      out.rects[i] = UiRect(content.left + m.left, pos, content.left + m.left + cross_size, pos + main_size);
      pos += main_size + m.bottom;
    } else {
      pos += m.left;
      out.rects[i] = UiRect(pos, content.top + m.top, pos + main_size, content.top + m.top + cross_size);
      pos += main_size + m.right;
    }
  }
  int main_used = pos - (vertical ? content.top : content.left);
  out.content = vertical ? CSize(used_cross, main_used) : CSize(main_used, used_cross);
  return out;
}

ProposedLayout Tile(const LayoutParams& p, const std::vector<Control*>& children, const UiRect& content) {
  ProposedLayout out;
  out.rects.resize(children.size());
  int x = content.left, y = content.top, row_height = 0, column = 0;
  int width = content.GetWidth();
  for (std::size_t i = 0; i < children.size(); ++i) {
    Control* c = children[i];
    if (!c->IsVisible()) continue;
    if (c->IsFloat()) {
      out.rects[i] = FloatRect(c, content);
      continue;
    }
    CSize sz = p.tile_item;
    if (sz.cx <= 0 || sz.cy <= 0) {
      CSize est = c->EstimateSize(CSize(width, content.GetHeight()));
      if (sz.cx <= 0) sz.cx = est.cx < 0 ? (p.tile_columns > 0 ? width / p.tile_columns : width) : est.cx;
      if (sz.cy <= 0) sz.cy = est.cy < 0 ? sz.cx : est.cy;
    }
    const UiRect& m = c->GetMargin();
    int cell_w = sz.cx + m.left + m.right;
    bool wrap = p.tile_columns > 0 ? column >= p.tile_columns : (x + cell_w > content.right && column > 0);
    if (wrap) {
      x = content.left;
      y += row_height + p.child_margin;
      row_height = 0;
      column = 0;
    }
    out.rects[i] = UiRect(x + m.left, y + m.top, x + m.left + sz.cx, y + m.top + sz.cy);
    x += cell_w + p.child_margin;
    row_height = std::max(row_height, sz.cy + m.top + m.bottom);
    out.content.cx = std::max(out.content.cx, x - content.left - p.child_margin);
    ++column;
  }
  out.content.cy = y - content.top + row_height;
  return out;
}

}  // namespace

ProposedLayout CalculateLayout(const LayoutParams& params, const std::vector<Control*>& children,
                               const UiRect& rect) {
  UiRect content = rect;
  content.Deflate(params.padding);
  if (content.right < content.left) content.right = content.left;
  if (content.bottom < content.top) content.bottom = content.top;
  switch (params.kind) {
    case LayoutKind::kVertical:
      return Linear(true, params.child_margin, children, content);
    case LayoutKind::kHorizontal:
      return Linear(false, params.child_margin, children, content);
    case LayoutKind::kTile:
      return Tile(params, children, content);
    case LayoutKind::kOverlay:
    default:
      return Overlay(children, content);
  }
}

CSize EstimateLayoutSize(const LayoutParams& params, const std::vector<Control*>& children, CSize available) {
  int w = std::max(0, available.cx);
  int h = std::max(0, available.cy);
  ProposedLayout layout = CalculateLayout(params, children, UiRect(0, 0, w, h));
  CSize size = layout.content;
  size.cx += params.padding.left + params.padding.right;
  size.cy += params.padding.top + params.padding.bottom;
  return size;
}

}  // namespace ui
