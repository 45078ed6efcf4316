#pragma once
// A vertical scrolling list of real row controls with one selected row.
// Rows are usually ListContainerElements built from an XML template.

#include "framework/ui/scrollable_box.h"

namespace ui {

class ListContainerElement;

class ListBox : public ScrollableBox {
 public:
  ListBox() : ScrollableBox(LayoutKind::kVertical) {}
  std::wstring GetType() const override { return L"ListBox"; }

  int GetCurSel() const { return cur_sel_; }
  // Selects a row (unselecting the former one without an event); trigger
  // says whether the row raises its select event. -1 clears the selection.
  virtual bool SelectItem(int index, bool take_focus = false, bool trigger = true);
  // Unselects the row without raising an event.
  void UnSelectItem(int index);
  // A row was selected or unselected by itself: the list follows.
  void OnItemSelected(ListContainerElement* item, bool selected);

  // A row that arrives selected (a selected row moved by detaching and
  // adding it again) becomes the selection; the former one is unselected.
  bool AddAt(Control* control, std::size_t index) override;
  void RemoveAll() override;

  void HandleEvent(EventArgs& args) override;

 protected:
  void OnItemsChanged() override;

 private:
  // Unselects the selected row without an event and forgets it.
  void DropSelection();

  // The selection is kept as the row itself, so that moving, adding and
  // removing rows never leaves the index naming another row; cur_sel_ is
  // its place, brought up to date on every change of the rows.
  Control* selected_ = nullptr;
  int cur_sel_ = -1;
  bool selecting_ = false;
};

}  // namespace ui
