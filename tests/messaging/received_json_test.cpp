#include "messaging/received_json.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <boost/property_tree/ptree.hpp>
#include <string>
#include <vector>

#include "core/json_util.h"
#include "messaging/incoming_envelope.h"

namespace {

// Texts a reader may take differently; the client read each of them with
// the tree reader before, and must take or refuse each one as it did.
const std::vector<std::pair<const char*, std::string>>& OddTexts() {
  static const std::vector<std::pair<const char*, std::string>> texts = {
      {"plain", R"({"a":"x","b":1})"},
      {"blanks everywhere", " \t\n{ \"a\" : \"x\" , \"b\" : [ 1 , 2 ] }\n "},
      {"number forms", R"({"a":0,"b":-0,"c":1.5e3,"d":1E+05,"e":34.0,"f":-12,"g":1e-400,"h":0.25})"},
      {"integers past 64 bits", R"({"a":99999999999999999999,"b":18446744073709551615,"c":-9223372036854775809})"},
      {"leading zero", R"({"a":01})"},
      {"negative leading zero", R"({"a":-01})"},
      {"dot without digits", R"({"a":1.})"},
      {"dot before exponent", R"({"a":0.e1})"},
      {"plus sign", R"({"a":+1})"},
      {"minus alone", R"({"a":-})"},
      {"minus before dot", R"({"a":-.5})"},
      {"exponent without digits", R"({"a":1e})"},
      {"hexadecimal", R"({"a":0x10})"},
      {"keywords", R"({"a":true,"b":false,"c":null})"},
      {"keyword cut", R"({"a":tru})"},
      {"keyword too long", R"({"a":truex})"},
      {"special float", R"({"a":NaN})"},
      {"block comment", R"({/*c*/"a":1})"},
      {"line comment", "{\"a\":1 //c\n}"},
      {"comment after", R"({"a":1}/**/)"},
      {"trailing comma in object", R"({"a":1,})"},
      {"trailing comma in array", R"({"a":[1,]})"},
      {"single quotes", R"({'a':1})"},
      {"bare key", R"({a:1})"},
      {"numeric key", R"({1:1})"},
      {"garbage after", R"({"a":1} x)"},
      {"second value", R"({"a":1}{"b":2})"},
      {"empty text", ""},
      {"blanks only", "  \n "},
      {"empty object", "{}"},
      {"empty name", R"({"":1})"},
      {"array", R"([{"a":1}])"},
      {"string", R"("text")"},
      {"number", "5"},
      {"raw line feed in a string", "{\"a\":\"x\ny\"}"},
      {"raw tab in a string", "{\"a\":\"x\ty\"}"},
      {"raw NUL in a string", std::string("{\"a\":\"x\0y\"}", 11)},
      {"raw control outside", "{\"a\":1\x01}"},
      {"escapes", R"({"a":"\"\\\/\b\f\n\r\t\u0041\u00e9\u4e2d"})"},
      {"escaped NUL", R"({"a":"x\u0000y"})"},
      {"surrogate pair", R"({"a":"\ud83d\ude00"})"},
      {"lone high surrogate", R"({"a":"\ud800"})"},
      {"high surrogate then letter", R"({"a":"\ud800x"})"},
      {"high surrogate then other escape", R"({"a":"\ud800\u0041"})"},
      {"two high surrogates", R"({"a":"\ud800\ud800"})"},
      {"lone low surrogate", R"({"a":"\udc00"})"},
      {"short unicode escape", R"({"a":"\u12"})"},
      {"bad escape", R"({"a":"\x"})"},
      {"upper-case u escape", R"({"a":"\U0041"})"},
      {"unterminated string", R"({"a":"x)"},
      {"UTF-8 text", "{\"a\":\"\xe4\xb8\xad\xe6\x96\x87 \xf0\x9f\x98\x80\"}"},
      {"stray trail byte", "{\"a\":\"\x80\"}"},
      {"cut sequence", "{\"a\":\"\xe4\xb8\"}"},
      {"five-byte lead", "{\"a\":\"\xf8\x80\x80\x80\x80\"}"},
      {"UTF-8 outside a string", "{\"a\":1\xc2\xa0}"},
      {"byte-order mark", "\xef\xbb\xbf{\"a\":1}"},
      {"0xEF skips three bytes whatever they are", "\xefxy{\"a\":1}"},
      {"0xEF alone", "\xef"},
      {"nested", R"({"a":{"b":[{"c":"d"},[],{}]},"e":[]})"},
      {"nesting of 500", "{\"a\":" + std::string(500, '[') + std::string(500, ']') + "}"},
      {"unbalanced", R"({"a":[1})"},
      {"missing colon", R"({"a" 1})"},
      {"missing comma", R"({"a":1 "b":2})"},
  };
  return texts;
}

// The text of every member, as both readers give it.
std::vector<std::string> MemberTexts(const boost::property_tree::ptree& tree) {
  std::vector<std::string> texts;
  for (const auto& member : tree) texts.push_back(member.first + "=" + ReadText(tree, member.first));
  return texts;
}

bool IsTreeObject(const boost::property_tree::ptree& tree) {
  if (tree.empty()) return false;
  for (const auto& member : tree) {
    if (member.first.empty()) return false;
  }
  return true;
}

std::vector<std::string> MemberTexts(const Json::Value& tree) {
  std::vector<std::string> texts;
  for (const std::string& name : tree.getMemberNames()) texts.push_back(name + "=" + ReadText(tree, name));
  return texts;
}

TEST(ReceivedJsonTest, TakesAndRefusesWhatTheTreeReaderDid) {
  for (const auto& [name, text] : OddTexts()) {
    SCOPED_TRACE(name);
    boost::property_tree::ptree tree;
    const bool tree_took = ParseJson(text, &tree) && !text.empty();
    Json::Value root;
    const bool took = ParseReceivedJson(text, &root);
    ASSERT_EQ(took, tree_took);
    if (!took) {
      EXPECT_TRUE(root.isNull());
      continue;
    }
    // An envelope must be an object with named members.
    ASSERT_EQ(IsJsonObject(root), IsTreeObject(tree));
    if (!IsTreeObject(tree)) continue;
    // Member order may differ; every member reads alike.
    std::vector<std::string> expected = MemberTexts(tree);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(MemberTexts(root), expected);
  }
}

TEST(ReceivedJsonTest, ScalarsReadAsTheirText) {
  Json::Value root;
  ASSERT_TRUE(ParseReceivedJson(
      R"({"kind":34,"kindText":"34","real":34.0,"exp":1e2,"neg":-0,"big":99999999999999999999,)"
      R"("yes":true,"none":null,"blank":" 7 ","plus":"+7","tail":"7x","empty":{},"list":[1],"obj":{"k":"v"}})",
      &root));
  struct Case {
    const char* key;
    std::string text;
    long long number;
  } cases[] = {
      {"kind", "34", 34},  {"kindText", "34", 34}, {"real", "34.0", -1}, {"exp", "1e2", -1},
      {"neg", "-0", 0},    {"big", "99999999999999999999", -1},        {"yes", "true", -1},
      {"none", "null", -1}, {"blank", " 7 ", 7},  {"plus", "+7", 7},     {"tail", "7x", -1},
      {"empty", "", -1},   {"list", "", -1},     {"obj", "", -1},       {"missing", "", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(ReadText(root, c.key), c.text);
    EXPECT_EQ(ReadWholeNumber(root, c.key, -1), c.number);
  }
  // A member holding one value, as the sender's name and avatar must.
  EXPECT_NE(ReadLeaf(root, "kind"), nullptr);
  EXPECT_NE(ReadLeaf(root, "empty"), nullptr);
  EXPECT_EQ(ReadLeaf(root, "list"), nullptr);
  EXPECT_EQ(ReadLeaf(root, "obj"), nullptr);
  EXPECT_EQ(ReadLeaf(root, "missing"), nullptr);
  // Reading members of what is not an object finds nothing.
  EXPECT_EQ(ReadText(root["list"], "k"), "");
  EXPECT_EQ(ReadWholeNumber(Json::Value("5"), "k", -1), -1);
}

TEST(ReceivedJsonTest, DeepNestingIsRefusedNotACrash) {
  const std::string deep = std::string(200000, '[') + std::string(200000, ']');
  Json::Value root;
  EXPECT_FALSE(ParseReceivedJson(deep, &root));
  EXPECT_TRUE(root.isNull());
}

}  // namespace
