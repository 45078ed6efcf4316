/*
 * Parses the goods-list JSON reply into ShopGoodsRecord values. The reply must parse, carry code 1
 * and have an array at data.list. Each array item is read by ReadEntry, and a read entry gets
 * upper-case pinyin initials and full pinyin of its name. Entries that fail are counted and
 * reported in one log line after the loop.
 */
#include "tools/shop_goods_reply.h"

#include <json/json.h>

#include "core/pinyin_table.h"
#include "core/text_util.h"
#include "framework/base/logger.h"
#include "framework/base/string_util.h"
#include "tools/tools_reply.h"

namespace {

constexpr const char* kLogSource = "shop_goods_reply";

// The five text members read by MemberText never reject an entry. The prices and integers are
// required, and the && chain stops at the first failure, leaving later fields at their defaults;
// the caller then drops the whole entry.
bool ReadEntry(const Json::Value& item, ShopGoodsRecord* goods) {
  goods->spuNo = MemberText(item, "spuNo");
  goods->name = MemberText(item, "name");
  goods->title = MemberText(item, "title");
  goods->images = MemberText(item, "images");
  goods->publishDate = MemberText(item, "publishDate");
  return ReadMemberText(item, "marketPrice", &goods->marketPrice) &&
         ReadMemberText(item, "singlePrice", &goods->singlePrice) &&
         ReadMemberText(item, "supplyPrice", &goods->supplyPrice) &&
         ReadMemberText(item, "officalPrice", &goods->officalPrice) &&
         ReadMemberInt32(item, "goodType", &goods->goodType) &&
         ReadMemberInt32(item, "inventoryManner", &goods->inventoryManner) &&
         ReadMemberInt32(item, "status", &goods->status) && ReadMemberInt32(item, "inventory", &goods->inventory);
}

}  // namespace

std::vector<ShopGoodsRecord> ReadShopGoods(const std::wstring& reply, const PinyinTable& pinyin) {
  std::vector<ShopGoodsRecord> goods;
  Json::Value root;
  if (!ParseToolsReply(reply, false, "goods list", &root)) return goods;
  if (!ReplyCodeIsOne(root)) {
    QLOG_WAR(kLogSource, L"goods list: the service answered without code 1");
    return goods;
  }
  const Json::Value& data = root["data"];
  // data["list"] is indexed only when data is an object; otherwise a null value makes the isArray
  // check below fail.
  const Json::Value& list = data.isObject() ? data["list"] : Json::Value::nullSingleton();
  if (!list.isArray()) {
    QLOG_WAR(kLogSource, L"goods list: the reply has no list");
    return goods;
  }
  int skipped = 0;
  // Entries keep reply order, and a bad entry is skipped without ending the loop.
  for (const Json::Value& item : list) {
    ShopGoodsRecord entry;
    if (!ReadEntry(item, &entry)) {
      ++skipped;
      continue;
    }
    // The pinyin comes from the UTF-8 name, is upper-cased in ASCII only, and is then widened to
    // UTF-16.
    entry.nameInitials = nbase::UTF8ToUTF16(ToUpperAscii(pinyin.ToInitials(entry.name)));
    entry.namePinyin = nbase::UTF8ToUTF16(ToUpperAscii(pinyin.ToPinyin(entry.name)));
    goods.push_back(std::move(entry));
  }
  // One warning with the count, instead of one per entry.
  if (skipped > 0) QLOG_WAR(kLogSource, L"goods list: {0} entries without their required keys skipped") << skipped;
  return goods;
}
