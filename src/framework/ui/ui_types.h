/*
 * Small value types used by layout and painting. UiRect treats any rectangle with zero or negative
 * width or height as empty, and Intersects, Intersect and Union build on that rule.
 */
#pragma once
// Plain geometry: rectangles with left/top/right/bottom edges (right and
// bottom exclusive), points and sizes.

#include <algorithm>
#include <string>

namespace ui {

struct CPoint {
  int x = 0;
  int y = 0;
  CPoint() = default;
  CPoint(int x_, int y_) : x(x_), y(y_) {}
  bool operator==(const CPoint& o) const { return x == o.x && y == o.y; }
  bool operator!=(const CPoint& o) const { return !(*this == o); }
};

struct CSize {
  int cx = 0;
  int cy = 0;
  CSize() = default;
  CSize(int w, int h) : cx(w), cy(h) {}
  bool operator==(const CSize& o) const { return cx == o.cx && cy == o.cy; }
  bool operator!=(const CSize& o) const { return !(*this == o); }
};

struct UiRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  UiRect() = default;
  UiRect(int l, int t, int r, int b) : left(l), top(t), right(r), bottom(b) {}

  int GetWidth() const { return right - left; }
  int GetHeight() const { return bottom - top; }
  // Example: (0,0,10,10) is 10 by 10, while (5,5,5,9) has no width and is empty.
  bool IsEmpty() const { return right <= left || bottom <= top; }
  // Example: in (0,0,10,10) the point (9,9) is inside and (10,0) is not.
  bool IsPointIn(const CPoint& p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
  void Offset(int dx, int dy) {
    left += dx;
    right += dx;
    top += dy;
    bottom += dy;
  }
  // Each side of d moves that edge inward; negative values enlarge. Example: (0,0,100,40) deflated
  // by (8,4,8,4) gives (8,4,92,36).
  void Deflate(const UiRect& d) {
    left += d.left;
    top += d.top;
    right -= d.right;
    bottom -= d.bottom;
  }
  // An empty rectangle intersects nothing, even when it lies within the other's edges.
  bool Intersects(const UiRect& o) const {
    return !IsEmpty() && !o.IsEmpty() && left < o.right && o.left < right && top < o.bottom && o.top < bottom;
  }
  // Gives the default (0,0,0,0) rather than an inverted rectangle when there is no overlap, e.g.
  // (0,0,10,10) with (20,20,30,30).
  UiRect Intersect(const UiRect& o) const {
    UiRect r(std::max(left, o.left), std::max(top, o.top), std::min(right, o.right), std::min(bottom, o.bottom));
    if (r.IsEmpty()) return UiRect();
    return r;
  }
  // An empty side is ignored instead of pulling the union to the origin; Window::Invalidate grows
  // its dirty area from an empty rectangle this way.
  UiRect Union(const UiRect& o) const {
    if (IsEmpty()) return o;
    if (o.IsEmpty()) return *this;
    return UiRect(std::min(left, o.left), std::min(top, o.top), std::max(right, o.right), std::max(bottom, o.bottom));
  }
  bool operator==(const UiRect& o) const {
    return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
  }
  bool operator!=(const UiRect& o) const { return !(*this == o); }
  // Edges in left,top,right,bottom order, e.g. "1,2,3,4".
  std::string ToString() const {
    return std::to_string(left) + "," + std::to_string(top) + "," + std::to_string(right) + "," +
           std::to_string(bottom);
  }
};

// Width and height values of a control besides a fixed number.
constexpr int DUI_LENGTH_STRETCH = -1;  // share what the parent has left
constexpr int DUI_LENGTH_AUTO = -2;     // as large as the content needs

}  // namespace ui
