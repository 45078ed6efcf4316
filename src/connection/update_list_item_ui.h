#pragma once
// One line of the update prompt's list of changes.

#include <string>

#include "framework/ui/list_container_element.h"

namespace ui {

class UpdateListItemUI : public ListContainerElement {
 public:
  // Builds the row from "update/update_Item.xml" and shows text in its
  // "up_item" label. False when the template is missing.
  bool InitControls(const std::wstring& text);
};

}  // namespace ui
