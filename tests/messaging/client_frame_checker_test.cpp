// The peer's checker of client frames against the lines this client
// writes: every kind the client sends passes, and each kind of deviation is
// reported.

#include "peer/peer_frame_checker.h"

#include <gtest/gtest.h>

#include "messaging/message_envelope.h"
#include "messaging/message_id.h"
#include "messaging/message_type.h"

namespace pt = boost::property_tree;

namespace {

// Builds one wire line of every kind the client sends, by filling a MessageEnvelope and
// serialising it with TakeEnvelopeLine or TakeReceiptLine, and feeds the lines to
// peer::ClientFrameChecker. The first test expects an empty report for the unchanged lines. The
// second test edits one spot per case with Replace and expects the joined report to name that
// deviation and the frame number. It also checks the repeated-msgId rule across frames and the
// fromId rule under a checker built for another agent.
constexpr std::int64_t kAgent = 10001;

// push_back appends, so the content members keep the order given here, which the checker's layout
// rules can see.
pt::ptree Content(std::initializer_list<std::pair<const char*, std::string>> members) {
  pt::ptree tree;
  for (const auto& member : members) tree.push_back(pt::ptree::value_type(member.first, pt::ptree(member.second)));
  return tree;
}

// The same envelope is reused and each field set here is overwritten. A fresh msgId on every call
// keeps the frames from sharing an id. kAgent becomes the fromId, which the last assertion of the
// second test relies on.
std::string Line(MessageEnvelope& e, int kind, pt::ptree content) {
  e.fromType = 1;
  e.destId = 20001;
  e.mapId = 0;
  e.messageType = kind;
  e.msgId = NewMessageId();
  e.content = std::move(content);
  return TakeEnvelopeLine(e, kAgent, NowMilliseconds()).line;
}

// One line of every kind the client hands to the link, and a client receipt.
std::vector<std::string> EveryKind() {
  MessageEnvelope e;
  std::vector<std::string> lines;
  // The message text holds quotes, a backslash, brackets, CR LF and non-ASCII text, so the
  // serialiser's escaping is exercised.
  lines.push_back(Line(e, MessageType::kText,
                       Content({{"imageIconUrl", "/images/avatar/kefu01.png"}, {"msgString", "好的 \"a\\b\" f[001]\r\nok"},
                                {"fromName", "客服小美"}, {"storeId", "9001"}})));
  lines.push_back(Line(e, MessageType::kPicture,
                       Content({{"imageIconUrl", ""}, {"msgString", "[图片]"}, {"fromName", "n"}, {"storeId", "9001"},
                                {"fileUrl", "/upload/1.png"}})));
  lines.push_back(Line(e, MessageType::kFile,
                       Content({{"imageIconUrl", ""}, {"fromName", "n"}, {"fileName", "a b.pdf"}, {"fileSize", "1.50KB"},
                                {"storeId", "9001"}, {"fileUrl", "/upload/2.pdf"}})));
  lines.push_back(Line(e, MessageType::kVideo,
                       Content({{"imageIconUrl", ""}, {"msgString", "[视频]"}, {"fromName", "n"},
                                {"getVedioBitmapUrl", "/upload/t.jpg"}, {"vedioSize", "3000"},
                                {"vedioUrl", "/upload/v.mp4"}, {"storeId", "9001"}, {"fileUrl", "/upload/v.mp4"}})));
  lines.push_back(Line(e, MessageType::kOrderCard,
                       Content({{"fromName", "n"}, {"goodTitle", "t"}, {"orderNo", "N1"}, {"goodImg", "/g.png"},
                                {"storeId", "9001"}, {"orderStatus", "3"}, {"imageIconUrl", ""}, {"msgString", "[订单]"},
                                {"orderAmount", "1.00"}})));
  lines.push_back(Line(e, MessageType::kReadReceipt, ReadReceiptContent(NewMessageId())));
  // The receipt is built from the same envelope, which still holds the read receipt's field
  // values.
  lines.push_back(TakeReceiptLine(e, "peer-msg-1", kAgent, NowMilliseconds()));
  return lines;
}

// Only the first occurrence is replaced. A missing pattern fails through EXPECT_NE and returns the
// text unchanged, so a mistyped case cannot pass silently.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
  std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from << " not in " << text;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

TEST(ClientFrameCheckerTest, TheClientsOwnLinesPass) {
  peer::ClientFrameChecker checker(std::to_string(kAgent));
  const std::vector<std::string> lines = EveryKind();
  EXPECT_EQ(peer::JoinDeviations(checker.CheckAll(lines)), "");
}

TEST(ClientFrameCheckerTest, EachDeviationIsReported) {
  const std::vector<std::string> lines = EveryKind();
  // These indexes follow EveryKind's push order: 0 text, 1 picture, 2 file, 5 read receipt.
  const std::string& text = lines[0];
  const std::string& picture = lines[1];
  const std::string& file = lines[2];
  const std::string& receipt = lines[5];
  // In the sendTime case, the 24 replaced characters are the 11-character key plus a 13-digit
  // millisecond time. A 10-digit seconds value takes their place.
  struct Case {
    const char* name;
    std::string frame;
    const char* reported;
  } cases[] = {
      {"line end", text + "\n", "goes on after"},
      {"blank outside content", Replace(text, "\"fromType\":1", "\"fromType\": 1"), "blank or line end outside"},
      {"key order", Replace(Replace(text, "\"fromType\":1,", ""), "\"content\"", "\"fromType\":1,\"content\""),
       "member 3 is destId"},
      {"number as string", Replace(text, "\"version\":2", "\"version\":\"2\""), "version is a string"},
      {"number with a fraction", Replace(text, "\"version\":2", "\"version\":2.0"), "not a plain decimal"},
      {"number with leading zero", Replace(text, "\"mapId\":0", "\"mapId\":00"), "not a plain decimal"},
      {"upper-case uuid", Replace(text, text.substr(10, 8), "ABCDEF12"), "no lower-case UUID"},
      {"constant", Replace(text, "\"bizType\":1", "\"bizType\":2"), "bizType is 2"},
      {"destId 0 on a chat kind", Replace(text, "\"destId\":20001", "\"destId\":0"), "destId is not a customer"},
      {"content keys", Replace(text, "msgString", "msgText"), "content keys of kind 34"},
      {"content layout", Replace(text, "\\\"imageIconUrl\\\": ", "\\\"imageIconUrl\\\":"), "lacks \": \""},
      {"slash unescaped", Replace(text, "\\\\/images", "/images"), "without its backslash"},
      {"failed upload sent", Replace(picture, "\\\\/upload\\\\/1.png", "ERROR: timed out"), "without an address"},
      {"size with a comma", Replace(file, "1.50KB", "1,50KB"), "fileSize"},
      {"receipt with blanks", Replace(receipt, "[{\\\"id\\\":", "[{\\\"id\\\": "), "read receipt content"},
      {"recall handed over", Replace(text, "\"messageType\":34", "\"messageType\":32"), "never handed"},
      {"seconds for milliseconds", Replace(text, text.substr(text.find("\"sendTime\":"), 24), "\"sendTime\":1700000000"),
       "sendTime"},
  };
  // Built without an agent id, unlike the checkers that receive kAgent or "10002".
  peer::ClientFrameChecker checker;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Check receives frame index 7, so every report must carry the "frame 7: " prefix.
    const std::string report = peer::JoinDeviations(checker.Check(c.frame, 7));
    EXPECT_NE(report.find(c.reported), std::string::npos) << report;
    EXPECT_NE(report.find("frame 7: "), std::string::npos);
  }
  // CheckAll numbers frames from 0, so the second identical copy is frame 1, which repeats frame
  // 0's msgId.
  EXPECT_NE(peer::JoinDeviations(checker.CheckAll({text, text})).find("frame 1: repeats the msgId of frame 0"),
            std::string::npos);
  // A checker expecting agent 10002 must flag the line written with kAgent as its fromId.
  EXPECT_NE(peer::JoinDeviations(peer::ClientFrameChecker("10002").Check(text)).find("fromId is 10001"),
            std::string::npos);
}

}  // namespace
