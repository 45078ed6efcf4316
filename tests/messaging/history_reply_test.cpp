/*
 * Tests how chat-history replies and customer assignments are read. ReadCustomerAssignment takes
 * two decimal ids from a JSON text nested in an envelope. ReadHistoryReply sorts a raw HTTP reply
 * into a verdict and a list of elements, and HistoryRecord turns one element into a stored row.
 * MarkAwaitingLiveCopies then flags rows by their time. The record test indexes its expectation
 * table by the reader's output order, and the last test reads back the peer service's own reply
 * body.
 */
#include "messaging/history_reply.h"

#include <gtest/gtest.h>

#include <set>

#include <json/json.h>

#include "core/json_util.h"
#include "messaging/message_type.h"
#include "messaging/received_json.h"
#include "peer/peer_customer_push.h"
#include "peer/peer_demo_data.h"
#include "peer/peer_rest_service.h"

namespace {

// The clock handed to ReadHistoryReply; an element with no createTime is given exactly this value,
// as the end of the record test checks.
constexpr std::int64_t kNow = 1735500000000;

// Content-Length stays 9 whatever the body's length, so the cases expecting kOk also require the
// reader not to cut the body to that count. Each byte is widened to one wide character, which
// leaves the ASCII bodies used here unchanged.
std::wstring Reply(const std::string& body) {
  std::string text = "HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\n" + body;
  return std::wstring(text.begin(), text.end());
}

// The content member is a JSON text held in a string, not an object. Both ids must be whole
// decimal numbers, given as texts or as numbers. Any failure leaves mallUserId empty, and valid()
// is checked against exactly that.
TEST(HistoryReplyTest, AssignmentNeedsTwoDecimalIds) {
  struct Case {
    const char* name;
    std::string envelope;
    std::string customer;
  } cases[] = {
      {"ids as texts", R"({"content":"{\"mallUserId\":\"42\",\"kfUserId\":\"1001\"}"})", "42"},
      {"ids as numbers", R"({"content":"{\"mallUserId\":42,\"kfUserId\":1001}"})", "42"},
      {"empty content", R"({"content":""})", ""},
      {"content not JSON", R"({"content":"{mallUserId"})", ""},
      {"content as an object", R"({"content":{"mallUserId":"42","kfUserId":"1001"}})", ""},
      {"customer id with a query", R"({"content":"{\"mallUserId\":\"42&x=1\",\"kfUserId\":\"1001\"}"})", ""},
      {"agent id missing", R"({"content":"{\"mallUserId\":\"42\"}"})", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Json::Value envelope;
    // Every envelope parses, so each failure below comes from the nested content alone.
    ASSERT_TRUE(ParseReceivedJson(c.envelope, &envelope));
    CustomerAssignment assignment = ReadCustomerAssignment(envelope);
    EXPECT_EQ(assignment.mallUserId, c.customer);
    EXPECT_EQ(assignment.valid(), !c.customer.empty());
  }
}

// Text that never parses is kEmpty: empty, no brace, or cut off. Parsed JSON whose code is missing
// or not 1 is kRefused. A code of 1, as a number or as the text "1", is kOk even with no data
// array. No case yields an element.
TEST(HistoryReplyTest, MalformedRepliesCountAsEmpty) {
  struct Case {
    const char* name;
    std::wstring reply;
    HistoryVerdict verdict;
  } cases[] = {
      {"empty", L"", HistoryVerdict::kEmpty},
      {"failure text without a brace", L"ERROR: connection refused", HistoryVerdict::kEmpty},
      {"cut JSON", Reply(R"({"code":1,"data":[{"msgId")"), HistoryVerdict::kEmpty},
      {"refused", Reply(R"({"code":0,"msg":"no"})"), HistoryVerdict::kRefused},
      {"code missing", Reply(R"({"data":[]})"), HistoryVerdict::kRefused},
      {"no data", Reply(R"({"code":1})"), HistoryVerdict::kOk},
      {"empty data", Reply(R"({"code":"1","data":[]})"), HistoryVerdict::kOk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HistoryReply reply = ReadHistoryReply(c.reply, kNow);
    EXPECT_EQ(reply.verdict, c.verdict);
    EXPECT_TRUE(reply.elements.empty());
  }
}

// Four of the ten elements are dropped: the one without msgId, x1 without content, x2 with
// non-JSON content and x3 with an empty mallUserId. The six survivors keep their listed order.
TEST(HistoryReplyTest, ElementsBecomeRecordsOfEveryKind) {
  const std::string body =
      R"({"code":1,"data":[)"
      R"({"direction":1,"mallUserId":"42","msgId":"t1","msgType":34,"createTime":1735560300000,)"
      R"("content":"{\"fromName\":\"Ann\",\"imageIconUrl\":\"/a.png\",\"msgString\":\"hi\\r\\nthere\"}"},)"
      R"({"direction":2,"mallUserId":"42","msgId":"p1","msgType":3,"createTime":2,)"
      R"("content":"{\"fromName\":\"Agent\",\"fileUrl\":\"/u/p.png\"}"},)"
      R"({"direction":1,"mallUserId":"42","msgType":34,"content":"{\"msgString\":\"no id\"}"},)"
      R"({"direction":1,"mallUserId":"42","msgId":"x1","msgType":34},)"
      R"({"direction":1,"mallUserId":"42","msgId":"x2","msgType":34,"content":"not json"},)"
      R"({"direction":1,"mallUserId":"","msgId":"x3","msgType":34,"content":"{\"msgString\":\"a\"}"},)"
      R"({"direction":1,"mallUserId":"42","msgId":"v1","msgType":30,"content":"{\"vedioUrl\":\"/v.mp4\"}"},)"
      R"({"direction":1,"mallUserId":"42","msgId":"o1","msgType":803,"content":"{\"orderNo\":\"N\"}"},)"
      R"({"direction":1,"mallUserId":"42","msgId":"f1","msgType":4,"content":"{\"fileName\":\"r.pdf\"}"},)"
      R"({"mallUserId":"42","msgId":"s1","msgType":16,"content":"{\"url\":\"/v.amr\"}"}]})";
  std::wstring wide = Reply(body);
  HistoryReply reply = ReadHistoryReply(wide, kNow);
  ASSERT_EQ(reply.verdict, HistoryVerdict::kOk);
  std::vector<std::string> ids;
  for (const HistoryElement& e : reply.elements) ids.push_back(e.msgId);
  // The table below is read by this count.
  ASSERT_EQ(ids, (std::vector<std::string>{"t1", "p1", "v1", "o1", "f1", "s1"}));

  // Direction 1 reads as the customer writing to agent "1001". Direction 2 and a missing direction
  // both read as the agent's sends, with from and dest swapped. Text keeps msgString with its CR
  // LF. A picture's content becomes a filePath JSON with escaped slashes and a trailing line feed.
  // Video and order cards keep their content text. Kinds 4 and 16 are stored as kNone with empty
  // content.
  struct Expect {
    const char* id;
    std::string from, dest;
    bool is_send;
    int msg_type;
    std::string content;
  } expects[] = {
      {"t1", "42", "1001", false, MsgType::kText, "hi\r\nthere"},
      {"p1", "1001", "42", true, MsgType::kPicture, "{\"filePath\":\"\\/data\\/Image\\/p.png\"}\n"},
      {"v1", "42", "1001", false, MsgType::kVideo, "{\"vedioUrl\":\"/v.mp4\"}"},
      {"o1", "42", "1001", false, MsgType::kOrderCard, "{\"orderNo\":\"N\"}"},
      {"f1", "42", "1001", false, MsgType::kNone, ""},
      {"s1", "1001", "42", true, MsgType::kNone, ""},
  };
  for (std::size_t i = 0; i < reply.elements.size(); ++i) {
    const Expect& e = expects[i];
    SCOPED_TRACE(e.id);
    // Only the picture element is given a local path; that path is what appears, escaped, in p1's
    // expected content.
    const bool picture = reply.elements[i].msgType == 3;
    ui::RecordRow row = HistoryRecord(reply.elements[i], "1001", picture ? "/data/Image/p.png" : "");
    EXPECT_EQ(row.MsgId, e.id);
    EXPECT_EQ(row.fromId, e.from);
    EXPECT_EQ(row.destId, e.dest);
    EXPECT_EQ(row.isSend, e.is_send);
    EXPECT_TRUE(row.isRead);
    EXPECT_EQ(row.msgType, e.msg_type);
    EXPECT_EQ(row.content, e.content);
  }
  EXPECT_EQ(reply.elements[0].fromName, "Ann");
  EXPECT_EQ(reply.elements[0].imageIconUrl, "/a.png");
  EXPECT_EQ(reply.elements[1].fileUrl, "/u/p.png");
  // 30 December 2024, 12:05 UTC: the calendar year, whatever the zone's day.
  ui::RecordRow first = HistoryRecord(reply.elements[0], "1001");
  EXPECT_EQ(first.Date.substr(0, 3), "24-");
  // timeStamp is createTime in milliseconds, unchanged.
  EXPECT_EQ(first.timeStamp, 1735560300000);
  // Missing createTime is now.
  EXPECT_EQ(reply.elements.back().createTime, kNow);
}

// Which of the customer's messages may still come live: those after the
// agent's last word, by time, whatever the order they are listed in.
TEST(HistoryReplyTest, TheCustomersMessagesAfterTheAgentsLastAwaitTheirLiveCopies) {
  // A customer row is flagged only if its time is strictly later than the latest agent row, so
  // equal milliseconds stay unflagged. With no agent row, every customer row is flagged, and agent
  // rows are never flagged. For example, in the out-of-order case the agent row is at 20, so the
  // customer row at 30 is flagged and the one at 10 is not.
  struct Row {
    bool agent;
    std::int64_t time;
    bool awaits;
  };
  struct Case {
    const char* name;
    std::vector<Row> rows;
  } cases[] = {
      {"the customer alone", {{false, 10, true}, {false, 20, true}}},
      {"answered last", {{false, 10, false}, {true, 20, false}}},
      {"written since the answer", {{false, 10, false}, {true, 20, false}, {false, 30, true}, {false, 40, true}}},
      {"listed out of time order", {{false, 30, true}, {true, 20, false}, {false, 10, false}}},
      {"the same millisecond as the answer", {{true, 20, false}, {false, 20, false}}},
      {"nothing", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Only isSend, isRead and timeStamp are set; the loop below checks that marking leaves isRead
    // alone.
    std::vector<ui::RecordRow> rows;
    for (const Row& r : c.rows) {
      ui::RecordRow row;
      row.isSend = r.agent;
      row.isRead = true;
      row.timeStamp = r.time;
      rows.push_back(row);
    }
    MarkAwaitingLiveCopies(rows);
    for (std::size_t i = 0; i < rows.size(); ++i) {
      EXPECT_EQ(rows[i].awaitsLiveCopy, c.rows[i].awaits) << "row " << i;
      EXPECT_TRUE(rows[i].isRead) << "row " << i;
    }
  }
}

// Round trip with the peer service's demo data: the body served for a history of every kind is
// read back with no element lost, each with a sender name. The kinds stored come to exactly the
// five listed.
TEST(HistoryReplyTest, TheServiceHostsHistoryOfEveryKindIsReadWhole) {
  const peer::PeerCustomer customer = peer::DemoCustomers().front();
  const peer::PeerAgent agent = peer::DemoAgents().front();
  const std::vector<peer::PeerHistoryMessage> history =
      peer::DemoHistoryOfEveryKind(customer, agent, peer::DemoOrders());
  const std::string body = peer::HistoryReplyBody(history);
  HistoryReply read = ReadHistoryReply(Reply(body), kNow);
  ASSERT_EQ(read.verdict, HistoryVerdict::kOk);
  ASSERT_EQ(read.elements.size(), history.size());
  std::set<int> stored_kinds;
  for (const HistoryElement& element : read.elements) {
    EXPECT_FALSE(element.fromName.empty());
    stored_kinds.insert(HistoryRecord(element, agent.user_id, "/p.png").msgType);
  }
  EXPECT_EQ(stored_kinds, (std::set<int>{MsgType::kNone, MsgType::kText, MsgType::kPicture, MsgType::kVideo,
                                         MsgType::kOrderCard}));
}

}  // namespace
