/*
 * Checks that ReadUserOrders turns an HTTP reply into orders, keeping those read before the first
 * order it cannot read in full. It also checks that OrderCardJson writes an order's card with its
 * members in a fixed order. Replies come from Reply, and the order-list cases run from one table.
 */
#include "messaging/user_orders_reply.h"

#include <gtest/gtest.h>

#include "core/json_util.h"

namespace {

// Puts a bare 200 status line and an empty header block before the body, then widens each byte to
// one wide character, since ReadUserOrders takes a wide reply.
std::wstring Reply(const std::string& body) {
  std::string text = "HTTP/1.1 200 OK\r\n\r\n" + body;
  return std::wstring(text.begin(), text.end());
}

// A "goods" member with two goods; the second has no "params", which the card test expects to read
// back as empty.
const char kGoods[] = R"("goods":[{"images":"/g1.png","title":"Tea","params":"1kg","marketPrice":"10","couponAmount":"1"},)"
                      R"({"images":"/g2.png","title":"Cup","marketPrice":"5","couponAmount":"0"}])";

// Each case gives the order numbers expected, in reply order. An order with a missing or unusable
// status or goods entry ends the list there, so later good orders are dropped too, as C is in
// "status missing stops".
TEST(UserOrdersReplyTest, OrdersAreReadUpToAnIncompleteOne) {
  // The status cases cover the 32-bit range: 2147483647 and -2147483648 are kept, and one past
  // either end stops. 4294967299 is 2^32 + 3, so its low 32 bits would read as 3; it stops as
  // well. A numeric string such as "1" is accepted as a status.
  struct Case {
    const char* name;
    std::string body;
    std::vector<std::string> order_numbers;
  } cases[] = {
      {"two orders",
       std::string(R"({"code":1,"data":{"list":[{"orderNo":"A","orderStatus":3,)") + kGoods +
           R"(},{"orderNo":"B","orderStatus":"1","goods":[]}]}})",
       {"A", "B"}},
      {"status missing stops", R"({"code":1,"data":{"list":[{"orderNo":"A","orderStatus":2},{"orderNo":"B"},)"
                               R"({"orderNo":"C","orderStatus":2}]}})",
       {"A"}},
      {"status not whole", R"({"code":1,"data":{"list":[{"orderNo":"A","orderStatus":"paid"}]}})", {}},
      // A status wider than 32 bits would wrap into another status.
      {"status at the 32-bit ends", R"({"code":1,"data":{"list":[{"orderNo":"A","orderStatus":2147483647},)"
                                    R"({"orderNo":"B","orderStatus":-2147483648}]}})",
       {"A", "B"}},
      {"status past the largest stops",
       R"({"code":1,"data":{"list":[{"orderNo":"A","orderStatus":1},{"orderNo":"B","orderStatus":2147483648}]}})",
       {"A"}},
      {"status past the smallest stops",
       R"({"code":1,"data":{"list":[{"orderNo":"A","orderStatus":"-2147483649"}]}})", {}},
      {"status wrapping to a real one stops",
       R"({"code":1,"data":{"list":[{"orderNo":"A","orderStatus":4294967299}]}})", {}},
      {"price missing stops",
       R"({"code":1,"data":{"list":[{"orderNo":"A","orderStatus":1,"goods":[{"marketPrice":"1"}]}]}})",
       {}},
      {"code not 1", R"({"code":0,"data":{"list":[{"orderNo":"A","orderStatus":1}]}})", {}},
      {"no list", R"({"code":1,"data":{}})", {}},
      {"no brace", "ERROR: timed out", {}},
      {"not JSON", R"({"code":1,"data":)", {}},
  };
  for (const Case& c : cases) {
    // Names the failing case in every expectation of this pass.
    SCOPED_TRACE(c.name);
    std::vector<std::string> numbers;
    for (const UserOrder& order : ReadUserOrders(Reply(c.body))) numbers.push_back(order.orderNo);
    EXPECT_EQ(numbers, c.order_numbers);
  }
}

TEST(UserOrdersReplyTest, CardJsonKeepsItsMemberOrder) {
  std::vector<UserOrder> orders = ReadUserOrders(Reply(
      std::string(R"({"code":1,"data":{"list":[{"orderNo":"A1","orderAmount":12.5,"addDate":"d","payDate":"p",)"
                  R"("storeId":9,"orderStatus":3,)") +
      kGoods + "}]}}"));
  ASSERT_EQ(orders.size(), 1u);
  const UserOrder& order = orders[0];
  ASSERT_EQ(order.goods.size(), 2u);
  EXPECT_EQ(order.goods[1].params, "");
  EXPECT_EQ(order.orderStatus, 3);
  EXPECT_EQ(order.addDate, "d");
  // Members come out as fromName, goodTitle, orderNo, goodImg, storeId, orderStatus, imageIconUrl,
  // msgString, orderAmount, all as strings, indented four spaces, with slashes written as "\/".
  // Only the first good's title and image are used.
  EXPECT_EQ(OrderCardJson(order, "小王", "/a/b.png"),
            "{\n    \"fromName\": \"小王\",\n    \"goodTitle\": \"Tea\",\n    \"orderNo\": \"A1\",\n"
            "    \"goodImg\": \"\\/g1.png\",\n    \"storeId\": \"9\",\n    \"orderStatus\": \"3\",\n"
            "    \"imageIconUrl\": \"\\/a\\/b.png\",\n    \"msgString\": \"[订单]\",\n    \"orderAmount\": \"12.5\"\n}\n");
  UserOrder bare;
  // An order with no fields and no goods still yields all nine members, with an empty title.
  boost::property_tree::ptree card = ParseJson(OrderCardJson(bare, "n", ""));
  EXPECT_EQ(card.get<std::string>("goodTitle"), "");
  EXPECT_EQ(card.size(), 9u);
}

}  // namespace
