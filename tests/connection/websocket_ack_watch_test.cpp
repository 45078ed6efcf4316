/*
 * Tests AckWatch, which watches each sent message until a type-998 acknowledgement names its
 * msgId. Register reads the sent text's msgId and hands the injected Schedule one expiry per send.
 * Acknowledge ends the watch named by a received text. An expiry that still finds its id pending
 * calls the resend mark and the time-out notice. ManualClock collects expiries so that they run
 * only when a test runs them, and BlockingMark keeps a mark open to check what sends and Stop do
 * while one is being written.
 */
#include "connection/ack_watch.h"

#include "connection/websocket_client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "framework/base/sanitizer_slowdown.h"
#include "framework/base/string_util.h"

namespace ui {
namespace {

using std::chrono::milliseconds;

// Expiries wait in a list until the test lets them run.
struct ManualClock {
  // Expiries handed over by the watch, kept in registration order until RunAll runs them.
  std::vector<std::function<void()>> due;
  std::vector<milliseconds> waits;
  // The returned schedule captures this clock, so the clock must outlive every expiry it holds,
  // even those of a watch already destroyed.
  AckWatch::Schedule Schedule() {
    return [this](milliseconds wait, std::function<void()> expire) {
      waits.push_back(wait);
      due.push_back(std::move(expire));
    };
  }
  // Moving the list out means an expiry that schedules again adds to a fresh list, not the one
  // being walked. clear() then makes the moved-from vector surely empty.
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

// Records every resend mark and time-out notice by id. The mark returns true to report that it was
// written.
void Wire(AckWatch& watch, Seen& seen) {
  watch.SetMarkResend([&](const std::string& id) {
    seen.marks.push_back(id);
    return true;
  });
  watch.SetTimedOut([&](const std::string& id) { seen.timeouts.push_back(id); });
}

std::string Sent(const std::string& id) { return "{\"msgId\":\"" + id + "\",\"messageType\":34,\"content\":\"\"}"; }
// The content is itself a JSON string holding msgId, hence the double escaping; for m1 the content
// reads {"msgId":"m1"}.
std::string Ack(const std::string& id) {
  return "{\"messageType\":998,\"content\":\"{\\\"msgId\\\":\\\"" + id + "\\\"}\"}";
}
// A received text as the chat client queues it.
std::wstring Received(const std::string& utf8) { return nbase::UTF8ToUTF16(utf8); }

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
    // Both outputs are seeded with values no case expects, so each case proves ReadAckId writes
    // them even when parsing fails. An object content or a missing content still counts as an ack,
    // but with no id.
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

  // Acknowledge returns true for any readable acknowledgement, even one naming an id that was
  // never watched.
  EXPECT_TRUE(watch.Acknowledge(Received(Ack("acked"))));
  EXPECT_TRUE(watch.Acknowledge(Received(Ack("never-sent"))));  // changes nothing
  // An object content yields no id, so lost stays pending. Of the two watches, only acked has
  // ended, which leaves one.
  EXPECT_TRUE(watch.Acknowledge(Received(R"({"messageType":998,"content":{"msgId":"lost"}})")));
  EXPECT_EQ(watch.PendingCount(), 1u);
  EXPECT_TRUE(watch.Register("{\"messageType\":34}"));  // no msgId: watched under ""
  EXPECT_EQ(watch.PendingCount(), 2u);

  // Three expiries run. The one for acked finds nothing pending and does nothing, so marks and
  // notices follow registration order: lost, then the empty id.
  clock.RunAll();
  EXPECT_EQ(seen.marks, (std::vector<std::string>{"lost", ""}));
  EXPECT_EQ(seen.timeouts, (std::vector<std::string>{"lost", ""}));

  // A late acknowledgement after the time-out changes nothing here; the
  // owner, told the watch gave up on it, takes the mark back.
  EXPECT_TRUE(watch.Acknowledge(Received(Ack("lost"))));
  EXPECT_EQ(seen.marks.size(), 2u);
  EXPECT_EQ(watch.PendingCount(), 0u);
  // GaveUp is true only for an id whose watch timed out. acked was acknowledged in time, and
  // never-sent was never registered.
  EXPECT_TRUE(watch.GaveUp("lost"));
  EXPECT_FALSE(watch.GaveUp("acked"));
  EXPECT_FALSE(watch.GaveUp("never-sent"));
}

TEST(AckWatch, EveryWatchWaitsFiveSecondsUnlessToldOtherwise) {
  EXPECT_EQ(AckWatch::kDefaultWait, milliseconds(5000));
  EXPECT_EQ(WebsocketClient::Options().ack_wait, AckWatch::kDefaultWait);
  for (milliseconds wait : {AckWatch::kDefaultWait, milliseconds(400)}) {
    ManualClock clock;
    AckWatch watch(wait, clock.Schedule());
    watch.Register(Sent("a"));
    watch.Register(Sent("a"));
    watch.Register("{\"messageType\":34}");
    // Each registration schedules with the constructor's wait, including a repeated id and a text
    // with no msgId.
    EXPECT_EQ(clock.waits, std::vector<milliseconds>(3, wait));
  }
}

TEST(AckWatch, AResentIdIsEndedByItsFirstExpiryOnly) {
  ManualClock clock;
  AckWatch watch(milliseconds(5000), clock.Schedule());
  Seen seen;
  Wire(watch, seen);
  watch.Register(Sent("again"));
  watch.Register(Sent("again"));
  // One expiry per send, even for a repeated id.
  ASSERT_EQ(clock.due.size(), 2u);
  clock.RunAll();
  // The first expiry ends the watch; the second finds it gone, so there is one mark and one
  // notice.
  EXPECT_EQ(seen.marks, (std::vector<std::string>{"again"}));
  EXPECT_EQ(seen.timeouts, (std::vector<std::string>{"again"}));
}

// The owner's reading of the service's word replaces the wire contract's:
// a watch ends on what the owner takes as delivered, and on nothing else.
TEST(AckWatch, TheOwnersReadingDecidesWhichReceivedTextsEndWatches) {
  ManualClock clock;
  AckWatch watch(milliseconds(5000), clock.Schedule());
  Seen seen;
  Wire(watch, seen);
  // This reader replaces the built-in 998 parsing. Its false return becomes Acknowledge's false,
  // and only the ids it fills end watches.
  watch.SetReadDelivered([](const std::wstring& text, std::vector<std::string>* msg_ids) {
    if (text == L"unreadable") return false;
    if (text == L"a and b were read") *msg_ids = {"a", "b"};
    return true;
  });
  for (const char* id : {"a", "b", "c"}) watch.Register(Sent(id));

  EXPECT_TRUE(watch.Acknowledge(L"a and b were read"));
  EXPECT_FALSE(watch.Acknowledge(L"unreadable"));
  // The reader returns true for this standard acknowledgement but names no ids, so c stays pending
  // and is the only one to time out.
  EXPECT_TRUE(watch.Acknowledge(Received(Ack("c"))));
  EXPECT_EQ(watch.PendingCount(), 1u);
  clock.RunAll();
  EXPECT_EQ(seen.marks, (std::vector<std::string>{"c"}));
  EXPECT_EQ(seen.timeouts, (std::vector<std::string>{"c"}));
}

TEST(AckWatch, NothingIsMarkedAfterStopNorAfterTheWatchIsGone) {
  ManualClock clock;
  Seen seen;
  {
    AckWatch watch(milliseconds(5000), clock.Schedule());
    Wire(watch, seen);
    for (int i = 0; i < 100; ++i) watch.Register(Sent("m" + std::to_string(i)));
    // After Stop, Register refuses new texts. Expiries scheduled earlier then run without marking
    // anything.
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

namespace ui {
namespace {

// A resend mark that blocks until released, as a write waiting on a busy
// database does.
class BlockingMark {
 public:
  // Records the id and wakes WaitEntered, then holds the caller until Release. The wait gives the
  // lock up, so Marks and Release can still take it.
  bool Mark(const std::string& id) {
    std::unique_lock<std::mutex> guard(lock_);
    marks_.push_back(id);
    entered_.notify_all();
    released_changed_.wait(guard, [&] { return released_; });
    return true;
  }
  // Waits up to five seconds, scaled for sanitizer builds, for the first mark to begin. A false
  // result means none began.
  bool WaitEntered() {
    std::unique_lock<std::mutex> guard(lock_);
    return entered_.wait_for(guard, std::chrono::seconds(5 * nbase::kSanitizerSlowdown),
                             [&] { return !marks_.empty(); });
  }
  void Release() {
    std::lock_guard<std::mutex> guard(lock_);
    released_ = true;
    released_changed_.notify_all();
  }
  std::vector<std::string> Marks() {
    std::lock_guard<std::mutex> guard(lock_);
    return marks_;
  }

 private:
  std::mutex lock_;
  std::condition_variable entered_;
  std::condition_variable released_changed_;
  bool released_ = false;
  std::vector<std::string> marks_;
};

TEST(AckWatch, AMarkBeingWrittenHoldsNoSendUpAndIsWrittenOnce) {
  ManualClock clock;
  AckWatch watch(milliseconds(5000), clock.Schedule());
  BlockingMark store;
  watch.SetMarkResend([&](const std::string& id) { return store.Mark(id); });
  // Sent twice under one id: two expiries, one mark.
  watch.Register(Sent("slow"));
  watch.Register(Sent("slow"));
  ASSERT_EQ(clock.due.size(), 2u);
  // The first expiry runs on its own thread and blocks inside the mark.
  std::thread expiry(clock.due[0]);
  ASSERT_TRUE(store.WaitEntered());

  // Meanwhile the UI thread sends, acknowledges and the second expiry runs.
  auto send = std::async(std::launch::async, [&] {
    watch.Register(Sent("next"));
    watch.Acknowledge(Received(Ack("next")));
    // The second expiry for slow runs while the first is still marking. It must neither wait for
    // that mark nor write it again.
    clock.due[1]();
  });
  // The send thread must finish while the mark is still blocked. That shows Register, Acknowledge
  // and the second expiry do not wait on it.
  const bool send_done =
      send.wait_for(std::chrono::seconds(2 * nbase::kSanitizerSlowdown)) == std::future_status::ready;
  // The release comes only after the check, so a send that did wait shows up as timed out.
  store.Release();
  expiry.join();
  send.wait();
  EXPECT_TRUE(send_done) << "a send waited for the resend mark";
  EXPECT_EQ(store.Marks(), (std::vector<std::string>{"slow"}));
}

TEST(AckWatch, StopWaitsForAMarkBeingWrittenAndNothingFollowsIt) {
  ManualClock clock;
  AckWatch watch(milliseconds(5000), clock.Schedule());
  BlockingMark store;
  std::atomic<int> notices{0};
  watch.SetMarkResend([&](const std::string& id) { return store.Mark(id); });
  watch.SetTimedOut([&](const std::string&) { ++notices; });
  watch.Register(Sent("a"));
  watch.Register(Sent("b"));
  // The expiry for a blocks in the mark while b stays pending.
  std::thread expiry(clock.due[0]);
  ASSERT_TRUE(store.WaitEntered());

  auto stop = std::async(std::launch::async, [&] { watch.Stop(); });
  // The owner closes the database once Stop returns: not while a mark is written.
  EXPECT_EQ(stop.wait_for(milliseconds(200)), std::future_status::timeout);
  store.Release();
  expiry.join();
  stop.wait();
  // Notices are counted once Stop has returned. The expiry for b, run afterwards, must add neither
  // a mark nor a notice.
  const int notices_at_stop = notices;
  clock.due[1]();
  EXPECT_EQ(store.Marks(), (std::vector<std::string>{"a"}));
  EXPECT_EQ(notices, notices_at_stop);
}

}  // namespace
}  // namespace ui
