/*
 * Reads the order-in-chat reply into an OrderRecord and works out each goods line's price after
 * the discount. The JSON is parsed through ParseToolsReply, and every text read loses its carriage
 * returns. Numbers are read with from_chars and written with to_chars, so the process locale does
 * not change them.
 */
#include "tools/order_reply.h"

#include <json/json.h>

#include <charconv>
#include <cmath>

#include "framework/base/logger.h"
#include "framework/base/string_util.h"
#include "tools/tools_reply.h"

namespace {

constexpr const char* kLogSource = "order_reply";

// Accepts only a non-empty text consumed whole as a finite number: "12.5" passes, while "12.5元", "
// 12", "" and "inf" fail.
bool ReadDecimal(const std::string& text, double* out) {
  const char* end = text.data() + text.size();
  auto result = std::from_chars(text.data(), end, *out);
  return !text.empty() && result.ec == std::errc() && result.ptr == end && std::isfinite(*out);
}

// The shown texts lose their carriage returns too: JSON may carry them
// escaped, out of reach of the rule applied to the raw reply.
std::string CleanText(const Json::Value& object, const char* key) {
  return DropCarriageReturns(MemberText(object, key));
}

std::wstring CleanWide(const Json::Value& object, const char* key) {
  return nbase::UTF8ToUTF16(CleanText(object, key));
}

}  // namespace

bool CurrentPrice(const std::string& market_price, const std::string& coupon_amount, std::string* out) {
  double market = 0, coupon = 0;
  if (!ReadDecimal(market_price, &market) || !ReadDecimal(coupon_amount, &coupon)) return false;
  // Money shows in yuan and fen, as the service writes its amounts.
  char text[400];
  // Fixed notation with two decimals: market "99.90" and coupon "10" give "89.90". A coupon above
  // the market price is written as it comes out, so "10" and "15" give "-5.00".
  auto result = std::to_chars(text, text + sizeof text, market - coupon, std::chars_format::fixed, 2);
  if (result.ec != std::errc()) return false;
  out->assign(text, result.ptr);
  return true;
}

bool ReadOrderInChat(const std::wstring& reply, OrderRecord* order) {
  *order = OrderRecord();
  Json::Value root;
  if (!ParseToolsReply(reply, true, "order details", &root)) return false;
  // A root that is not an object is treated as having no data, so the record stays empty and the
  // result is false.
  const Json::Value& data = root.isObject() ? root["data"] : Json::Value::nullSingleton();
  if (!data.isObject()) {
    QLOG_WAR(kLogSource, L"order details: the reply has no data");
    return false;
  }
  const Json::Value& addr = data["addr"];
  order->address.name = CleanWide(addr, "name");
  order->address.mobile = CleanWide(addr, "mobile");
  order->address.region = CleanWide(addr, "region");
  order->address.addr = CleanWide(addr, "addr");
  order->totalText = CleanWide(data, "orderAmount");

  const Json::Value& goods = data["goods"];
  // Without a goods array, the address and total still make the read a success.
  if (!goods.isArray()) return true;
  for (const Json::Value& item : goods) {
    GoodsRecord line;
    line.images = CleanText(item, "images");
    line.title = CleanText(item, "title");
    line.params = CleanText(item, "params");
    // A line is kept only when both prices are present and CurrentPrice can subtract them.
    // Otherwise it is logged and skipped, and the lines after it are still read.
    if (!ReadMemberText(item, "marketPrice", &line.marketPrice) ||
        !ReadMemberText(item, "couponAmount", &line.couponAmount) ||
        !CurrentPrice(line.marketPrice, line.couponAmount, &line.currentPrice)) {
      QLOG_WAR(kLogSource, L"order details: a goods line without readable prices is left out");
      continue;
    }
    line.marketPrice = DropCarriageReturns(line.marketPrice);
    line.couponAmount = DropCarriageReturns(line.couponAmount);
    order->goods.push_back(std::move(line));
  }
  return true;
}
