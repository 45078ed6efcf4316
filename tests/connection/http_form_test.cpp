/*
 * Checks the form helpers. PercentEncode turns every byte outside letters, digits and -._~ into
 * %XX with upper-case hex, and HttpForm joins name=value pairs with & in the order they were
 * added. IsSafeRequestText rejects any CR, LF or zero byte.
 */
#include "connection/http_form.h"

#include <gtest/gtest.h>

namespace {

TEST(HttpFormTest, EncodesValuesSoTheyStayOneValue) {
  struct Case {
    const char* name;
    std::string value;
    std::string encoded;
  } cases[] = {
      {"ids and numbers unchanged", "1234567890", "1234567890"},
      {"unreserved kept", "Ab-._~9", "Ab-._~9"},
      {"pair separators", "a&b=c", "a%26b%3Dc"},
      {"line break and header", "7\r\nX-Injected: 1", "7%0D%0AX-Injected%3A%201"},
      {"zero byte", std::string("a\0b", 3), "a%00b"},
      {"utf-8 text", "客服", "%E5%AE%A2%E6%9C%8D"},
      {"query characters", "?#/+%", "%3F%23%2F%2B%25"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each UTF-8 byte of non-ASCII text is encoded on its own, three bytes per character in the
    // example.
    EXPECT_EQ(net::PercentEncode(c.value), c.encoded);
  }
}

TEST(HttpFormTest, JoinsPairsInOrderWithEmptyValues) {
  EXPECT_EQ(net::HttpForm().Add("mallUserId", "7").Add("storeId", "9").Add("page", "").Add("pageSize", "").Text(),
            "mallUserId=7&storeId=9&page=&pageSize=");
  // An empty form gives empty text, not a lone separator.
  EXPECT_EQ(net::HttpForm().Text(), "");
}

TEST(HttpFormTest, RequestTextWithLineEndsIsUnsafe) {
  EXPECT_TRUE(net::IsSafeRequestText("/lumora/mall/kefu/getGoods?"));
  EXPECT_FALSE(net::IsSafeRequestText("a\rb"));
  EXPECT_FALSE(net::IsSafeRequestText("a\nb"));
  EXPECT_FALSE(net::IsSafeRequestText(std::string("a\0b", 3)));
}

}  // namespace
