#pragma once
// A row of the chat-sessions list "tourist_list_item".

#include "core/list_item_user_data.h"
#include "core/session_info.h"
#include "framework/ui/list_container_element.h"

namespace ui {

class ContactListItemUI : public ListContainerElement, public ListItemUserData {
 public:
  // Builds "res\contactListItem.xml" into the row.
  ContactListItemUI();

  // Name, picture, name label, preview and the time of the last message.
  void InitFromSession(SessionInfo session);
};

}  // namespace ui
