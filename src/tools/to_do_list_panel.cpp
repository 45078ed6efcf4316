#include "tools/to_do_list_panel.h"

#include "framework/ui/list_box.h"
#include "tools/to_do_last_list_item_ui.h"
#include "tools/to_do_list_item_ui.h"

namespace ui {

ToDoListPanel::ToDoListPanel(ListBox* list, Control* tip, EventCallback on_create)
    : list_(list), tip_(tip), on_create_(std::move(on_create)) {
  // The skin's background is read once, so Fill can put it back after a long list has replaced it.
  if (tip_) skin_background_ = tip_->GetBkImage();
}

void ToDoListPanel::Fill(const std::vector<ToDoItem>& items) {
  if (list_) {
    list_->RemoveAll();
    for (const auto& item : items) {
      auto* row = new ToDoListItemUI;
      row->SetToDo(item);
      list_->Add(row);
    }
    auto* last = new ToDoLastListItemUI;
    last->InitControls(on_create_);
    list_->Add(last);
  }
  if (!tip_) return;
  if (items.empty()) {
    tip_->SetVisible(false);
    return;
  }
  tip_->SetVisible(true);
  tip_->SetText(std::to_wstring(items.size()));
  // Example: 11 items show "11" on kManyItemsBackground, and 10 items go back to the skin's
  // background.
  tip_->SetBkImage(items.size() >= kManyItems ? kManyItemsBackground : skin_background_);
}

}  // namespace ui
