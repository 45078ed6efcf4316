#pragma once
// One release-note row, in the update window and in the client's update
// prompt.

#include <string>

#include "framework/ui/list_container_element.h"

namespace ui {

class UpdateListItemUI : public ListContainerElement {
 public:
  // Builds the row from its template "update\update_Item.xml"; false when
  // the template is missing or broken.
  bool InitSubControls();
  void SetItemText(const std::wstring& line);
};

}  // namespace ui
