#pragma once
// An order and its goods lines as the order panel, the order search and the
// order details window carry them. Plain values, copied whenever handed on.

#include <string>
#include <vector>

// One goods line of an order. UTF-8 texts as the service sends them.
struct GoodsRecord {
  std::string images;        // the goods picture address (one address)
  std::string title;
  std::string params;        // specification text
  std::string marketPrice;   // list price text
  std::string couponAmount;  // discount text
  // The price after the discount; only the order details fill it.
  std::string currentPrice;
};

// The consignee block of an order.
struct OrderAddress {
  std::wstring name;
  std::wstring mobile;
  std::wstring region;
  std::wstring addr;
};

struct OrderRecord {
  std::wstring statusText;  // OrderStatus of the order's status code
  std::string addDate;
  std::string payDate;
  std::string orderNo;
  std::string orderAmount;
  std::wstring totalText;  // the details' total, from "orderAmount"
  std::vector<GoodsRecord> goods;  // in reply order
  std::vector<std::wstring> logistics;
  OrderAddress address;
  GoodsRecord firstGoods;
  // The order-card JSON the order panel builds; the row's send_order
  // button carries it as its data id.
  std::string cardJson;
};
