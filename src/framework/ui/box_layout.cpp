#include "framework/ui/box_layout.h"

#include <algorithm>
#include <cstdint>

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

// A vertical or horizontal flow: "main" is height for vertical boxes.
struct Flow {
  bool vertical;
  int gap;
  UiRect content;
  int Cross() const { return vertical ? content.GetWidth() : content.GetHeight(); }
  int Main() const { return vertical ? content.GetHeight() : content.GetWidth(); }
  int Start() const { return vertical ? content.top : content.left; }
};

int MainMargin(const Flow& f, const Control* c) {
  const UiRect& m = c->GetMargin();
  return f.vertical ? m.top + m.bottom : m.left + m.right;
}

int CrossMargin(const Flow& f, const Control* c) {
  const UiRect& m = c->GetMargin();
  return f.vertical ? m.left + m.right : m.top + m.bottom;
}

int& MainOf(const Flow& f, CSize& size) { return f.vertical ? size.cy : size.cx; }

int ClampMain(const Flow& f, const Control* c, int v) {
  return f.vertical ? Clamp(v, c->GetMinHeight(), c->GetMaxHeight()) : Clamp(v, c->GetMinWidth(), c->GetMaxWidth());
}

// What a child asks for; a negative main size stretches.
CSize MeasureInFlow(const Flow& f, Control* c) {
  int cross = f.Cross() - CrossMargin(f, c);
  CSize size = c->EstimateSize(f.vertical ? CSize(cross, f.Main()) : CSize(f.Main(), cross));
  int& main = MainOf(f, size);
  if (main >= 0) main = ClampMain(f, c, main);
  return size;
}

// Puts a child of a settled main size after the ones before it.
UiRect PlaceInFlow(const Flow& f, Control* c, CSize size, FlowEnd* end) {
  const UiRect& m = c->GetMargin();
  int pos = f.Start() + end->used;
  if (end->any) pos += f.gap;
  end->any = true;
  int main_size = MainOf(f, size);
  int cross_size = f.vertical ? size.cx : size.cy;
  if (cross_size < 0) cross_size = f.Cross() - CrossMargin(f, c);
  cross_size = f.vertical ? Clamp(cross_size, c->GetMinWidth(), c->GetMaxWidth())
                          : Clamp(cross_size, c->GetMinHeight(), c->GetMaxHeight());
  end->cross = std::max(end->cross, cross_size + CrossMargin(f, c));
  UiRect r;
  const UiRect& box = f.content;
  if (f.vertical) {
    pos += m.top;
    r = UiRect(box.left + m.left, pos, box.left + m.left + cross_size, pos + main_size);
    pos += main_size + m.bottom;
  } else {
    pos += m.left;
    r = UiRect(pos, box.top + m.top, pos + main_size, box.top + m.top + cross_size);
    pos += main_size + m.right;
  }
  end->used = pos - f.Start();
  return r;
}

CSize FlowContent(const Flow& f, const FlowEnd& end) {
  return f.vertical ? CSize(end.cross, end.used) : CSize(end.used, end.cross);
}

ProposedLayout Linear(const Flow& f, const std::vector<Control*>& children) {
  ProposedLayout out;
  out.rects.resize(children.size());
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
    sizes[i] = MeasureInFlow(f, c);
    fixed_total += MainMargin(f, c);
    int main_size = MainOf(f, sizes[i]);
    if (main_size < 0) {
      ++stretch_count;
    } else {
      fixed_total += main_size;
    }
  }
  if (flow_count > 1) fixed_total += f.gap * (flow_count - 1);
  // Pass 2: stretching children share what is left equally. A share
  // outside a child's minimum or maximum is replaced by that bound and the
  // others share again what it leaves, so a bounded stretcher never leaves
  // room empty while a free one could take it. When the bounds together took
  // room, the children held at their minimum settle first, else those held
  // at their maximum; each round settles at least one child.
  std::vector<std::size_t> open;
  open.reserve(static_cast<std::size_t>(stretch_count));
  for (std::size_t i = 0; i < children.size(); ++i) {
    if (InFlow(children[i]) && MainOf(f, sizes[i]) < 0) open.push_back(i);
  }
  int remaining = f.Main() - fixed_total;
  std::vector<int> want(open.size()), got(open.size());
  while (!open.empty()) {
    int room = std::max(0, remaining);
    int n = static_cast<int>(open.size());
    int share = room / n, odd = room - share * n;  // the odd pixels go to the first ones
    long long excess = 0;
    for (std::size_t k = 0; k < open.size(); ++k) {
      want[k] = share + (static_cast<int>(k) < odd ? 1 : 0);
      got[k] = ClampMain(f, children[open[k]], want[k]);
      excess += got[k] - want[k];
    }
    std::vector<std::size_t> still;
    for (std::size_t k = 0; k < open.size(); ++k) {
      bool settle = excess == 0 || (excess > 0 ? got[k] > want[k] : got[k] < want[k]);
      if (settle) {
        MainOf(f, sizes[open[k]]) = got[k];
        remaining -= got[k];
      } else {
        still.push_back(open[k]);
      }
    }
    open.swap(still);
  }
  // Pass 3: place along the main axis.
  bool floating = false;
  for (std::size_t i = 0; i < children.size(); ++i) {
    Control* c = children[i];
    if (!c->IsVisible()) continue;
    if (c->IsFloat()) {
      out.rects[i] = FloatRect(c, f.content);
      floating = true;
      continue;
    }
    out.rects[i] = PlaceInFlow(f, c, sizes[i], &out.end);
  }
  out.end.settled = stretch_count == 0 && !floating;
  out.content = FlowContent(f, out.end);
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

// A horizontal flow in lines: a child starts a new line when it does not
// fit after the ones before it (a first child always stays), and the
// stretchers of a line share what the line leaves. A row that begins with a
// stretcher holds its children to the right end, so its later lines without
// a stretcher of their own lie at the right end too. Lines lie one below
// the other, each as high as its highest child, the gap between them too.
ProposedLayout Wrap(const LayoutParams& p, const std::vector<Control*>& children, const UiRect& content) {
  ProposedLayout out;
  out.rects.resize(children.size());
  const Flow f{false, p.child_margin, content};
  const long long width = content.GetWidth();
  struct Item {
    std::size_t index;
    CSize size;  // a negative width stretches
  };
  std::vector<std::vector<Item>> lines(1);
  long long used = 0;
  for (std::size_t i = 0; i < children.size(); ++i) {
    Control* c = children[i];
    if (!c->IsVisible()) continue;
    if (c->IsFloat()) {
      out.rects[i] = FloatRect(c, content);
      continue;
    }
    CSize size = MeasureInFlow(f, c);
    const bool stretches = size.cx < 0;
    // A stretcher asks for its least width only, and never breaks a line.
    const long long own = static_cast<long long>(stretches ? std::max(0, c->GetMinWidth()) : size.cx) + MainMargin(f, c);
    long long next = used + (lines.back().empty() ? 0 : p.child_margin) + own;
    if (!stretches && !lines.back().empty() && next > width) {
      lines.emplace_back();
      next = own;
    }
    lines.back().push_back({i, size});
    used = next;
  }
  const bool to_the_end = !lines.front().empty() && lines.front().front().size.cx < 0;
  int top = content.top;
  for (const std::vector<Item>& line : lines) {
    if (line.empty()) continue;
    long long fixed = 0;
    int stretchers = 0;
    int height = 0;
    for (const Item& item : line) {
      Control* c = children[item.index];
      fixed += MainMargin(f, c);
      if (item.size.cx < 0) ++stretchers;
      else fixed += item.size.cx;
      if (item.size.cy >= 0) height = std::max(height, item.size.cy + CrossMargin(f, c));
    }
    fixed += static_cast<long long>(p.child_margin) * static_cast<long long>(line.size() - 1);
    const long long left = std::max<long long>(0, width - fixed);
    int x = content.left;
    if (to_the_end && stretchers == 0) x += static_cast<int>(std::min<long long>(left, INT32_MAX / 4));
    int shared = 0;
    for (std::size_t k = 0; k < line.size(); ++k) {
      Control* c = children[line[k].index];
      const UiRect& m = c->GetMargin();
      int w = line[k].size.cx;
      if (w < 0) {
        long long share = left / stretchers + (shared < left % stretchers ? 1 : 0);
        ++shared;
        w = ClampMain(f, c, static_cast<int>(std::min<long long>(share, INT32_MAX / 4)));
      }
      int h = line[k].size.cy < 0 ? std::max(0, height - CrossMargin(f, c)) : line[k].size.cy;
      if (k > 0) x += p.child_margin;
      x += m.left;
      out.rects[line[k].index] = UiRect(x, top + m.top, x + w, top + m.top + h);
      x += w + m.right;
      out.content.cx = std::max(out.content.cx, x - content.left);
    }
    if (top > content.top) out.content.cy += p.child_margin;
    out.content.cy += height;
    top = content.top + out.content.cy + p.child_margin;
  }
  return out;
}

UiRect ContentRect(const LayoutParams& params, const UiRect& rect) {
  UiRect content = rect;
  content.Deflate(params.padding);
  if (content.right < content.left) content.right = content.left;
  if (content.bottom < content.top) content.bottom = content.top;
  return content;
}

}  // namespace

ProposedLayout CalculateLayout(const LayoutParams& params, const std::vector<Control*>& children,
                               const UiRect& rect) {
  UiRect content = ContentRect(params, rect);
  switch (params.kind) {
    case LayoutKind::kVertical:
    case LayoutKind::kHorizontal:
      if (params.wrap && params.kind == LayoutKind::kHorizontal) return Wrap(params, children, content);
      return Linear(Flow{params.kind == LayoutKind::kVertical, params.child_margin, content}, children);
    case LayoutKind::kTile:
      return Tile(params, children, content);
    case LayoutKind::kOverlay:
    default:
      return Overlay(children, content);
  }
}

bool AppendToFlow(const LayoutParams& params, const std::vector<Control*>& children, std::size_t first,
                  const UiRect& rect, ProposedLayout* layout) {
  if (params.kind != LayoutKind::kVertical && params.kind != LayoutKind::kHorizontal) return false;
  if (params.wrap) return false;
  if (!layout->end.settled || first > children.size()) return false;
  Flow f{params.kind == LayoutKind::kVertical, params.child_margin, ContentRect(params, rect)};
  std::vector<CSize> sizes(children.size() - first);
  for (std::size_t i = first; i < children.size(); ++i) {
    Control* c = children[i];
    if (!c->IsVisible()) continue;
    if (c->IsFloat()) return false;
    sizes[i - first] = MeasureInFlow(f, c);
    if (MainOf(f, sizes[i - first]) < 0) return false;
  }
  layout->rects.assign(sizes.size(), UiRect());
  for (std::size_t i = first; i < children.size(); ++i) {
    if (children[i]->IsVisible()) layout->rects[i - first] = PlaceInFlow(f, children[i], sizes[i - first], &layout->end);
  }
  layout->content = FlowContent(f, layout->end);
  return true;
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
