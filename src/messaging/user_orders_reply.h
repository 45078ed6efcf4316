#pragma once
// The customer's orders as the user-orders call answers them, and the
// order-card JSON the order panel's send button carries.

#include <string>
#include <vector>

// One goods line of an order (UTF-8 texts).
struct OrderGoodsLine {
  std::string images, title, params, marketPrice, couponAmount;
};

// One order of the reply; the window turns it into its order record.
struct UserOrder {
  std::string orderNo, orderAmount, addDate, payDate, storeId;
  int orderStatus = 0;
  std::vector<OrderGoodsLine> goods;
};

// The orders of a reply whose `code` is 1, in reply order. Reading stops
// at the first order lacking a whole-number `orderStatus` or a goods line
// lacking `marketPrice` or `couponAmount`, keeping the orders before it; a
// reply without "{", not JSON or with another code gives none.
std::vector<UserOrder> ReadUserOrders(const std::wstring& reply);

// The order-card JSON of an order: indented, every value a string, members
// fromName, goodTitle, orderNo, goodImg, storeId, orderStatus,
// imageIconUrl, msgString ("[订单]"), orderAmount. Goods fields come from
// the first goods line (empty without one).
std::string OrderCardJson(const UserOrder& order, const std::string& agent_nickname,
                          const std::string& agent_avatar);
