#pragma once
// What the goods and order searches match. Names and order numbers match
// by exact characters; the pinyin forms of a goods name match whatever
// the case of the ASCII letters typed.

#include <string>

#include "tools/order_record.h"
#include "tools/shop_goods_record.h"

// The search boxes' placeholders: searching for them finds nothing.
constexpr const wchar_t* kGoodsSearchPlaceholder = L"搜索商品信息";
constexpr const wchar_t* kOrderSearchPlaceholder = L"搜索订单编号";

// True when the text is something to search for: neither empty nor the
// box's placeholder.
bool IsSearchText(const std::wstring& text, const wchar_t* placeholder);

// A goods item with a name matches when the name holds the text as typed,
// or its full pinyin or pinyin initials hold the text in upper case.
bool ShopGoodsMatches(const ShopGoodsRecord& goods, const std::wstring& text);

// An order with a number matches when the number holds the text.
bool OrderNumberMatches(const OrderRecord& order, const std::wstring& text);
