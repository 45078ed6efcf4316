// The service host's envelopes must read the way the client's dispatcher
// reads the service's: "content" a string holding the kind's own JSON.

#include <gtest/gtest.h>
#include <jsoncpp/json/json.h>

#include <memory>
#include <string>
#include <vector>

#include "peer/peer_chat_envelope.h"
#include "peer/peer_chat_socket.h"

namespace peer {
namespace {

// Parses strictly, since failIfExtra makes any text after the JSON value fail. A failure is
// recorded as a non-fatal expectation that prints the parser's errors and the input, and the test
// carries on with whatever root holds.
Json::Value Parse(const std::string& text) {
  Json::CharReaderBuilder builder;
  builder["failIfExtra"] = true;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value root;
  std::string errors;
  EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &root, &errors)) << errors << text;
  return root;
}

// Each case is checked at two levels. The outer line must carry the kind's messageType and a
// non-empty msgId. Its "content" must be a string, and that string is parsed a second time and
// must hold every listed key.
TEST(PeerChatEnvelope, EveryKindCarriesItsContentAsAJsonString) {
  EnvelopeHead head;
  head.from_id = "9001";
  head.dest_id = "7";
  // name labels the trace, line is the built envelope, type is the expected messageType and keys
  // are the members the decoded content must have.
  struct Case {
    const char* name;
    std::string line;
    int type;
    std::vector<std::string> keys;
  } cases[] = {
      {"text", TextEnvelope(head, "a \"quoted\"\nline", "客户", "/a.png"), kKindText,
       {"msgString", "fromName", "imageIconUrl"}},
      {"picture", PictureEnvelope(head, "/p/1.png", "客户", "/a.png"), kKindPicture,
       {"fileUrl", "fromName", "imageIconUrl"}},
      {"file", FileEnvelope(head, "a.pdf", "1.00MB", "/f/a.pdf", "客户", "/a.png"), kKindFile,
       {"fileName", "fileSize", "fileUrl"}},
      {"voice", VoiceEnvelope(head, "/v/1.amr", 3, "客户", "/a.png"), kKindVoice, {"url", "userVoiceTime"}},
      {"video", VideoEnvelope(head, "/v/1.mp4", 4000, "/v/1.jpg", "客户", "/a.png"), kKindVideo,
       {"vedioUrl", "vedioSize", "getVedioBitmapUrl"}},
      {"order card", OrderCardEnvelope(head, {"Tea", "NO1", "/g.png", "1", "9.90"}, "客户", "/a.png"),
       kKindOrderCard, {"goodTitle", "orderNo", "goodImg", "orderStatus", "orderAmount"}},
      {"customer assigned", CustomerAssignedEnvelope(head, "9001", "7"), kKindCustomerAssigned,
       {"mallUserId", "kfUserId"}},
      {"acknowledgement", AckEnvelope("m-1"), kKindAck, {"msgId"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Json::Value line = Parse(c.line);
    EXPECT_EQ(line["messageType"].asInt(), c.type);
    EXPECT_FALSE(line["msgId"].asString().empty());
    // This is an ASSERT because the next line parses content as text; a non-string content ends
    // the test here.
    ASSERT_TRUE(line["content"].isString());
    Json::Value content = Parse(line["content"].asString());
    for (const std::string& key : c.keys) EXPECT_TRUE(content.isMember(key)) << key;
  }
  // Parsing twice shows the quotes and newline come back unchanged after both levels of escaping.
  Json::Value text = Parse(Parse(TextEnvelope(head, "a \"quoted\"\nline", "客户", "/a.png"))["content"].asString());
  EXPECT_EQ(text["msgString"].asString(), "a \"quoted\"\nline");
  EXPECT_EQ(Parse(AckEnvelope("m-1"))["fromType"].asInt(), 3);  // draws no receipt
}

TEST(PeerChatEnvelope, AReadReceiptHoldsAnArrayOfOneIdWithoutBackslashes) {
  EnvelopeHead head;
  head.from_id = "9001";
  head.dest_id = "7";
  Json::Value line = Parse(ReadReceiptEnvelope(head, "m-7"));
  ASSERT_TRUE(line["content"].isString());
  const std::string content = line["content"].asString();
  // The outer level's escaping is already undone by asString, so a backslash here would mean the
  // array had been JSON-encoded twice.
  EXPECT_EQ(content.find('\\'), std::string::npos);
  Json::Value list = Parse(content);
  ASSERT_TRUE(list.isArray());
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["id"].asString(), "m-7");
}

TEST(PeerChatSocket, ReadsQueryValues) {
  const std::string query = "token=t1&uniqueId=U&device=3&mobile=&mapId=0";
  EXPECT_EQ(ChatSocketServer::QueryValue(query, "token"), "t1");
  EXPECT_EQ(ChatSocketServer::QueryValue(query, "mapId"), "0");
  // A key with an empty value and a key that is absent ("pc") both give an empty string, so
  // callers cannot tell them apart.
  EXPECT_EQ(ChatSocketServer::QueryValue(query, "mobile"), "");
  EXPECT_EQ(ChatSocketServer::QueryValue(query, "pc"), "");
}

}  // namespace
}  // namespace peer
