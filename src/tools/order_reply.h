#pragma once
// The order-in-chat reply, read into the record the order details show.

#include <string>

#include "tools/order_record.h"

// The price after the discount: both texts read as decimal numbers and the
// difference written with two decimals, whatever the process's locale.
// False when either text is no finite decimal number.
bool CurrentPrice(const std::string& market_price, const std::string& coupon_amount, std::string* out);

// Fills the record's address, total and goods lines (with their price
// after the discount) from the reply. The reply's "code" is not read.
// False, with the record left empty, when the reply has no readable JSON
// or no "data" object; the details then show an empty block. A goods line
// without a readable "marketPrice" or "couponAmount" is skipped; missing
// texts are empty. Carriage returns are gone from every text.
bool ReadOrderInChat(const std::wstring& reply, OrderRecord* order);
