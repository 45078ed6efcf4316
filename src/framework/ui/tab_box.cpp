#include "framework/ui/tab_box.h"

#include "framework/ui/window.h"

namespace ui {

void TabBox::ShowOnly(int index) {
  for (std::size_t i = 0; i < items_.size(); ++i) items_[i]->SetVisible(static_cast<int>(i) == index);
}

bool TabBox::SelectItem(int index) {
  if (index < 0 || index >= static_cast<int>(items_.size())) return false;
  if (index == cur_sel_) return true;
  cur_sel_ = index;
  ShowOnly(index);
  Arrange();
  if (window_) {
    // Focus does not stay on a page that went away.
    Control* focus = window_->GetFocus();
    if (focus && !focus->IsReallyVisible()) window_->SetFocus(nullptr);
  }
  return true;
}

bool TabBox::AddAt(Control* control, std::size_t index) {
  if (!Box::AddAt(control, index)) return false;
  if (cur_sel_ < 0 && items_.size() == 1 && initial_sel_ == 0) {
    cur_sel_ = 0;
  } else {
    int pos = GetItemIndex(control);
    if (pos <= cur_sel_ && cur_sel_ >= 0 && items_.size() > 1) ++cur_sel_;
  }
  control->SetVisible(GetItemIndex(control) == cur_sel_);
  return true;
}

bool TabBox::Remove(Control* control) {
  int index = GetItemIndex(control);
  if (!Box::Remove(control)) return false;
  if (index == cur_sel_) {
    cur_sel_ = items_.empty() ? -1 : 0;
    ShowOnly(cur_sel_);
  } else if (index < cur_sel_) {
    --cur_sel_;
  }
  return true;
}

void TabBox::RemoveAll() {
  Box::RemoveAll();
  cur_sel_ = -1;
}

void TabBox::DoInit() {
  if (initial_sel_ > 0 && initial_sel_ < static_cast<int>(items_.size())) {
    cur_sel_ = initial_sel_;
    ShowOnly(cur_sel_);
  }
}

bool TabBox::ApplyAttribute(const std::wstring& name, const std::wstring& value) {
  if (name == L"selectedid") {
    initial_sel_ = ParseRect(value).left;
    return true;
  }
  if (name == L"fadeswitch") return true;  // pages switch at once here
  return Box::ApplyAttribute(name, value);
}

}  // namespace ui
