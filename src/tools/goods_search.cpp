/*
 * Tests goods records and orders against the text of a search box. Names and order numbers are
 * converted from UTF-8 and must contain the text exactly; the pinyin fields are searched with the
 * text's ASCII letters upper-cased.
 */
#include "tools/goods_search.h"

#include "framework/base/string_util.h"

namespace {

std::wstring UpperAscii(std::wstring text) {
  for (wchar_t& c : text) {
    // Only a to z are raised; every other character, full-width letters included, stays as it is.
    if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
  }
  return text;
}

}  // namespace

bool IsSearchText(const std::wstring& text, const wchar_t* placeholder) {
  return !text.empty() && text != placeholder;
}

bool ShopGoodsMatches(const ShopGoodsRecord& goods, const std::wstring& text) {
  if (goods.name.empty()) return false;
  if (nbase::UTF8ToUTF16(goods.name).find(text) != std::wstring::npos) return true;
  const std::wstring upper = UpperAscii(text);
  return goods.namePinyin.find(upper) != std::wstring::npos || goods.nameInitials.find(upper) != std::wstring::npos;
}

bool OrderNumberMatches(const OrderRecord& order, const std::wstring& text) {
  return !order.orderNo.empty() && nbase::UTF8ToUTF16(order.orderNo).find(text) != std::wstring::npos;
}
