/*
 * Builds one goods page of the order details: the shared goods-row fields, then the coupon amount
 * and current price, both set from UTF-8 text.
 */
#include "tools/detailed_order_list_item_ui.h"

#include "tools/goods_list_item_ui.h"
#include "tools/tools_row.h"

namespace ui {

DetailedOrderListItemUI::DetailedOrderListItemUI() { BuildToolsRow(this, L"order\\good_list_item.xml"); }

DetailedOrderListItemUI::~DetailedOrderListItemUI() = default;

void DetailedOrderListItemUI::SetGoods(GoodsRecord goods) {
  FillGoodsRow(this, goods);
  // The two page-only fields are skipped when the layout lacks them.
  if (Control* discount = FindRowControlUntyped(this, L"discount")) discount->SetUTF8Text(goods.couponAmount);
  if (Control* price = FindRowControlUntyped(this, L"current_price")) price->SetUTF8Text(goods.currentPrice);
}

}  // namespace ui
