#pragma once
// One to-do item in the to-do list: its text in to_do_item, its number as
// the data id of the row's box to_do_ment (where the menu is called up).

#include "core/records.h"
#include "core/list_item_user_data.h"
#include "framework/ui/list_container_element.h"

namespace ui {

class ToDoListItemUI : public ListContainerElement, public ListItemUserData {
 public:
  ToDoListItemUI();

  void SetToDo(const ToDoItem& item);
  int GetToDoId() const { return id_; }

  // The item the control is part of (the control itself, or an ancestor),
  // null outside any item: a press lands on whatever part is under the
  // pointer, and every part stands for its item.
  static ToDoListItemUI* Containing(Control* control);

  // The row's height for a text of that many UTF-16 units, before scaling.
  static int HeightForLength(std::size_t utf16_length);

 private:
  int id_ = 0;
};

}  // namespace ui
