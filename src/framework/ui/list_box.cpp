#include "framework/ui/list_box.h"

#include "framework/ui/list_container_element.h"
#include "framework/ui/window.h"

namespace ui {

bool ListBox::SelectItem(int index, bool take_focus, bool trigger) {
  if (index >= static_cast<int>(items_.size())) return false;
  std::weak_ptr<nbase::WeakFlag> self = GetWeakFlag();
  if (cur_sel_ == index && index >= 0) {
    auto* row = dynamic_cast<ListContainerElement*>(items_[static_cast<std::size_t>(index)]);
    if (row && row->IsSelected()) return true;
  }
  selecting_ = true;
  if (cur_sel_ >= 0 && cur_sel_ < static_cast<int>(items_.size()) && cur_sel_ != index) {
    if (auto* old = dynamic_cast<ListContainerElement*>(items_[static_cast<std::size_t>(cur_sel_)])) {
      old->Selected(false, false);
    }
  }
  cur_sel_ = index;
  selecting_ = false;
  if (index < 0) return true;
  Control* item = items_[static_cast<std::size_t>(index)];
  if (take_focus) {
    // The control losing the focus may change or empty the list.
    std::weak_ptr<nbase::WeakFlag> item_flag = item->GetWeakFlag();
    item->SetFocus();
    if (self.expired() || item_flag.expired() || GetItemIndex(item) != index) return true;
  }
  EnsureVisible(item);
  if (auto* row = dynamic_cast<ListContainerElement*>(item)) {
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
  if (cur_sel_ == index) cur_sel_ = -1;
}

void ListBox::OnItemSelected(ListContainerElement* item, bool selected) {
  if (selecting_) return;
  int index = GetItemIndex(item);
  if (selected) {
    if (cur_sel_ != index && cur_sel_ >= 0 && cur_sel_ < static_cast<int>(items_.size())) {
      if (auto* old = dynamic_cast<ListContainerElement*>(items_[static_cast<std::size_t>(cur_sel_)])) {
        selecting_ = true;
        old->Selected(false, false);
        selecting_ = false;
      }
    }
    cur_sel_ = index;
  } else if (cur_sel_ == index) {
    cur_sel_ = -1;
  }
}

bool ListBox::AddAt(Control* control, std::size_t index) {
  if (!ScrollableBox::AddAt(control, index)) return false;
  int pos = GetItemIndex(control);
  if (cur_sel_ >= 0 && pos <= cur_sel_) ++cur_sel_;
  return true;
}

bool ListBox::Remove(Control* control) {
  int index = GetItemIndex(control);
  if (index < 0) return false;
  if (index == cur_sel_) cur_sel_ = -1;
  else if (index < cur_sel_) --cur_sel_;
  return ScrollableBox::Remove(control);
}

void ListBox::RemoveAll() {
  cur_sel_ = -1;
  ScrollableBox::RemoveAll();
  SetScrollPosY(0);
}

void ListBox::HandleEvent(EventArgs& args) {
  if (args.Type == kEventKeyDown && (args.chKey == VK_UP || args.chKey == VK_DOWN) && !items_.empty()) {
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
    if (ListBox* owner = GetOwner()) owner->HandleEvent(args);
    return;
  }
  OptionTemplate<Box>::HandleEvent(args);
}

}  // namespace ui
