/*
 * Checks how a wide reply text becomes JSON and how a field is read from it as text.
 * ParseReplyJson accepts a bare body or one behind a status line and headers. ReadText then takes
 * one field from the parsed object. A reply that fails to parse leaves nothing to read, and the
 * output stays empty.
 */
#include "connection/reply_json.h"

#include <gtest/gtest.h>
#include <json/json.h>

namespace {

TEST(ReplyJsonTest, TheJsonStartsAtTheFirstBrace) {
  struct Case {
    const char* name;
    std::wstring reply;
    bool parsed;
    std::string token;
  } cases[] = {
      {"body only", L"{\"code\":1,\"token\":\"t\"}", true, "t"},
      {"after the status line and headers",
       L"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n{\"code\":1,\"token\":\"t\"}", true, "t"},
      {"chinese text", L"{\"code\":1,\"token\":\"客服\"}", true, "客服"},
      {"no brace", L"HTTP/1.1 502 Bad Gateway\r\n\r\n", false, ""},
      {"failed request", L"ERROR: connect failed", false, ""},
      {"cut off", L"{\"code\":1,\"token\":\"t", false, ""},
  };
  // The token is read even when parsing failed, so a failed parse must leave root with no token
  // field that ReadText could find.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Json::Value root;
    EXPECT_EQ(net::ParseReplyJson(c.reply, &root), c.parsed);
    std::string token;
    EXPECT_EQ(net::ReadText(root, "token", &token), c.parsed);
    EXPECT_EQ(token, c.token);
  }
}

TEST(ReplyJsonTest, IdsReadAsTextWhetherSentAsNumbersOrTexts) {
  Json::Value object;
  ASSERT_TRUE(net::ParseJsonText(
      R"({"text":"1001","int":1001,"negative":-7,"big":18446744073709551615,"real":1.5,"flag":true,"none":null})",
      &object));
  struct Case {
    const char* key;
    bool read;
    std::string text;
  } cases[] = {
      {"text", true, "1001"},  {"int", true, "1001"},  {"negative", true, "-7"},
      {"big", true, "18446744073709551615"},           {"real", false, ""},
      {"flag", false, ""},     {"none", false, ""},    {"missing", false, ""},
  };
  // Integers read as decimal text, whether negative or as large as the biggest unsigned 64-bit
  // value. Reals, booleans, null and missing keys read nothing and leave out empty.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    std::string out;
    EXPECT_EQ(net::ReadText(object, c.key, &out), c.read);
    EXPECT_EQ(out, c.text);
  }
  std::string out;
  EXPECT_FALSE(net::ReadText(Json::Value(Json::arrayValue), "text", &out));
}

}  // namespace
