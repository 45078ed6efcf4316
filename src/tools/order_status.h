#pragma once
// The display texts of the service's order status codes, shared by the
// order rows, the order panel and the order-card bubble.

#include <string>

// 0 "已取消" to 8 "已退款"; any other code gives the empty text.
std::wstring OrderStatus(int code);
