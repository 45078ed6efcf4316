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
  // The row's place changed or it was removed: the selection follows.
  void OnItemSelected(ListContainerElement* item, bool selected);

  bool AddAt(Control* control, std::size_t index) override;
  bool Remove(Control* control) override;
  void RemoveAll() override;

  void HandleEvent(EventArgs& args) override;

 private:
  int cur_sel_ = -1;
  bool selecting_ = false;
};

}  // namespace ui
