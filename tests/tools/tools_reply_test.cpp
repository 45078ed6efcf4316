// Numbers of the goods, order and agent replies: a 32-bit member that does
// not fit is refused, never wrapped, and a price that is no finite number
// is refused, never shown as "inf" or "nan".

#include "tools/tools_reply.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <limits>
#include <string>

#include "connection/reply_json.h"

namespace {

Json::Value Object(const std::string& json) {
  Json::Value object;
  EXPECT_TRUE(net::ParseJsonText(json, &object)) << json;
  return object;
}

TEST(ToolsReplyTest, A32BitMemberFitsOrIsRefused) {
  struct Case {
    const char* value;  // the member's JSON
    bool read;
    int32_t number;
  } cases[] = {
      {"2147483647", true, 2147483647},
      {"-2147483648", true, -2147483647 - 1},
      {"2147483648", false, 0},
      {"-2147483649", false, 0},
      {"4294967296", false, 0},  // would wrap to 0
      {"9223372036854775807", false, 0},
      {"18446744073709551615", false, 0},
      {"2147483648.0", false, 0},
      {"7.0", true, 7},
      {"7.5", false, 0},
      {"\"2147483647\"", true, 2147483647},
      {"\"2147483648\"", false, 0},
      {"\"-12\"", true, -12},
      {"\"12 \"", false, 0},
      {"\"\"", false, 0},
      {"true", false, 0},
      {"null", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    const Json::Value object = Object(std::string("{\"n\":") + c.value + "}");
    int32_t number = 0;
    EXPECT_EQ(ReadMemberInt32(object, "n", &number), c.read);
    EXPECT_EQ(number, c.number);
  }
  int32_t number = 0;
  EXPECT_FALSE(ReadMemberInt32(Object("{}"), "n", &number));
}

TEST(ToolsReplyTest, ANumberThatIsNotFiniteIsNoText) {
  // This reader refuses a reply with 1e400 whole; others (and later
  // versions of this one) give infinity for it, so the values are made here.
  struct Case {
    const char* name;
    Json::Value value;
    bool read;
    std::string text;
  } cases[] = {
      {"fraction", Json::Value(12.5), true, "12.5"},
      {"whole real", Json::Value(100.0), true, "100"},
      {"negative", Json::Value(-0.25), true, "-0.25"},
      {"largest", Json::Value(std::numeric_limits<double>::max()), true, "1.7976931348623157e+308"},
      {"infinity", Json::Value(std::numeric_limits<double>::infinity()), false, ""},
      {"minus infinity", Json::Value(-std::numeric_limits<double>::infinity()), false, ""},
      {"not a number", Json::Value(std::numeric_limits<double>::quiet_NaN()), false, ""},
      {"a text stays its text", Json::Value("1e400"), true, "1e400"},
      {"whole number", Json::Value(59), true, "59"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Json::Value object(Json::objectValue);
    object["price"] = c.value;
    std::string text;
    EXPECT_EQ(ReadMemberText(object, "price", &text), c.read);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(MemberText(object, "price"), c.text);
  }
}

}  // namespace
