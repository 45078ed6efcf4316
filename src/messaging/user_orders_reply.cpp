/*
 * Turns the user-orders reply into UserOrder values and builds the order-card JSON the panel
 * sends. ReadUserOrders takes the reply's JSON text, requires code 1, then walks data.list,
 * handing each item to ReadOrder. The first item ReadOrder rejects ends the walk, and the orders
 * before it are kept. OrderCardJson works from one UserOrder alone and uses only its first goods
 * line.
 */
#include "messaging/user_orders_reply.h"

#include <boost/property_tree/json_parser.hpp>
#include <cstdint>
#include <sstream>

#include "core/json_util.h"
#include "framework/base/logger.h"
#include "messaging/incoming_envelope.h"

namespace pt = boost::property_tree;

namespace {

constexpr char kLogSource[] = "user_orders_reply";

// True only when the key exists and its first match is a leaf with no children, so an object or
// array under marketPrice does not count.
bool Has(const pt::ptree& tree, const char* key) {
  auto found = tree.find(key);
  return found != tree.not_found() && found->second.empty();
}

// False when the order lacks what the panel cannot do without.
bool ReadOrder(const pt::ptree& item, UserOrder* order) {
  static const pt::ptree kNoGoods;
  // A missing goods member yields no lines, and the order can still pass.
  for (const auto& line : item.get_child("goods", kNoGoods)) {
    if (!Has(line.second, "marketPrice") || !Has(line.second, "couponAmount")) return false;
    OrderGoodsLine goods;
    goods.images = ReadText(line.second, "images");
    goods.title = ReadText(line.second, "title");
    goods.params = ReadText(line.second, "params");
    goods.marketPrice = ReadText(line.second, "marketPrice");
    goods.couponAmount = ReadText(line.second, "couponAmount");
    order->goods.push_back(std::move(goods));
  }
  // Stands for a missing or non-numeric status. It lies below INT32_MIN, so the range check would
  // refuse it too. A status like "3000000000" parses but exceeds INT32_MAX, so that order is
  // refused.
  constexpr long long kNoStatus = -9223372036854775807LL;
  const long long status = ReadWholeNumber(item, "orderStatus", kNoStatus);
  if (status == kNoStatus || status < INT32_MIN || status > INT32_MAX) return false;
  order->orderStatus = static_cast<int>(status);
  order->orderNo = ReadText(item, "orderNo");
  order->orderAmount = ReadText(item, "orderAmount");
  order->addDate = ReadText(item, "addDate");
  order->payDate = ReadText(item, "payDate");
  order->storeId = ReadText(item, "storeId");
  return true;
}

}  // namespace

std::vector<UserOrder> ReadUserOrders(const std::wstring& reply) {
  std::vector<UserOrder> orders;
  pt::ptree tree;
  const std::string json = ReplyJsonText(reply);
  // A missing code falls back to 0, so it fails the check just as code 2 would.
  if (json.empty() || !ParseJson(json, &tree) || ReadWholeNumber(tree, "code", 0) != 1) return orders;
  auto data = tree.find("data");
  if (data == tree.not_found()) return orders;
  auto list = data->second.find("list");
  if (list == data->second.not_found()) return orders;
  for (const auto& item : list->second) {
    UserOrder order;
    if (!ReadOrder(item.second, &order)) {
      QLOG_WAR(kLogSource, L"orders read up to an incomplete one: {0} kept") << orders.size();
      break;
    }
    orders.push_back(std::move(order));
  }
  return orders;
}

std::string OrderCardJson(const UserOrder& order, const std::string& agent_nickname,
                          const std::string& agent_avatar) {
  const OrderGoodsLine first = order.goods.empty() ? OrderGoodsLine() : order.goods.front();
  pt::ptree card;
  // push_back appends, so the members are written in the order of the calls below.
  auto put = [&card](const char* key, const std::string& value) {
    card.push_back(pt::ptree::value_type(key, pt::ptree(value)));
  };
  put("fromName", agent_nickname);
  put("goodTitle", first.title);
  put("orderNo", order.orderNo);
  put("goodImg", first.images);
  put("storeId", order.storeId);
  put("orderStatus", std::to_string(order.orderStatus));
  put("imageIconUrl", agent_avatar);
  put("msgString", "[订单]");
  put("orderAmount", order.orderAmount);
  std::ostringstream out;
  pt::write_json(out, card, true);
  return out.str();
}
