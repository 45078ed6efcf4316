/*
 * Checks three readers of notice content on JSON text: ReadReceiptIds takes the non-empty "id" of
 * each object in a top-level array, and the two message-id readers take a key from a top-level
 * object, each returning empty on any other shape or on text that does not parse.
 */
#include "messaging/notice_content.h"

#include <gtest/gtest.h>

namespace {

TEST(NoticeContentTest, ReadReceiptIds) {
  // Backslashes standing for quotes are still read, and text after the closing bracket makes the
  // whole content yield no ids rather than being ignored.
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
  // WithdrawnMessageId prefers "msgId" and falls back to "msgid" when the first is empty or
  // missing.
  EXPECT_EQ(WithdrawnMessageId(R"({"msgId":"a","msgid":"b"})"), "a");
  EXPECT_EQ(WithdrawnMessageId(R"({"msgId":"","msgid":"b"})"), "b");
  EXPECT_EQ(WithdrawnMessageId(R"({"msgid":"b"})"), "b");
  EXPECT_EQ(WithdrawnMessageId("not json"), "");
  EXPECT_EQ(WithdrawnMessageId(""), "");
}

TEST(NoticeContentTest, AcknowledgedMessageId) {
  // Unlike the withdrawn reader, only the "msgId" spelling counts here.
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

}  // namespace
