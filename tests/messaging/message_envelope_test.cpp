/*
 * Tests the writer of outgoing envelope lines and client receipts, the message ids and the id
 * parsing. A test fills a MessageEnvelope as the chat's senders do. TakeEnvelopeLine then writes
 * one JSON line, says whether the kind is handed over, and leaves the envelope with empty content,
 * the agent's fromId and the send time. TakeReceiptLine writes a receipt from the same envelope
 * but keeps its kind, id and addressee. Head and Tail rebuild the fixed parts of each expected
 * line, so comparisons are byte for byte. One envelope is reused across takes, so fields such as
 * mapId carry over.
 */
#include "messaging/message_envelope.h"

#include <gtest/gtest.h>

#include <boost/property_tree/json_parser.hpp>
#include <regex>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "core/json_util.h"
#include "messaging/message_id.h"
#include "messaging/message_type.h"

namespace pt = boost::property_tree;

namespace {

// kAgent becomes every line's fromId. Tail hardcodes kNow's digits as sendTime, so it matches only
// lines taken at kNow.
constexpr std::int64_t kAgent = 5;
constexpr std::int64_t kNow = 1700000000123;

// Members are appended in the order given, and the byte-for-byte checks depend on that order.
pt::ptree Content(std::initializer_list<std::pair<const char*, std::string>> members) {
  pt::ptree tree;
  for (const auto& member : members) tree.push_back(pt::ptree::value_type(member.first, pt::ptree(member.second)));
  return tree;
}

// A sender's filling of the envelope, as the senders of the chat do it.
void Fill(MessageEnvelope& e, int kind, std::int64_t dest, int map_id, pt::ptree content) {
  e.fromType = 1;
  e.destId = dest;
  e.mapId = map_id;
  e.messageType = kind;
  e.msgId = "m-" + std::to_string(kind);
  e.content = std::move(content);
}

// Fill never sets these trailing fields, and every line here writes them with these same values;
// only the kind and mapId vary.
std::string Tail(int kind, int map_id) {
  return ",\"messageType\":" + std::to_string(kind) + ",\"sendTime\":1700000000123,\"receiveTime\":0,\"version\":2,"
         "\"sync\":0,\"mapId\":" + std::to_string(map_id) + ",\"mobile\":\"\",\"bizType\":1,\"label\":0}";
}

std::string Head(int kind, std::int64_t dest) {
  return "{\"msgId\":\"m-" + std::to_string(kind) + "\",\"fromId\":5,\"fromType\":1,\"destId\":" +
         std::to_string(dest) + ",";
}

// The content text made by editing the indented text, as the service has
// always received it; the writer must give the same bytes for UUID ids.
std::string EditedReceiptContent(const pt::ptree& content) {
  std::ostringstream stream;
  pt::write_json(stream, content, true);
  std::string text;
  for (char c : stream.str()) {
    if (c == '\\' || c == '"') text.push_back('\\');
    if (c != '\n' && c != '\r' && c != ' ') text.push_back(c);
  }
  auto replace = [&text](const std::string& from, const std::string& to) {
    // The search resumes after the inserted text, so a replacement is never rescanned.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
      text.replace(at, from.size(), to);
  };
  replace("{\\\"\\\":", "[");
  replace("}}", "}]");
  return text;
}

// Content is the indented tree text with line breaks removed but its four-space indent kept.
// Slashes become \/ and are escaped again for the outer string. UTF-8 passes through, and key
// order is kept even for the order card's unsorted keys.
TEST(MessageEnvelopeTest, EachSentKindIsWrittenByteForByte) {
  struct Case {
    const char* name;
    int kind;
    pt::ptree content;
    std::string content_text;
  } cases[] = {
      {"text", MessageType::kText,
       Content({{"imageIconUrl", "/img/a.png"}, {"msgString", "hi f[001]"}, {"fromName", "Ann"}, {"storeId", "9"}}),
       R"({    \"imageIconUrl\": \"\\/img\\/a.png\",    \"msgString\": \"hi f[001]\",    \"fromName\": \"Ann\",    \"storeId\": \"9\"})"},
      {"picture", MessageType::kPicture,
       Content({{"imageIconUrl", ""}, {"msgString", "[图片]"}, {"fromName", "Ann"}, {"storeId", "9"},
                {"fileUrl", "/upload/1.png"}}),
       R"({    \"imageIconUrl\": \"\",    \"msgString\": \"[图片]\",    \"fromName\": \"Ann\",    \"storeId\": \"9\",    \"fileUrl\": \"\\/upload\\/1.png\"})"},
      {"file", MessageType::kFile,
       Content({{"imageIconUrl", ""}, {"fromName", "Ann"}, {"fileName", "a b.pdf"}, {"fileSize", "1.50MB"},
                {"storeId", "9"}, {"fileUrl", "/f/a.pdf"}}),
       R"({    \"imageIconUrl\": \"\",    \"fromName\": \"Ann\",    \"fileName\": \"a b.pdf\",    \"fileSize\": \"1.50MB\",    \"storeId\": \"9\",    \"fileUrl\": \"\\/f\\/a.pdf\"})"},
      {"video", MessageType::kVideo,
       Content({{"imageIconUrl", ""}, {"msgString", "[视频]"}, {"fromName", "Ann"}, {"getVedioBitmapUrl", "/t.jpg"},
                {"vedioSize", "3000"}, {"vedioUrl", "/v.mp4"}, {"storeId", "9"}, {"fileUrl", "/v.mp4"}}),
       R"({    \"imageIconUrl\": \"\",    \"msgString\": \"[视频]\",    \"fromName\": \"Ann\",    \"getVedioBitmapUrl\": \"\\/t.jpg\",    \"vedioSize\": \"3000\",    \"vedioUrl\": \"\\/v.mp4\",    \"storeId\": \"9\",    \"fileUrl\": \"\\/v.mp4\"})"},
      {"order card keeps the panel's key order", MessageType::kOrderCard,
       Content({{"fromName", "Ann"}, {"goodTitle", "Tea"}, {"orderNo", "N1"}, {"goodImg", "/g.png"}, {"storeId", "9"},
                {"orderStatus", "待发货"}, {"imageIconUrl", ""}, {"msgString", "[订单]"}, {"orderAmount", "12.50"}}),
       R"({    \"fromName\": \"Ann\",    \"goodTitle\": \"Tea\",    \"orderNo\": \"N1\",    \"goodImg\": \"\\/g.png\",    \"storeId\": \"9\",    \"orderStatus\": \"待发货\",    \"imageIconUrl\": \"\",    \"msgString\": \"[订单]\",    \"orderAmount\": \"12.50\"})"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    MessageEnvelope e;
    Fill(e, c.kind, 42, 7, c.content);
    EnvelopeSend send = TakeEnvelopeLine(e, kAgent, kNow);
    EXPECT_TRUE(send.hand_over);
    EXPECT_EQ(send.line, Head(c.kind, 42) + "\"content\":\"" + c.content_text + "\"" + Tail(c.kind, 7));
    EXPECT_TRUE(e.content.empty());
    EXPECT_EQ(e.sendTime, kNow);
    EXPECT_EQ(e.fromId, kAgent);
  }
}

TEST(MessageEnvelopeTest, HardCharactersSurviveBothParses) {
  struct Case {
    const char* name;
    std::string typed;
    std::string line_part;
    std::string read_back;
  } cases[] = {
      {"quote", "say \"hi\"", R"(say \\\"hi\\\")", "say \"hi\""},
      {"backslash", "C:\\dir", R"(C:\\\\dir)", "C:\\dir"},
      {"slash", "a/b", R"(a\\/b)", "a/b"},
      {"tab", "a\tb", R"(a\\tb)", "a\tb"},
      {"CR LF typed becomes two line feeds", "a\r\nb", R"(a\\n\\nb)", "a\n\nb"},
      {"lone CR becomes a line feed", "a\rb", R"(a\\nb)", "a\nb"},
      {"control character", std::string("a\x01") + "b", R"(a\\u0001b)", std::string("a\x01") + "b"},
      {"UTF-8 unchanged", "你好😀", "你好😀", "你好😀"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MessageEnvelope e;
    Fill(e, MessageType::kText, 42, 7, Content({{"msgString", c.typed}}));
    std::string line = TakeEnvelopeLine(e, kAgent, kNow).line;
    EXPECT_NE(line.find(R"("content":"{    \"msgString\": \")" + c.line_part + R"(\"}")"), std::string::npos) << line;
    pt::ptree outer;
    // Parsing twice, first the line and then its content text, must return the typed text, with
    // line ends changed as above.
    ASSERT_TRUE(ParseJson(line, &outer));
    pt::ptree inner;
    ASSERT_TRUE(ParseJson(outer.get<std::string>("content"), &inner));
    EXPECT_EQ(inner.get<std::string>("msgString"), c.read_back);
  }
}

TEST(MessageEnvelopeTest, ReadReceiptThenClientReceipt) {
  MessageEnvelope e;
  Fill(e, MessageType::kText, 42, 7, Content({{"msgString", "hi"}}));
  (void)TakeEnvelopeLine(e, kAgent, kNow);

  // A read receipt sets no mapId: it carries the last sender's.
  const std::string uuid = "0f8fad5b-d9cb-469f-a165-70867728950e";
  e.messageType = MessageType::kReadReceipt;
  e.fromType = 1;
  e.destId = 43;
  e.msgId = "m-33";
  e.content = ReadReceiptContent(uuid);
  EXPECT_EQ(EnvelopeContentText(e.content, MessageType::kReadReceipt), EditedReceiptContent(e.content));
  EnvelopeSend read = TakeEnvelopeLine(e, kAgent, kNow);
  EXPECT_TRUE(read.hand_over);
  EXPECT_EQ(read.line, Head(33, 43) + R"("content":"[{\"id\":\")" + uuid + R"(\"}]")" + Tail(33, 7));

  // The peer id holds a blank and "}}", which the receipt content keeps as sent. The receipt is
  // taken at kNow + 1, and the envelope's sendTime follows.
  std::string receipt = TakeReceiptLine(e, "peer id}}", kAgent, kNow + 1);
  std::smatch match;
  // Expected: a fresh lowercase 36-character id, fromType 4, destId 0, and the peer id as msgId in
  // four-space-indented content. The kind is 999, and mapId is still 7 from the envelope.
  ASSERT_TRUE(std::regex_match(
      receipt, match,
      std::regex(R"re(\{"msgId":"([0-9a-f-]{36})","fromId":5,"fromType":4,"destId":0,)re"
                 R"re("content":"\{    \\"msgId\\": \\"peer id\}\}\\"\}","messageType":999,)re"
                 R"re("sendTime":1700000000124,"receiveTime":0,"version":2,"sync":0,"mapId":7,"mobile":"",)re"
                 R"re("bizType":1,"label":0\})re")))
      << receipt;
  EXPECT_NE(match[1], "m-33");
  // The receipt leaves the envelope's own kind, id and addressee alone.
  EXPECT_EQ(e.messageType, MessageType::kReadReceipt);
  EXPECT_EQ(e.msgId, "m-33");
  EXPECT_EQ(e.destId, 43);
  EXPECT_EQ(e.fromType, 1);
  EXPECT_EQ(e.sendTime, kNow + 1);
  EXPECT_TRUE(e.content.empty());
}

TEST(MessageEnvelopeTest, ClientReceiptsAreTheBytesOfTheTreeWriter) {
  // Received ids come from the other side: every byte the tree writer
  // escapes, and some it passes as they are.
  const struct Case {
    const char* name;
    std::string id;
  } cases[] = {
      {"uuid", "0f8fad5b-d9cb-469f-a165-70867728950e"},
      {"empty", ""},
      {"quote and backslash", "a\"b\\c"},
      {"slash", "/p/q.png"},
      {"line ends", "a\rb\nc\r\nd"},
      {"named controls", "\b\f\t"},
      {"other controls", std::string("\x01\x1f\x00z", 4)},
      {"delete and high bytes", "\x7f\xff\xc3"},
      {"utf-8", "请问还有货吗？😀\xe2\x80\xa8"},
      {"blanks and braces", " a b}}c{ "},
      {"json inside", R"({"msgId":"x"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ReceiptContentText(c.id), EnvelopeContentText(Content({{"msgId", c.id}}), MessageType::kClientReceipt));

    MessageEnvelope e;
    Fill(e, MessageType::kText, 42, 7, Content({{"msgString", "hi"}}));
    e.mobile = "138";
    e.label = 2;
    e.receiveTime = 99;
    const std::string line = TakeReceiptLine(e, c.id, kAgent, kNow);
    // The same receipt written by the general writer, with the new line's id.
    ASSERT_GT(line.size(), 46u);
    MessageEnvelope old = e;
    // `{"msgId":"` is 10 bytes and the id is 36, so bytes 10 to 45 hold the receipt's new id. The
    // size check above keeps this substring in range.
    old.msgId = line.substr(10, 36);
    old.fromType = 4;
    old.destId = 0;
    old.messageType = MessageType::kClientReceipt;
    // The receipt writes receiveTime 0 but keeps the envelope's mobile and label, and the
    // envelope's own receiveTime stays 99.
    old.receiveTime = 0;
    old.content = Content({{"msgId", c.id}});
    EXPECT_EQ(line, EnvelopeLine(old));
    EXPECT_TRUE(e.content.empty());
    EXPECT_EQ(e.receiveTime, 99);
  }
}

TEST(MessageEnvelopeTest, ReceiptIdsWithBlanksAndBracesTravelUnchanged) {
  // Editing the indented text would strip the blank and turn "}}" into "}]".
  pt::ptree content = ReadReceiptContent("a b}}c");
  // The blank and both braces survive. Embedded in an outer string, the text parses back to the
  // exact array.
  EXPECT_EQ(EnvelopeContentText(content, MessageType::kReadReceipt), R"([{\"id\":\"a b}}c\"}])");
  pt::ptree back;
  std::string json = R"({"c":")" + EnvelopeContentText(content, MessageType::kReadReceipt) + "\"}";
  ASSERT_TRUE(ParseJson(json, &back));
  EXPECT_EQ(back.get<std::string>("c"), R"([{"id":"a b}}c"}])");
}

// StartUp is written with an empty content string and destId -1 as given, but it is not handed
// over.
TEST(MessageEnvelopeTest, KindsOffTheHandOverListAreWrittenAndDropped) {
  MessageEnvelope e;
  e.fromType = 4;
  e.destId = -1;
  e.mapId = 3;
  e.messageType = MessageType::kStartUp;
  e.msgId = "m-1";
  EnvelopeSend start = TakeEnvelopeLine(e, kAgent, kNow);
  EXPECT_FALSE(start.hand_over);
  EXPECT_EQ(start.line, R"({"msgId":"m-1","fromId":5,"fromType":4,"destId":-1,"content":"")" + Tail(1, 3));

  Fill(e, MessageType::kWithdraw, 42, 3, Content({{"fromName", "Ann"}, {"msgId", "x"}}));
  e.fromType = 2;
  EXPECT_FALSE(TakeEnvelopeLine(e, kAgent, kNow).hand_over);
  // The recall's keys do not leak into the next message.
  Fill(e, MessageType::kPicture, 42, 3, Content({{"fileUrl", "/p.png"}}));
  EnvelopeSend picture = TakeEnvelopeLine(e, kAgent, kNow);
  EXPECT_TRUE(picture.hand_over);
  EXPECT_NE(picture.line.find(R"("content":"{    \"fileUrl\": \"\\/p.png\"}")"), std::string::npos);

  // Kinds kept back include 0, -1, withdraw, assignment, acknowledgement and receipt. Kind 28 is
  // handed over even though the reader logs it as unknown.
  for (int kind : {0, 1, 32, 801, 998, 999, -1}) EXPECT_FALSE(IsHandedOver(kind)) << kind;
  for (int kind : {3, 4, 16, 28, 30, 33, 34, 803}) EXPECT_TRUE(IsHandedOver(kind)) << kind;
}

TEST(MessageEnvelopeTest, MessageIdsAreRandomLowerCaseUuids) {
  // Version 4 form: the third group starts with 4, the fourth starts with 8, 9, a or b, and every
  // digit is lowercase.
  const std::regex form("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  std::set<std::string> seen;
  for (int i = 0; i < 1000; ++i) {
    std::string id = NewMessageId();
    ASSERT_TRUE(std::regex_match(id, form)) << id;
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 1000u);
}

TEST(MessageEnvelopeTest, MessageIdsOfThreadsNeverMeet) {
  // Each thread has a generator of its own: seeded alike, they would repeat
  // each other's ids.
  constexpr int kThreads = 4;
  constexpr int kEach = 2000;
  // The outer vector is sized before any thread starts, and each thread appends only to its own
  // entry, so no vector is shared between threads.
  std::vector<std::vector<std::string>> made(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&made, t] {
      for (int i = 0; i < kEach; ++i) made[t].push_back(NewMessageId());
    });
  }
  for (std::thread& thread : threads) thread.join();
  const std::regex form("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  std::set<std::string> seen;
  for (const std::vector<std::string>& ids : made) {
    for (const std::string& id : ids) {
      ASSERT_TRUE(std::regex_match(id, form)) << id;
      seen.insert(id);
    }
  }
  // All 4 × 2000 = 8000 ids must differ.
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(kThreads * kEach));
}

// ReadId skips leading blanks, honours a sign and stops at the first non-digit. It gives 0 with no
// digits and INT64_MAX when the digits overflow, as 9223372036854775808 does. IsDecimalId holds
// only for a text of digits alone that fits in int64, so leading zeros pass but a sign, blank or
// tail fails.
TEST(MessageEnvelopeTest, IdsAreReadFromTheirLeadingDigits) {
  struct Case {
    const char* text;
    std::int64_t value;
    bool decimal;
  } cases[] = {
      {"12345", 12345, true},        {"  12ab", 12, false},  {"-5", -5, false},
      {"+7", 7, false},              {"abc", 0, false},      {"", 0, false},
      {"9223372036854775807", INT64_MAX, true},             {"9223372036854775808", INT64_MAX, false},
      {"12 ", 12, false},            {"0012", 12, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ReadId(std::string(c.text)), c.value);
    EXPECT_EQ(IsDecimalId(c.text), c.decimal);
  }
}

}  // namespace
