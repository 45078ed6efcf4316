#include "messaging/notice_content.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "framework/base/log_capture_test_util.h"
#include "framework/base/string_util.h"
#include "peer/peer_chat_envelope.h"

namespace {

TEST(NoticeContentTest, ReadReceiptIds) {
  struct Case {
    const char* name;
    std::string content;
    std::vector<std::string> ids;
  } cases[] = {
      {"three ids", R"([{"id":"a"},{"id":"b"},{"id":"c"}])", {"a", "b", "c"}},
      {"backslashes read as quotes", R"([{\id\:\a\}])", {"a"}},
      {"empty and missing ids left out", R"([{"id":""},{"x":"1"},{"id":"d"}])", {"d"}},
      {"object is no array", R"({"id":"a"})", {}},
      {"not JSON", R"([{"id":)", {}},
      {"trailing text cannot add ids", R"([],"ids":[{"id":"z"}])", {}},
      {"an array with text after it is no array", R"([{"id":"a"}],"x":1)", {}},
      {"empty", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ReadReceiptIds(c.content), c.ids);
  }
}

TEST(NoticeContentTest, WithdrawnMessageId) {
  EXPECT_EQ(WithdrawnMessageId(R"({"msgId":"a","msgid":"b"})"), "a");
  EXPECT_EQ(WithdrawnMessageId(R"({"msgId":"","msgid":"b"})"), "b");
  EXPECT_EQ(WithdrawnMessageId(R"({"msgid":"b"})"), "b");
  EXPECT_EQ(WithdrawnMessageId("not json"), "");
  EXPECT_EQ(WithdrawnMessageId(""), "");
}

TEST(NoticeContentTest, AcknowledgedMessageId) {
  struct Case {
    const char* name;
    std::string content;
    std::string id;
  } cases[] = {
      {"names its message", R"({"msgId":"a"})", "a"},
      {"another key's spelling names nothing", R"({"msgid":"a"})", ""},
      {"no id", R"({"x":"1"})", ""},
      {"an array names nothing", R"([{"msgId":"a"}])", ""},
      {"not JSON", R"({"msgId":)", ""},
      {"empty", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(AcknowledgedMessageId(c.content), c.id);
  }
}

// The chat client's watch reads a received text as the main window does:
// the messages the service's word names, read the window's way, and nothing
// in the log about a text it cannot read, which the window reports itself.
TEST(NoticeContentTest, ReadDeliveredMessageIds) {
  const std::string agent = "10001";
  peer::EnvelopeHead to_agent;
  to_agent.from_id = "20001";
  to_agent.dest_id = agent;
  to_agent.from_type = 3;
  peer::EnvelopeHead to_another = to_agent;
  to_another.dest_id = "10002";
  struct Case {
    const char* name;
    std::string text;
    bool readable;
    std::vector<std::string> ids;
  } cases[] = {
      {"an acknowledgement", peer::AckEnvelope("a"), true, {"a"}},
      {"an acknowledgement with its kind as text", R"({"messageType":"998","content":"{\"msgId\":\"a\"}"})", true,
       {"a"}},
      {"an acknowledgement whose kind is no whole number", R"({"messageType":998.0,"content":"{\"msgId\":\"a\"}"})",
       true, {}},
      {"an acknowledgement whose content is an object", R"({"messageType":998,"content":{"msgId":"a"}})", true, {}},
      {"an acknowledgement whose content is not JSON", R"({"messageType":998,"content":"{\"msgId\""})", true, {}},
      {"a read receipt to the agent", peer::ReadReceiptEnvelope(to_agent, std::vector<std::string>{"a", "b"}), true,
       {"a", "b"}},
      {"a read receipt to another agent", peer::ReadReceiptEnvelope(to_another, "a"), true, {}},
      {"a customer's text", peer::TextEnvelope(to_agent, "a", "顾客", ""), true, {}},
      {"a kind without a handler", R"({"messageType":4711,"content":"{\"msgId\":\"a\"}"})", true, {}},
      {"not JSON", "7B 0A ", false, {}},
  };
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("orv_delivered_" + std::to_string(getpid()) + ".log");
  std::filesystem::remove(file);
  {
    base_test::LogCapture log(file);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      std::vector<std::string> ids = {"stale"};
      EXPECT_EQ(ReadDeliveredMessageIds(nbase::UTF8ToUTF16(c.text), agent, &ids), c.readable);
      EXPECT_EQ(ids, c.ids);
    }
    EXPECT_EQ(log.Text(), "");
  }
  std::filesystem::remove(file);
}

}  // namespace
