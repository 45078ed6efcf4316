// The shop's goods tab and its search, and the order search: thin over the
// goods and order records and rows of the agent tools.

#include <memory>

#include "connection/http_client.h"
#include "core/app_context.h"
#include "core/pinyin_table.h"
#include "framework/base/string_util.h"
#include "framework/ui/list_box.h"
#include "framework/ui/rich_edit.h"
#include "main_window/main_wnd.h"
#include "tools/goods_search.h"
#include "tools/order_list_item_ui.h"
#include "tools/shop_goods_list_item_ui.h"
#include "tools/shop_goods_reply.h"
#include "tools/tools_road.h"

namespace ui {

// Each search box reruns its search on every change of its text, and the rows it shows are rebuilt
// from the records already kept, never fetched again.
void MainWnd::BindGoodsSearches() {
  if (controls_.all_good_search_in) {
    controls_.all_good_search_in->AttachTextChange(
        ToWeakCallback([this](EventArgs* args) { return SearchShopGoods(args); }));
  }
  if (controls_.order_search_in) {
    controls_.order_search_in->AttachTextChange(ToWeakCallback([this](EventArgs* args) { return SearchOrders(args); }));
  }
}

void MainWnd::LoadShopGoods() {
  // The client is shared into the work so it lives while the request runs on the service road, and
  // the tools roads' cancel flag can stop it.
  auto client = std::make_shared<HttpClient>();
  client->SetCancel(ToolsRoadsCancel());
  PostToolsWork<std::wstring>(
      ToolsRoad::kService, [client] { return client->GetWithToken(HttpClient::kGoodsListTarget); },
      ToWeakCallback([this](std::wstring reply) { ShowShopGoods(reply); }));
}

void MainWnd::ShowShopGoods(const std::wstring& reply) {
  PinyinTable* pinyin = PinyinTable::Instance();
  if (!pinyin) return;
  // Each record is kept in shop_goods_ for the search even when there is no list to show it; the
  // kept copy is made before the row takes the record by move.
  for (ShopGoodsRecord& goods : ReadShopGoods(reply, *pinyin)) {
    shop_goods_.push_back(goods);
    if (!controls_.all_good_list) continue;
    auto* row = new ShopGoodsListItemUI;
    controls_.all_good_list->Add(row);
    row->SetGoods(std::move(goods));
  }
}

bool MainWnd::SearchShopGoods(EventArgs*) {
  if (!controls_.all_good_search_in || !controls_.all_good_search_list) return true;
  const std::wstring text = nbase::UTF8ToUTF16(nbase::UTF16ToUTF8(controls_.all_good_search_in->GetText()));
  // The old results go first, so text that is empty or only the placeholder leaves the list empty.
  controls_.all_good_search_list->RemoveAll();
  if (!IsSearchText(text, kGoodsSearchPlaceholder)) return true;
  for (const ShopGoodsRecord& goods : shop_goods_) {
    if (!ShopGoodsMatches(goods, text)) continue;
    auto* row = new ShopGoodsListItemUI;
    controls_.all_good_search_list->Add(row);
    row->SetGoods(goods);
  }
  return true;
}

bool MainWnd::SearchOrders(EventArgs*) {
  if (!controls_.order_search_in || !controls_.order_search_list) return true;
  const std::wstring text = nbase::UTF8ToUTF16(nbase::UTF16ToUTF8(controls_.order_search_in->GetText()));
  // As with the goods: the list is cleared first, then only orders whose number matches the text
  // get a row.
  controls_.order_search_list->RemoveAll();
  if (!IsSearchText(text, kOrderSearchPlaceholder)) return true;
  for (const OrderRecord& order : orders_) {
    if (!OrderNumberMatches(order, text)) continue;
    auto* row = new OrderListItemUI;
    controls_.order_search_list->Add(row);
    row->SetOrder(order.goods, order);
  }
  return true;
}

}  // namespace ui
