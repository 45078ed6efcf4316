#pragma once
// One goods line inside an order row.

#include "core/list_item_user_data.h"
#include "framework/ui/list_container_element.h"
#include "tools/order_record.h"

namespace ui {

class GoodsListItemUI : public ListContainerElement, public ListItemUserData {
 public:
  // Builds "order\order_list_item.xml" into the row.
  GoodsListItemUI();
  ~GoodsListItemUI() override;

  void SetGoods(GoodsRecord goods);
};

// The goods part both goods rows share: the picture (fetched when missing,
// "overdue.png" when it cannot be had), title, specification and list price.
void FillGoodsRow(Box* row, const GoodsRecord& goods);

}  // namespace ui
