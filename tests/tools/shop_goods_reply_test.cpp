// The goods-list reply: an entry whose number does not fit its 32-bit field
// is left out (never wrapped into another value), the others kept in order.

#include "tools/shop_goods_reply.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/pinyin_table.h"
#include "framework/base/string_util.h"

namespace {

// The price and inventory are spliced in raw, so the caller chooses their JSON type: "\"59.00\""
// gives a string and "59.5" or "3" a number.
std::string Entry(const std::string& spu, const std::string& market_price, const std::string& inventory) {
  return R"({"spuNo":")" + spu + R"(","name":"保温杯","marketPrice":)" + market_price +
         R"(,"singlePrice":"9.9","supplyPrice":"8","officalPrice":"12","goodType":1,"inventoryManner":0,)"
         R"("status":1,"inventory":)" + inventory + "}";
}

// Each case entry comes before a fixed entry "last". A dropped entry leaves a list of one item,
// which must still be "last". 2147483647 is the largest int32_t, and 4294967296 is 2^32, whose low
// 32 bits are zero.
TEST(ShopGoodsReplyTest, EntriesWithNumbersOutOfTheirRangeAreLeftOut) {
  struct Case {
    const char* name;
    std::string entry;
    bool kept;
    int32_t inventory;
  } cases[] = {
      {"largest inventory", Entry("a", "\"59.00\"", "2147483647"), true, 2147483647},
      {"inventory one over", Entry("b", "\"59.00\"", "2147483648"), false, 0},
      {"inventory wrapping to zero", Entry("c", "\"59.00\"", "4294967296"), false, 0},
      {"price as a number", Entry("d", "59.5", "3"), true, 3},
      {"inventory as a whole real", Entry("e", "\"59.00\"", "3.0"), true, 3},
      {"inventory as a text past the largest", Entry("f", "\"59.00\"", "\"2147483648\""), false, 0},
  };
  const PinyinTable pinyin;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string body = R"({"code":1,"data":{"list":[)" + c.entry + "," + Entry("last", "\"1\"", "1") + "]}}";
    const std::vector<ShopGoodsRecord> goods = ReadShopGoods(nbase::UTF8ToUTF16(body), pinyin);
    // The reply keeps its entries in order, so a kept case entry is front() and "last" is back().
    ASSERT_EQ(goods.size(), c.kept ? 2u : 1u);
    EXPECT_EQ(goods.back().spuNo, "last");
    if (c.kept) {
      EXPECT_EQ(goods.front().inventory, c.inventory);
    }
  }
}

}  // namespace
