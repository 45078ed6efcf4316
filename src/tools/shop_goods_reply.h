#pragma once
// The goods-list reply, read into the shop's goods entries.

#include <string>
#include <vector>

#include "tools/shop_goods_record.h"

class PinyinTable;

// The entries of a reply whose "code" is 1, in reply order, each with the
// pinyin forms of its name from the table. An unreadable reply, another
// code, or a missing "data" or "list" gives none; an entry lacking a
// required key, or whose number does not read as a 32-bit integer, is
// skipped. A log line says which, never an exception.
std::vector<ShopGoodsRecord> ReadShopGoods(const std::wstring& reply, const PinyinTable& pinyin);
