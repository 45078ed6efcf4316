/*
 * Keeps a ListBox's single selection, selected_ and its index cur_sel_, in step with the selected
 * flags of its ListContainerElement rows. The list flips a row's flag with selecting_ set, so the
 * row's report back is ignored, while a row begins a change through Selected and OnItemSelected.
 * Focus and selection calls can remove rows or the list, so weak flags are checked after them.
 */
#include "framework/ui/list_box.h"

#include "framework/ui/list_container_element.h"
#include "framework/ui/window.h"

namespace ui {

bool ListBox::SelectItem(int index, bool take_focus, bool trigger) {
  // A negative index clears the selection; one past the end changes nothing and returns false.
  if (index >= static_cast<int>(items_.size())) return false;
  std::weak_ptr<nbase::WeakFlag> self = GetWeakFlag();
  Control* item = index >= 0 ? items_[static_cast<std::size_t>(index)] : nullptr;
  // Choosing the row that is already selected does nothing, so no second selection event is sent.
  if (item && item == selected_) {
    auto* row = dynamic_cast<ListContainerElement*>(item);
    if (row && row->IsSelected()) return true;
  }
  if (selected_ != item) DropSelection();
  selected_ = item;
  cur_sel_ = index < 0 ? -1 : index;
  if (!item) return true;
  if (take_focus) {
    // The control losing the focus may change or empty the list.
    std::weak_ptr<nbase::WeakFlag> item_flag = item->GetWeakFlag();
    item->SetFocus();
    // Stops if the list or the row was destroyed, or the selection moved, while the focus changed.
    if (self.expired() || item_flag.expired() || selected_ != item) return true;
  }
  EnsureVisible(item);
  if (auto* row = dynamic_cast<ListContainerElement*>(item)) {
    // selecting_ makes the row's call back into OnItemSelected a no-op; if the list died meanwhile
    // it must not be touched.
    selecting_ = true;
    row->Selected(true, trigger);
    if (self.expired()) return true;
    selecting_ = false;
  }
  return true;
}

void ListBox::UnSelectItem(int index) {
  if (index < 0 || index >= static_cast<int>(items_.size())) return;
  if (auto* row = dynamic_cast<ListContainerElement*>(items_[static_cast<std::size_t>(index)])) {
    selecting_ = true;
    row->Selected(false, false);
    selecting_ = false;
  }
  if (cur_sel_ == index) {
    selected_ = nullptr;
    cur_sel_ = -1;
  }
}

void ListBox::DropSelection() {
  Control* old = selected_;
  selected_ = nullptr;
  cur_sel_ = -1;
  if (auto* row = dynamic_cast<ListContainerElement*>(old)) {
    selecting_ = true;
    row->Selected(false, false);
    selecting_ = false;
  }
}

void ListBox::OnItemSelected(ListContainerElement* item, bool selected) {
  // Ignores the echo of this list's own calls, and rows it does not hold.
  if (selecting_) return;
  int index = GetItemIndex(item);
  if (index < 0) return;
  if (selected) {
    if (selected_ != item) DropSelection();
    selected_ = item;
    cur_sel_ = index;
  } else if (selected_ == item) {
    selected_ = nullptr;
    cur_sel_ = -1;
  }
}

void ListBox::OnItemsChanged() {
  if (!selected_) {
    cur_sel_ = -1;
    return;
  }
  // One row came or went, or the selected one moved: it is usually at its
  // old place or next to it, so long lists are not searched on every change.
  for (int at : {cur_sel_, cur_sel_ + 1, cur_sel_ - 1}) {
    if (at >= 0 && at < static_cast<int>(items_.size()) && items_[static_cast<std::size_t>(at)] == selected_) {
      cur_sel_ = at;
      return;
    }
  }
  cur_sel_ = GetItemIndex(selected_);
  if (cur_sel_ < 0) selected_ = nullptr;
}

bool ListBox::AddAt(Control* control, std::size_t index) {
  if (!ScrollableBox::AddAt(control, index)) return false;
  auto* row = dynamic_cast<ListContainerElement*>(control);
  // A row added already selected takes over the selection.
  if (row && row->IsSelected() && selected_ != row) {
    DropSelection();
    selected_ = row;
    cur_sel_ = GetItemIndex(row);
  }
  return true;
}

void ListBox::RemoveAll() {
  ScrollableBox::RemoveAll();
  SetScrollPosY(0);
}

void ListBox::HandleEvent(EventArgs& args) {
  if (args.Type == kEventKeyDown && (args.chKey == VK_UP || args.chKey == VK_DOWN) && !items_.empty()) {
    // With nothing selected, Down selects the first row and Up does nothing; the key is used up
    // either way.
    int next = cur_sel_ + (args.chKey == VK_UP ? -1 : 1);
    if (next >= 0 && next < static_cast<int>(items_.size())) SelectItem(next, true, true);
    return;
  }
  ScrollableBox::HandleEvent(args);
}

ListContainerElement::ListContainerElement() {
  SetCursorType(IDC_ARROW);
  SetFixedHeight(DUI_LENGTH_AUTO, false);
}

ListBox* ListContainerElement::GetOwner() const { return dynamic_cast<ListBox*>(GetParent()); }

int ListContainerElement::GetIndex() const {
  ListBox* owner = GetOwner();
  return owner ? owner->GetItemIndex(this) : -1;
}

void ListContainerElement::Selected(bool selected, bool trigger) {
  if (selected_ == selected) return;
  std::weak_ptr<nbase::WeakFlag> self = GetWeakFlag();
  if (ListBox* owner = GetOwner()) owner->OnItemSelected(this, selected);
  if (self.expired()) return;
  OptionTemplate<Box>::Selected(selected, trigger);
}

void ListContainerElement::Activate() {
  if (!IsEnabled()) return;
  std::weak_ptr<nbase::WeakFlag> self = GetWeakFlag();
  if (ListBox* owner = GetOwner()) {
    owner->SelectItem(GetIndex(), false, true);
  } else {
    Selected(true, true);
  }
  if (self.expired()) return;
  SendEvent(kEventClick);
}

void ListContainerElement::HandleEvent(EventArgs& args) {
  if (args.Type == kEventKeyDown && (args.chKey == VK_UP || args.chKey == VK_DOWN)) {
    // Rows pass Up and Down to their list, so the arrows keep working while a row has the focus.
    if (ListBox* owner = GetOwner()) owner->HandleEvent(args);
    return;
  }
  OptionTemplate<Box>::HandleEvent(args);
}

}  // namespace ui
