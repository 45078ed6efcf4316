/*
 * Tests ParseJson, which reads a reply into a boost property tree. Every value comes back as text,
 * and array elements have empty keys. The output tree is cleared whenever parsing fails, and a
 * nesting depth of more than 1000 is refused before the reader recurses. ReplyJsonText cuts a raw
 * reply down to the JSON part.
 */
#include "core/json_util.h"

#include <gtest/gtest.h>

namespace {

TEST(JsonUtilTest, ValuesAreTextsAndArraysHaveEmptyKeys) {
  boost::property_tree::ptree tree;
  ASSERT_TRUE(ParseJson(R"({"code":1,"id":"1","data":{"list":[{"n":"张三"},{"n":2.5}],"ok":true,"none":null}})",
                        &tree));
  EXPECT_EQ(tree.get<std::string>("code"), "1");
  // Numbers are kept as text, so code 1 and id "1" read back as the same int.
  EXPECT_EQ(tree.get<int>("code"), tree.get<int>("id"));
  const auto& list = tree.get_child("data.list");
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list.begin()->first, "");
  EXPECT_EQ(list.begin()->second.get<std::string>("n"), "张三");
  EXPECT_EQ(tree.get<std::string>("data.ok"), "true");
}

// Empty text is accepted but yields an empty tree. Every case clears the stale key first, whether
// or not it parses.
TEST(JsonUtilTest, EmptyAndMalformedTexts) {
  struct Case {
    const char* name;
    std::string text;
    bool ok;
  } cases[] = {
      {"empty", "", true},
      {"cut", "{\"code\":1,", false},
      {"not json", "ERROR: Invalid host", false},
      {"trailing garbage", "{\"a\":1} x", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    boost::property_tree::ptree tree;
    tree.put("stale", "1");
    EXPECT_EQ(ParseJson(c.text, &tree), c.ok);
    EXPECT_TRUE(tree.empty());
    EXPECT_TRUE(ParseJson(c.text).empty());
  }
}

// Levels alternate between "[" and an object with key k, and each is closed in reverse. Depth 3
// gives [{"k":[1]}].
std::string Nested(int depth, const std::string& inner) {
  std::string text;
  for (int i = 0; i < depth; ++i) text += (i % 2 == 0) ? "[" : "{\"k\":";
  text += inner;
  for (int i = depth - 1; i >= 0; --i) text += (i % 2 == 0) ? "]" : "}";
  return text;
}

// A reply nested deeper than any the service writes is refused before the
// recursive reader sees it: deep enough, it would overflow the stack.
TEST(JsonUtilTest, NestingBeyondTheLimitIsRefusedNotACrash) {
  struct Case {
    const char* name;
    std::string text;
    bool ok;
  } cases[] = {
      {"at the limit", Nested(1000, "1"), true},
      {"one deeper", Nested(1001, "1"), false},
      {"far deeper", Nested(200000, "1"), false},
      {"unclosed and deep", std::string(300000, '['), false},
      {"brackets in strings do not count", Nested(999, "\"" + std::string(5000, '[') + "\\\"{{\""), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    boost::property_tree::ptree tree;
    EXPECT_EQ(ParseJson(c.text, &tree), c.ok);
    // The tree is filled only when the text is accepted; a refused text leaves it empty.
    EXPECT_EQ(tree.empty(), !c.ok);
  }
}

// Text before the first brace is dropped and every carriage return is removed, even inside a
// string. Without a brace the result is empty.
TEST(JsonUtilTest, ReplyJsonStartsAtTheFirstBraceWithoutCarriageReturns) {
  EXPECT_EQ(ReplyJsonText(L"HTTP/1.1 200 OK\r\nA: b\r\n\r\n{\"a\":\r\n\"x\ry\"}"), "{\"a\":\n\"xy\"}");
  EXPECT_EQ(ReplyJsonText(L"ERROR: Reply timed out"), "");
  EXPECT_EQ(ReplyJsonText(L""), "");
}

}  // namespace
