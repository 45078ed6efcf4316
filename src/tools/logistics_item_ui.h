#pragma once
// One logistics line of the order details.

#include <string>

#include "core/list_item_user_data.h"
#include "framework/ui/list_container_element.h"

namespace ui {

class LogisticsItemUI : public ListContainerElement, public ListItemUserData {
 public:
  // Builds "order\logistics_item.xml" into the row.
  LogisticsItemUI();
  ~LogisticsItemUI() override;

  // The line, or "暂无物流信息" for an empty one.
  void SetLine(const std::wstring& line);
};

}  // namespace ui
