#pragma once
// The closing row of the to-do list: its button create_to_do_item starts a
// new item through the callback the list's owner gives (the main window's
// OnNewToDo); the click ends there.

#include "framework/ui/event_args.h"
#include "core/list_item_user_data.h"
#include "framework/ui/list_container_element.h"

namespace ui {

class ToDoLastListItemUI : public ListContainerElement, public ListItemUserData {
 public:
  ToDoLastListItemUI();

  void InitControls(const EventCallback& on_create);
};

}  // namespace ui
