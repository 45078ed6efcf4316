#include "tools/order_info_wnd.h"

#include "connection/http_client.h"
#include "framework/base/logger.h"
#include "framework/base/string_util.h"
#include "framework/ui/list_box.h"
#include "tools/detailed_order_item_ui.h"
#include "tools/order_reply.h"
#include "tools/tools_road.h"

namespace ui {

namespace {

constexpr const char* kLogSource = "order_info_wnd";

}  // namespace

OrderInfoWnd* OrderInfoWnd::Open(const std::wstring& order_no) {
  auto* wnd = new OrderInfoWnd;
  wnd->SetOrderNo(order_no);
  // A window that failed to build has destroyed itself; the kit frees it.
  if (!wnd->Create(nullptr, kTitle, kStyle, 0)) return nullptr;
  wnd->Resize(kWidth, kHeight);
  wnd->CenterWindow();
  return wnd;
}

OrderInfoWnd::OrderInfoWnd() : http_client_(std::make_shared<HttpClient>()) {
  http_client_->SetCancel(ToolsRoadsCancel());
}

OrderInfoWnd::~OrderInfoWnd() = default;

void OrderInfoWnd::InitWindow() {
  order_list_info_ = dynamic_cast<ListBox*>(FindControl(L"order_list_info_"));
  if (!order_list_info_) QLOG_ERR(kLogSource, L"the skin lacks order_list_info_");
  loading_ = true;
  // The number comes from a card a customer may have written; the client
  // percent-encodes it into the query.
  PostToolsWork<std::wstring>(
      ToolsRoad::kService,
      [client = http_client_, order_no = nbase::UTF16ToUTF8(order_no_)] { return client->GetOrderInChat(order_no); },
      ToWeakCallback([this](std::wstring reply) { ShowOrder(reply); }));
}

void OrderInfoWnd::ShowOrder(const std::wstring& reply) {
  loading_ = false;
  OrderRecord order;
  ReadOrderInChat(reply, &order);
  // No logistics key is defined for the reply: the block says there is no
  // logistics information rather than showing lines of its own making.
  order.logistics = {std::wstring()};
  if (!order_list_info_) return;
  auto* details = new DetailedOrderItemUI;
  order_list_info_->Add(details);
  details->SetOrder(order, order.goods, order.logistics);
}

}  // namespace ui
