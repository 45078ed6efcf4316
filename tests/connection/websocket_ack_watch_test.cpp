#include "connection/ack_watch.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace ui {
namespace {

using std::chrono::milliseconds;

// Expiries wait in a list until the test lets them run.
struct ManualClock {
  std::vector<std::function<void()>> due;
  AckWatch::Schedule Schedule() {
    return [this](milliseconds, std::function<void()> expire) { due.push_back(std::move(expire)); };
  }
  void RunAll() {
    auto now = std::move(due);
    due.clear();
    for (auto& expire : now) expire();
  }
};

struct Seen {
  std::vector<std::string> marks;
  std::vector<std::string> timeouts;
};

void Wire(AckWatch& watch, Seen& seen) {
  watch.SetMarkResend([&](const std::string& id) {
    seen.marks.push_back(id);
    return true;
  });
  watch.SetTimedOut([&](const std::string& id) { seen.timeouts.push_back(id); });
}

std::string Sent(const std::string& id) { return "{\"msgId\":\"" + id + "\",\"messageType\":34,\"content\":\"\"}"; }
std::string Ack(const std::string& id) {
  return "{\"messageType\":998,\"content\":\"{\\\"msgId\\\":\\\"" + id + "\\\"}\"}";
}

TEST(AckWatch, ReadsAcknowledgementsOnlyFromAStringContentOfType998) {
  struct Case {
    const char* name;
    std::string text;
    bool parses;
    bool is_ack;
    std::string id;
  } cases[] = {
      {"acknowledgement", Ack("m1"), true, true, "m1"},
      {"content is an object", R"({"messageType":998,"content":{"msgId":"m1"}})", true, true, ""},
      {"other type", "{\"messageType\":34,\"content\":\"{\\\"msgId\\\":\\\"m1\\\"}\"}", true, false, "m1"},
      {"type as text", "{\"messageType\":\"998\",\"content\":\"{\\\"msgId\\\":\\\"m1\\\"}\"}", true, false, "m1"},
      {"no content", R"({"messageType":998})", true, true, ""},
      {"content not JSON", R"({"messageType":998,"content":"hello"})", false, false, ""},
      {"not JSON", "7B 0A ", false, false, ""},
      {"JSON but no object", "[1,2]", true, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool is_ack = true;
    std::string id = "stale";
    EXPECT_EQ(AckWatch::ReadAckId(c.text, &is_ack, &id), c.parses);
    EXPECT_EQ(is_ack, c.is_ack);
    EXPECT_EQ(id, c.id);
  }
}

TEST(AckWatch, OnlyUnacknowledgedMessagesGetTheMarkAndTheNoticeOnce) {
  ManualClock clock;
  AckWatch watch(milliseconds(5000), clock.Schedule());
  Seen seen;
  Wire(watch, seen);

  EXPECT_TRUE(watch.Register(Sent("acked")));
  EXPECT_TRUE(watch.Register(Sent("lost")));
  EXPECT_FALSE(watch.Register("not json"));  // not watched at all
  EXPECT_EQ(watch.PendingCount(), 2u);

  EXPECT_TRUE(watch.Acknowledge(Ack("acked")));
  EXPECT_TRUE(watch.Acknowledge(Ack("never-sent")));  // changes nothing
  EXPECT_TRUE(watch.Acknowledge(R"({"messageType":998,"content":{"msgId":"lost"}})"));
  EXPECT_EQ(watch.PendingCount(), 1u);
  EXPECT_TRUE(watch.Register("{\"messageType\":34}"));  // no msgId: watched under ""
  EXPECT_EQ(watch.PendingCount(), 2u);

  clock.RunAll();
  EXPECT_EQ(seen.marks, (std::vector<std::string>{"lost", ""}));
  EXPECT_EQ(seen.timeouts, (std::vector<std::string>{"lost", ""}));

  // A late acknowledgement after the time-out changes nothing.
  EXPECT_TRUE(watch.Acknowledge(Ack("lost")));
  EXPECT_EQ(seen.marks.size(), 2u);
  EXPECT_EQ(watch.PendingCount(), 0u);
}

TEST(AckWatch, AResentIdIsEndedByItsFirstExpiryOnly) {
  ManualClock clock;
  AckWatch watch(milliseconds(5000), clock.Schedule());
  Seen seen;
  Wire(watch, seen);
  watch.Register(Sent("again"));
  watch.Register(Sent("again"));
  ASSERT_EQ(clock.due.size(), 2u);
  clock.RunAll();
  EXPECT_EQ(seen.marks, (std::vector<std::string>{"again"}));
  EXPECT_EQ(seen.timeouts, (std::vector<std::string>{"again"}));
}

TEST(AckWatch, NothingIsMarkedAfterStopNorAfterTheWatchIsGone) {
  ManualClock clock;
  Seen seen;
  {
    AckWatch watch(milliseconds(5000), clock.Schedule());
    Wire(watch, seen);
    for (int i = 0; i < 100; ++i) watch.Register(Sent("m" + std::to_string(i)));
    watch.Stop();
    EXPECT_FALSE(watch.Register(Sent("after-stop")));
    clock.RunAll();
    for (int i = 0; i < 50; ++i) watch.Register(Sent("m" + std::to_string(i)));
  }
  // The watch is destroyed; its expiries still run and must do nothing.
  clock.RunAll();
  EXPECT_TRUE(seen.marks.empty());
  EXPECT_TRUE(seen.timeouts.empty());
}

}  // namespace
}  // namespace ui
