/*
 * Turns a service order status code into its display text by indexing a nine-entry table.
 */
#include "tools/order_status.h"

#include <array>

namespace {

constexpr std::array<const wchar_t*, 9> kStatusTexts = {
    L"已取消", L"待付款", L"已付款", L"已发货", L"已收货", L"退货退款", L"已评价", L"已完成", L"已退款",
};

}  // namespace

std::wstring OrderStatus(int code) {
  if (code < 0 || code >= static_cast<int>(kStatusTexts.size())) return {};
  return kStatusTexts[static_cast<std::size_t>(code)];
}
