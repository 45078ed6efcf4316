/*
 * Holds the goods fields shared by the order row's goods line and the details page.
 * GoodsListItemUI builds its layout and fills it through FillGoodsRow. FillGoodsRow sets the
 * picture and three UTF-8 texts.
 */
#include "tools/goods_list_item_ui.h"

#include "tools/goods_picture.h"
#include "tools/tools_row.h"

namespace ui {

GoodsListItemUI::GoodsListItemUI() { BuildToolsRow(this, L"order\\order_list_item.xml"); }

GoodsListItemUI::~GoodsListItemUI() = default;

void GoodsListItemUI::SetGoods(GoodsRecord goods) { FillGoodsRow(this, goods); }

void FillGoodsRow(Box* row, const GoodsRecord& goods) {
  ShowGoodsPicture(FindRowControlUntyped(row, L"goods_image"), goods.images);
  if (Control* title = FindRowControlUntyped(row, L"goods_title")) title->SetUTF8Text(goods.title);
  if (Control* params = FindRowControlUntyped(row, L"goods_params")) params->SetUTF8Text(goods.params);
  // The list price goes into goods_amount; each text is skipped when its control is missing.
  if (Control* amount = FindRowControlUntyped(row, L"goods_amount")) amount->SetUTF8Text(goods.marketPrice);
}

}  // namespace ui
