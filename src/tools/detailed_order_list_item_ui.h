#pragma once
// One goods page of the order details.

#include "core/list_item_user_data.h"
#include "framework/ui/list_container_element.h"
#include "tools/order_record.h"

namespace ui {

class DetailedOrderListItemUI : public ListContainerElement, public ListItemUserData {
 public:
  // Builds "order\good_list_item.xml" into the page.
  DetailedOrderListItemUI();
  ~DetailedOrderListItemUI() override;

  // The goods row's texts and picture, plus the discount and the price
  // after it.
  void SetGoods(GoodsRecord goods);
};

}  // namespace ui
