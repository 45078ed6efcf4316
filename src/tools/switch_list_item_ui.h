#pragma once
// One agent offered as the target of a transfer.

#include "core/list_item_user_data.h"
#include "framework/ui/list_container_element.h"
#include "tools/transfer_agent.h"

namespace ui {

class SwitchListItemUI : public ListContainerElement, public ListItemUserData {
 public:
  // Builds "res\SwitchItem.xml" into the row.
  SwitchListItemUI();
  ~SwitchListItemUI() override;

  // The row is named by the agent's id and carries the data id
  // "SwitchList"; its picture is the agent's head picture when that file
  // is there, else the default one.
  void SetAgent(TransferAgent agent);
};

}  // namespace ui
