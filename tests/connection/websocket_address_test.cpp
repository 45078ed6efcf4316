/*
 * Checks how ChatAddress builds its chat URLs and how RedactChatAddress hides tokens. Both forms
 * share the host, port and the first query parameters. Standard ends with clientBizType and mapId,
 * while Mobile carries a mobile parameter before mapId. The token is percent-encoded so that its
 * characters stay inside its own parameter.
 */
#include <gtest/gtest.h>

#include <string>

#include "connection/websocket_client.h"

namespace ui {
namespace {

TEST(ChatAddress, BuildsBothFormsAndKeepsTheTokenInsideItsOwnParameter) {
  ChatAddress address;
  address.host = "chat.example";
  address.port = 22345;
  address.token = "abc.DEF-1_2";
  address.unique_id = "0123456789ABCDEF";
  address.map_id = 0;
  EXPECT_EQ(address.Standard(),
            "ws://chat.example:22345/im?token=abc.DEF-1_2&uniqueId=0123456789ABCDEF&device=3&pc=1"
            "&clientBizType=1&mapId=0");
  EXPECT_EQ(address.Mobile(""),
            "ws://chat.example:22345/im?token=abc.DEF-1_2&uniqueId=0123456789ABCDEF&device=3&pc=1&mobile=&mapId=0");

  // A token from the service cannot add parameters or a fragment.
  address.token = "t&device=9#x y";
  // The characters &, =, # and space become %26, %3D, %23 and %20, so the token cannot add a
  // device parameter or start a fragment.
  EXPECT_EQ(address.Standard(),
            "ws://chat.example:22345/im?token=t%26device%3D9%23x%20y&uniqueId=0123456789ABCDEF&device=3&pc=1"
            "&clientBizType=1&mapId=0");
}

TEST(ChatAddress, RedactionHidesEveryTokenValue) {
  struct Case {
    const char* name;
    std::string url;
    std::string redacted;
  } cases[] = {
      {"standard", "ws://h:1/im?token=secret&uniqueId=U&mapId=0", "ws://h:1/im?token=***&uniqueId=U&mapId=0"},
      {"token last", "ws://h:1/im?uniqueId=U&token=secret", "ws://h:1/im?uniqueId=U&token=***"},
      {"empty token", "ws://h:1/im?token=&mapId=0", "ws://h:1/im?token=***&mapId=0"},
      {"no token", "ws://h:1/im?mapId=0", "ws://h:1/im?mapId=0"},
      {"every token, not only the first", "ws://h:1/im?token=a1&mapId=0&token=b2&x=token=c3",
       "ws://h:1/im?token=***&mapId=0&token=***&x=token=***"},
  };
  // Each token= value is replaced by *** up to the next & or the end. This holds even when the
  // value is empty or sits inside another parameter's value, as with x=token=c3.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RedactChatAddress(c.url), c.redacted);
  }
}

}  // namespace
}  // namespace ui
