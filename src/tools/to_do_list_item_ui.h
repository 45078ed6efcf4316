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

  // The row's height for a text of that many UTF-16 units, before scaling.
  static int HeightForLength(std::size_t utf16_length);
};

}  // namespace ui
