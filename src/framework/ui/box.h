#pragma once
// A control holding children and placing them with one of the box
// layouts. The box owns its children: removing one destroys it.

#include <memory>
#include <vector>

#include "framework/ui/box_layout.h"
#include "framework/ui/control.h"

namespace ui {

class Box : public Control {
 public:
  explicit Box(LayoutKind kind = LayoutKind::kOverlay);
  ~Box() override;

  std::wstring GetType() const override;
  bool IsBox() const override { return true; }

  // Takes ownership. False for null or a control that already has a parent.
  virtual bool Add(Control* control);
  virtual bool AddAt(Control* control, std::size_t index);
  // Destroys the control. False when it is not a child.
  virtual bool Remove(Control* control);
  virtual bool RemoveAt(std::size_t index);
  virtual void RemoveAll();
  // Hands a child back without destroying it.
  Control* Detach(Control* control);
  std::size_t GetCount() const { return items_.size(); }
  Control* GetItemAt(std::size_t index) const { return index < items_.size() ? items_[index] : nullptr; }
  int GetItemIndex(const Control* control) const;
  bool SetItemIndex(Control* control, std::size_t index);
  const std::vector<Control*>& GetItems() const { return items_; }

  // Handlers for events raised by any descendant.
  void AttachBubbledEvent(EventType type, const EventCallback& callback) { BubbledEventsAttach(type, callback); }

  const UiRect& GetPadding() const { return params_.padding; }
  void SetPadding(const UiRect& padding, bool need_dpi_scale = true);
  int GetChildMargin() const { return params_.child_margin; }
  void SetChildMargin(int margin);
  const LayoutParams& GetLayoutParams() const { return params_; }
  // Horizontal boxes (skin attribute "wrap"): children that do not fit go
  // on a new line below; a box of automatic height takes all its lines.
  void SetWrap(bool wrap);

  // A strip of this height along the box's top edge is a grip (skin
  // attribute "topgrip"): pressing it and moving changes the box's fixed
  // height, so the box grows upwards, within its minimum and maximum height
  // and the room above it in its parent. 0 (the default) for none.
  void SetTopGrip(int height, bool need_dpi_scale = true);
  int GetTopGrip() const { return top_grip_; }
  bool IsGripDragging() const { return grip_dragging_; }
  void HandleEvent(EventArgs& args) override;

  void SetWindow(Window* window, Box* parent, bool init = true) override;
  Control* FindControlAt(CPoint pt) override;
  Control* FindSubControl(const std::wstring& name) override;
  void SetPos(UiRect rect) override;
  CSize EstimateSize(CSize available) override;
  void Paint(Render* render, const UiRect& paint_rect) override;
  bool ApplyAttribute(const std::wstring& name, const std::wstring& value) override;

 protected:
  // Lays the children out in rect (the content moves with scrolling in
  // scrolling boxes). Returns the space the children take.
  CSize ArrangeChildren(const UiRect& rect);
  // Runs after every change to the children (added, moved, detached or
  // removed), before a removed child is destroyed, so subclasses that
  // remember a child by its place can follow it.
  virtual void OnItemsChanged() {}
  // The next layout places every child again, not only appended ones.
  void ForgetPlacement() {
    if (memo_) memo_->placement.valid = false;
  }
  virtual void PaintChildren(Render* render, const UiRect& paint_rect);
  // The children that may meet a rectangle, as [first, last). Vertical
  // boxes answer from the last layout by binary search, so long lists
  // paint and hit-test in the time their visible rows take.
  std::pair<std::size_t, std::size_t> ChildrenNear(const UiRect& rect) const;
  LayoutParams params_;
  std::vector<Control*> items_;

 private:
  // What the last layout left, so children appended after it are placed
  // alone: a long chat list then costs what is added, not what it holds.
  // Any other change (a placed child's size wish, removal, reorder,
  // padding, another rectangle) forgets it and everything is laid out again.
  struct Placement {
    bool valid = false;
    UiRect rect;  // laid out, from the child origin
    std::size_t count = 0;
    ProposedLayout last;  // its end and content; no rectangles
  };
  // Kept only by boxes of many children (lists), where placing the
  // appended ones alone and finding the children near a point pay; the
  // thousands of small boxes of a long chat lay out their few children
  // whole and carry none of it.
  struct Memo {
    Placement placement;
    // Top and bottom of each child at the last layout, from the child
    // origin (hidden ones take no room); usable while the layout is clean.
    std::vector<std::pair<int, int>> spans;
    bool spans_valid = false;
  };
  static constexpr std::size_t kMemoFrom = 8;
  friend class Control;
  bool PlaceAppended(const UiRect& rect);
  std::unique_ptr<Memo> memo_;
  bool InTopGrip(CPoint pt) const;
  int top_grip_ = 0;
  bool grip_dragging_ = false;
  int grip_start_y_ = 0;
  int grip_start_height_ = 0;
};

class VBox : public Box {
 public:
  VBox() : Box(LayoutKind::kVertical) {}
  std::wstring GetType() const override { return L"VBox"; }
};

class HBox : public Box {
 public:
  HBox() : Box(LayoutKind::kHorizontal) {}
  std::wstring GetType() const override { return L"HBox"; }
};

}  // namespace ui

namespace ui {

// Children in rows of equal cells: itemsize="w,h", or columns="n".
class TileBox : public Box {
 public:
  TileBox() : Box(LayoutKind::kTile) {}
  std::wstring GetType() const override { return L"TileBox"; }
  void SetItemSize(CSize size, bool need_dpi_scale = true);
  void SetColumns(int columns);
  bool ApplyAttribute(const std::wstring& name, const std::wstring& value) override;
};

}  // namespace ui
