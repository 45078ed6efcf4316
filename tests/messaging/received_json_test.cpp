/*
 * Holds the received-JSON reader to what the property-tree reader took or refused. One test
 * compares member texts against ParseJson into a ptree, another compares whole trees against a
 * fixed table of writings, and the rest check the scalar readers and deep nesting. Writing turns a
 * Json::Value into a canonical string so trees compare byte for byte, and Reading adds "refused"
 * for rejected texts. OddTexts feeds both comparisons, MoreTexts only the table one, and Readings
 * must hold an entry under every name in both lists.
 */
#include "messaging/received_json.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <boost/property_tree/ptree.hpp>
#include <string>
#include <vector>

#include "core/json_util.h"
#include "messaging/incoming_envelope.h"

namespace {

// Texts a reader may take differently; the client read each of them with
// the tree reader before, and must take or refuse each one as it did.
const std::vector<std::pair<const char*, std::string>>& OddTexts() {
  // The list is built once on first call and returned by reference; its names double as keys into
  // Readings, so a new text needs a reading under the same name.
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
  // ptree members come in source order, so the caller sorts this list before comparing.
  for (const auto& member : tree) texts.push_back(member.first + "=" + ReadText(tree, member.first));
  return texts;
}

// A ptree keeps an array as children with empty names and a scalar as a node without children, so
// only a node whose children all have names counts as an object, which leaves "{}" and {"":1}
// counted as no object.
bool IsTreeObject(const boost::property_tree::ptree& tree) {
  if (tree.empty()) return false;
  for (const auto& member : tree) {
    if (member.first.empty()) return false;
  }
  return true;
}

// getMemberNames returns names sorted, so this list is compared unsorted; that matches the sorted
// name=text lines of the tree side while no member name is a prefix of another, as with the names
// used here.
std::vector<std::string> MemberTexts(const Json::Value& tree) {
  std::vector<std::string> texts;
  for (const std::string& name : tree.getMemberNames()) texts.push_back(name + "=" + ReadText(tree, name));
  return texts;
}

// A tree written out whole, members in name order, every byte of a text
// that is not plain ASCII as \xNN, so that two trees read alike exactly
// when their writings are equal. A scalar that is not text is marked.
std::string Writing(const Json::Value& value) {
  std::string out;
  // Only objects, arrays, strings and null get a real writing, so a reader that kept a number or
  // keyword as anything but a string would write NOT TEXT and miss every expected reading.
  switch (value.type()) {
    case Json::objectValue: {
      out += "{";
      bool first = true;
      for (const std::string& name : value.getMemberNames()) {
        if (!first) out += ",";
        first = false;
        // Names go through the same string writing as values, so a name holding a NUL or a
        // non-ASCII byte is shown as \xNN too.
        out += Writing(Json::Value(name)) + ":" + Writing(value[name]);
      }
      return out + "}";
    }
    case Json::arrayValue: {
      out += "[";
      // The const char* from the conditional becomes a std::string once the result of Writing is
      // added to it.
      for (Json::ArrayIndex i = 0; i < value.size(); ++i) out += (i ? "," : "") + Writing(value[i]);
      return out + "]";
    }
    case Json::stringValue: {
      const char* begin = nullptr;
      const char* end = nullptr;
      // getString gives begin and end pointers, so an embedded NUL is walked over and written as
      // \x00 rather than ending the text, as the escaped NUL cases need.
      value.getString(&begin, &end);
      out += "'";
      for (const char* c = begin; c != end; ++c) {
        const auto byte = static_cast<unsigned char>(*c);
        // Backslash and the single quote are escaped as well, so neither can be mistaken for an
        // escape or for the closing quote; the "escapes" reading shows the backslash as \x5C.
        if (byte >= 0x20 && byte < 0x7F && byte != '\\' && byte != '\'') {
          out += *c;
        } else {
          char hex[8];
          // Each escape is four characters plus the terminating NUL, inside the eight-byte buffer.
          std::snprintf(hex, sizeof hex, "\\x%02X", byte);
          out += hex;
        }
      }
      return out + "'";
    }
    case Json::nullValue:
      return "NULL";
    default:
      return "NOT TEXT";
  }
}

// What the reader makes of a text: the tree's writing, or "refused".
std::string Reading(const std::string& text) {
  Json::Value root;
  // A refusal is split by whether root was left non-null; no reading expects the second form, so
  // every refusal must leave root null.
  if (!ParseReceivedJson(text, &root)) return root.isNull() ? "refused" : "refused, with a tree left";
  return Writing(root);
}

// Nested(3) is "[[[]]]": depth opening brackets, then as many closing ones.
std::string Nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(ReceivedJsonTest, TakesAndRefusesWhatTheTreeReaderDid) {
  for (const auto& [name, text] : OddTexts()) {
    SCOPED_TRACE(name);
    boost::property_tree::ptree tree;
    // Empty text counts as refused whatever ParseJson returns for it.
    const bool tree_took = ParseJson(text, &tree) && !text.empty();
    Json::Value root;
    const bool took = ParseReceivedJson(text, &root);
    // ASSERT returns from the whole test, so no later text is tried after the first disagreement.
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
  // One object holds each scalar form, an empty object, a one-element array and a non-empty
  // object, so each reader meets every shape.
  ASSERT_TRUE(ParseReceivedJson(
      R"({"kind":34,"kindText":"34","real":34.0,"exp":1e2,"neg":-0,"big":99999999999999999999,)"
      R"("yes":true,"none":null,"blank":" 7 ","plus":"+7","tail":"7x","empty":{},"list":[1],"obj":{"k":"v"}})",
      &root));
  // The expected texts keep the source spelling: 34.0 stays "34.0" and 1e2 stays "1e2".
  // ReadWholeNumber takes a signed run of digits, with blanks around it, from a number or a
  // string, and gives the fallback -1 for fractions, exponents, keywords, trailing letters,
  // containers, missing keys and 99999999999999999999, which does not fit a long long.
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
  // The bare string "5" is no object, so the fallback comes back even though its text is a whole
  // number.
  EXPECT_EQ(ReadWholeNumber(Json::Value("5"), "k", -1), -1);
}

TEST(ReceivedJsonTest, DeepNestingIsRefusedNotACrash) {
  // 200000 open brackets are far past the depth of 1000 the table allows, and a plain refusal with
  // root null is expected rather than an exhausted stack.
  const std::string deep = std::string(200000, '[') + std::string(200000, ']');
  Json::Value root;
  EXPECT_FALSE(ParseReceivedJson(deep, &root));
  EXPECT_TRUE(root.isNull());
}

// Texts beyond the odd ones whose whole reading a reader must keep.
const std::vector<std::pair<const char*, std::string>>& MoreTexts() {
  // Also built once. Many of these texts hold a NUL, so they are made with an explicit length,
  // since a string built from a char pointer alone would stop at the first NUL.
  static const std::vector<std::pair<const char*, std::string>> texts = {
      {"an envelope", R"({"msgId":"m-1","fromId":20001,"destId":"10001","fromType":1,"messageType":0,)"
                      R"("content":"{\"text\":\"\u4f60\u597d\",\"fromName\":\"\u5f20\"}","sendTime":1765500000000})"},
      {"a key given twice", R"({"a":{"x":1},"a":2,"b":1,"b":[3]})"},
      {"escaped and odd keys", R"({"\u0041\n":1,"a b":2,"a.b":3,"\u00e9":4})"},
      {"a key with an escaped NUL", R"({"a\u0000b":1})"},
      {"scalars deep inside", R"({"a":[1,-2.5e-3,true,false,null,"s",{"b":[0]}]})"},
      {"empty containers", R"({"a":{},"b":[],"c":[[]],"d":[{}]})"},
      {"carriage returns between tokens", "{\r\"a\"\r:\r1\r}\r"},
      {"form feed between tokens", "{\f\"a\":1}"},
      {"vertical tab between tokens", "{\v\"a\":1}"},
      {"byte-order mark then blanks", "\xef\xbb\xbf \n{\"a\":1}"},
      {"a cut byte-order mark", "\xef\xbb"},
      {"upper-case hex in escapes", R"({"a":"\u00E9\uD83D\uDE00"})"},
      {"escaped slash and quote in a key", R"({"\/\"":"v"})"},
      {"a number run with a sign inside", R"({"a":1-2})"},
      {"a number run with two dots", R"({"a":1.2.3})"},
      {"exponent with both signs", R"({"a":1e+-2})"},
      {"huge exponent", R"({"a":1e999,"b":-1e999})"},
      {"number then letter", R"({"a":12a})"},
      {"keyword then digit", R"({"a":true1})"},
      {"upper-case keyword", R"({"a":True})"},
      {"colon after value", R"({"a":1:2})"},
      {"comma before first member", R"({,"a":1})"},
      {"two commas", R"({"a":1,,"b":2})"},
      {"object closed by bracket", R"({"a":1])"},
      {"array closed by brace", R"({"a":[1}})"},
      {"key without value", R"({"a":})"},
      {"key without colon or value", R"({"a"})"},
      {"open object only", "{"},
      {"open string key", "{\"a"},
      {"escape at the end", "{\"a\":\"\\"},
      {"unicode escape at the end", "{\"a\":\"\\u00"},
      {"DEL in a string", "{\"a\":\"\x7f\"}"},
      {"two-byte sequence", "{\"a\":\"\xc3\xa9\"}"},
      {"overlong lead taken as a lead", "{\"a\":\"\xc0\x80\"}"},
      {"four-byte lead past the planes", "{\"a\":\"\xf7\xbf\xbf\xbf\"}"},
      {"lead with a missing trail", "{\"a\":\"\xc3\"}"},
      {"lead with an ASCII trail", "{\"a\":\"\xc3x\"}"},
      {"key with broken UTF-8", "{\"\x80\":1}"},
      {"NUL outside", std::string("{\"a\":1}\0", 8)},
      {"slash outside", R"({"a":1}/)"},
      {"slash in a string", R"({"a":"//x/*y*/"})"},
      {"nesting of 998", "{\"a\":" + Nested(998) + "}"},
      {"nesting of 999", "{\"a\":" + Nested(999) + "}"},
      {"nesting of 1000", "{\"a\":" + Nested(1000) + "}"},
      {"nesting of 1001", "{\"a\":" + Nested(1001) + "}"},
      {"bare nesting of 1000", Nested(1000)},
      {"bare nesting of 1001", Nested(1001)},
      {"bare nesting of 1002", Nested(1002)},
      {"bare nesting of 999 around a number", "[" + std::string(998, '[') + "1" + std::string(999, ']')},
      {"bare nesting of 1000 around a number", "[" + std::string(999, '[') + "1" + std::string(1000, ']')},
      {"bare nesting of 999 around an empty object", std::string(999, '[') + "{}" + std::string(999, ']')},
      {"bare nesting of 999 around an object", std::string(999, '[') + "{\"a\":1}" + std::string(999, ']')},
      {"largest double", R"({"a":1.7976931348623157e308})"},
      {"just past the largest double", R"({"a":1.8e308})"},
      {"smallest double", R"({"a":-1.7976931348623157e308})"},
      {"integer of 309 digits", "{\"a\":1" + std::string(308, '0') + "}"},
      {"integer of 310 digits", "{\"a\":1" + std::string(309, '0') + "}"},
      {"a long fraction", "{\"a\":0." + std::string(400, '9') + "}"},
      {"denormal", R"({"a":4e-320})"},
      {"NUL then garbage", std::string("{\"a\":1}\0xyz", 11)},
      {"NUL then a comment", std::string("{\"a\":1}\0/", 9)},
      {"NUL then a bad number", std::string("{\"a\":1}\0 01", 11)},
      {"NUL then an open string", std::string("{\"a\":1}\0\"x", 10)},
      {"NUL then a raw control in a string", std::string("{\"a\":1}\0\"\x01\"", 11)},
      {"blanks then NUL", std::string("{\"a\":1} \n\0", 10)},
      {"NUL alone", std::string("\0", 1)},
      {"NUL inside an object", std::string("{\0}", 3)},
      {"NUL after a member", std::string("{\"a\":1\0}", 8)},
      {"number then NUL", std::string("5\0", 2)},
  };
  return texts;
}

// The whole reading of every text above, kept from the reader the client
// had when they were written: a faster reader must give the same trees and
// refuse the same texts.
const std::map<std::string, std::string>& Readings() {
  // Every writing shows scalars as quoted text, keywords and null included, and a key given twice
  // keeps its last value. Depth is capped at 1000 counting every value: Nested(1000) alone is
  // taken, but 1000 arrays around 1 put the number at depth 1001 and are refused, as is
  // {"a":Nested(1000)}, whose object adds a level. The 309-digit integer is 1e308, below the
  // largest double, while 310 digits make 1e309, refused like 1.8e308.
  static const std::map<std::string, std::string> readings = {
      {"plain", "{'a':'x','b':'1'}"},
      {"blanks everywhere", "{'a':'x','b':['1','2']}"},
      {"number forms", "{'a':'0','b':'-0','c':'1.5e3','d':'1E+05','e':'34.0','f':'-12','g':'1e-400','h':'0.25'}"},
      {"integers past 64 bits", "{'a':'99999999999999999999','b':'18446744073709551615','c':'-9223372036854775809'}"},
      {"leading zero", "refused"},
      {"negative leading zero", "refused"},
      {"dot without digits", "refused"},
      {"dot before exponent", "refused"},
      {"plus sign", "refused"},
      {"minus alone", "refused"},
      {"minus before dot", "refused"},
      {"exponent without digits", "refused"},
      {"hexadecimal", "refused"},
      {"keywords", "{'a':'true','b':'false','c':'null'}"},
      {"keyword cut", "refused"},
      {"keyword too long", "refused"},
      {"special float", "refused"},
      {"block comment", "refused"},
      {"line comment", "refused"},
      {"comment after", "refused"},
      {"trailing comma in object", "refused"},
      {"trailing comma in array", "refused"},
      {"single quotes", "refused"},
      {"bare key", "refused"},
      {"numeric key", "refused"},
      {"garbage after", "refused"},
      {"second value", "refused"},
      {"empty text", "refused"},
      {"blanks only", "refused"},
      {"empty object", "{}"},
      {"empty name", "{'':'1'}"},
      {"array", "[{'a':'1'}]"},
      {"string", "'text'"},
      {"number", "'5'"},
      {"raw line feed in a string", "refused"},
      {"raw tab in a string", "refused"},
      {"raw NUL in a string", "refused"},
      {"raw control outside", "refused"},
      {"escapes", "{'a':'\"\\x5C/\\x08\\x0C\\x0A\\x0D\\x09A\\xC3\\xA9\\xE4\\xB8\\xAD'}"},
      {"escaped NUL", "{'a':'x\\x00y'}"},
      {"surrogate pair", "{'a':'\\xF0\\x9F\\x98\\x80'}"},
      {"lone high surrogate", "refused"},
      {"high surrogate then letter", "refused"},
      {"high surrogate then other escape", "refused"},
      {"two high surrogates", "refused"},
      {"lone low surrogate", "refused"},
      {"short unicode escape", "refused"},
      {"bad escape", "refused"},
      {"upper-case u escape", "refused"},
      {"unterminated string", "refused"},
      {"UTF-8 text", "{'a':'\\xE4\\xB8\\xAD\\xE6\\x96\\x87 \\xF0\\x9F\\x98\\x80'}"},
      {"stray trail byte", "refused"},
      {"cut sequence", "refused"},
      {"five-byte lead", "refused"},
      {"UTF-8 outside a string", "refused"},
      {"byte-order mark", "{'a':'1'}"},
      {"0xEF skips three bytes whatever they are", "{'a':'1'}"},
      {"0xEF alone", "refused"},
      {"nested", "{'a':{'b':[{'c':'d'},[],{}]},'e':[]}"},
      {"nesting of 500", "{'a':" + Nested(500) + "}"},
      {"unbalanced", "refused"},
      {"missing colon", "refused"},
      {"missing comma", "refused"},
      {"an envelope", "{'content':'{\"text\":\"\\xE4\\xBD\\xA0\\xE5\\xA5\\xBD\",\"fromName\":\"\\xE5\\xBC\\xA0\"}','destId':'10001','fromId':'20001','fromType':'1','messageType':'0','msgId':'m-1','sendTime':'1765500000000'}"},
      {"a key given twice", "{'a':'2','b':['3']}"},
      {"escaped and odd keys", "{'A\\x0A':'1','a b':'2','a.b':'3','\\xC3\\xA9':'4'}"},
      {"a key with an escaped NUL", "{'a\\x00b':'1'}"},
      {"scalars deep inside", "{'a':['1','-2.5e-3','true','false','null','s',{'b':['0']}]}"},
      {"empty containers", "{'a':{},'b':[],'c':[[]],'d':[{}]}"},
      {"carriage returns between tokens", "{'a':'1'}"},
      {"form feed between tokens", "refused"},
      {"vertical tab between tokens", "refused"},
      {"byte-order mark then blanks", "{'a':'1'}"},
      {"a cut byte-order mark", "refused"},
      {"upper-case hex in escapes", "{'a':'\\xC3\\xA9\\xF0\\x9F\\x98\\x80'}"},
      {"escaped slash and quote in a key", "{'/\"':'v'}"},
      {"a number run with a sign inside", "refused"},
      {"a number run with two dots", "refused"},
      {"exponent with both signs", "refused"},
      {"huge exponent", "refused"},
      {"number then letter", "refused"},
      {"keyword then digit", "refused"},
      {"upper-case keyword", "refused"},
      {"colon after value", "refused"},
      {"comma before first member", "refused"},
      {"two commas", "refused"},
      {"object closed by bracket", "refused"},
      {"array closed by brace", "refused"},
      {"key without value", "refused"},
      {"key without colon or value", "refused"},
      {"open object only", "refused"},
      {"open string key", "refused"},
      {"escape at the end", "refused"},
      {"unicode escape at the end", "refused"},
      {"DEL in a string", "{'a':'\\x7F'}"},
      {"two-byte sequence", "{'a':'\\xC3\\xA9'}"},
      {"overlong lead taken as a lead", "{'a':'\\xC0\\x80'}"},
      {"four-byte lead past the planes", "{'a':'\\xF7\\xBF\\xBF\\xBF'}"},
      {"lead with a missing trail", "refused"},
      {"lead with an ASCII trail", "refused"},
      {"key with broken UTF-8", "refused"},
      {"NUL outside", "{'a':'1'}"},
      {"slash outside", "refused"},
      {"slash in a string", "{'a':'//x/*y*/'}"},
      {"nesting of 998", "{'a':" + Nested(998) + "}"},
      {"nesting of 999", "{'a':" + Nested(999) + "}"},
      {"nesting of 1000", "refused"},
      {"nesting of 1001", "refused"},
      {"bare nesting of 1000", Nested(1000)},
      {"bare nesting of 1001", "refused"},
      {"bare nesting of 1002", "refused"},
      {"bare nesting of 999 around a number", std::string(999, '[') + "'1'" + std::string(999, ']')},
      {"bare nesting of 1000 around a number", "refused"},
      {"bare nesting of 999 around an empty object", std::string(999, '[') + "{}" + std::string(999, ']')},
      {"bare nesting of 999 around an object", "refused"},
      {"largest double", "{'a':'1.7976931348623157e308'}"},
      {"just past the largest double", "refused"},
      {"smallest double", "{'a':'-1.7976931348623157e308'}"},
      {"integer of 309 digits", "{'a':'1" + std::string(308, '0') + "'}"},
      {"integer of 310 digits", "refused"},
      {"a long fraction", "{'a':'0." + std::string(400, '9') + "'}"},
      {"denormal", "{'a':'4e-320'}"},
      {"NUL then garbage", "{'a':'1'}"},
      {"NUL then a comment", "refused"},
      {"NUL then a bad number", "refused"},
      {"NUL then an open string", "{'a':'1'}"},
      {"NUL then a raw control in a string", "refused"},
      {"blanks then NUL", "{'a':'1'}"},
      {"NUL alone", "refused"},
      {"NUL inside an object", "refused"},
      {"NUL after a member", "refused"},
      {"number then NUL", "'5'"},
  };
  return readings;
}

TEST(ReceivedJsonTest, ReadsEveryTextWhollyAsBefore) {
  // Both lists share this one table, and std::map keeps only the first of duplicate keys in its
  // initializer, so every case name must be unique across both lists.
  for (const auto* list : {&OddTexts(), &MoreTexts()}) {
    for (const auto& [name, text] : *list) {
      SCOPED_TRACE(name);
      auto reading = Readings().find(name);
      // A text with no entry in Readings stops the test here rather than passing unchecked.
      ASSERT_NE(reading, Readings().end());
      // The whole writing is compared, so values inside arrays and nested objects count too, not
      // only the top-level members checked by the first test.
      EXPECT_EQ(Reading(text), reading->second);
    }
  }
}

}  // namespace
