#pragma once
// A row of the all-sessions list "user_list_item": the chat row's template
// and filling, except that the preview stays as the template has it.

#include "core/list_item_user_data.h"
#include "core/session_info.h"
#include "framework/ui/list_container_element.h"

namespace ui {

class AllChatListItemUI : public ListContainerElement, public ListItemUserData {
 public:
  AllChatListItemUI();

  void InitFromSession(SessionInfo session);
};

}  // namespace ui
