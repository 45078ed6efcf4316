#include "connection/receive_queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ui {
namespace {

TEST(ReceiveQueue, TextsWaitingTogetherCostOneNoticeAndComeOutOldestFirst) {
  ReceiveQueue queue;
  int notices = 0;
  queue.SetNotify([&] { ++notices; });

  queue.Push(L"one");
  queue.Push(L"two");
  queue.Push(L"three");
  EXPECT_EQ(notices, 1);

  // The consumer: pop, handle, pay the notice it owes.
  EXPECT_EQ(queue.Pop(), L"one");
  EXPECT_TRUE(queue.NotifyIfOwed());
  EXPECT_EQ(queue.Pop(), L"two");
  EXPECT_TRUE(queue.NotifyIfOwed());
  EXPECT_EQ(queue.Pop(), L"three");
  EXPECT_FALSE(queue.NotifyIfOwed());
  EXPECT_EQ(notices, 3);
  EXPECT_TRUE(queue.Armed());

  // Emptied: the next text announces itself again.
  queue.Push(L"four");
  EXPECT_EQ(notices, 4);
}

TEST(ReceiveQueue, PopOfAnEmptyQueueGivesNothingAndOwesNothing) {
  ReceiveQueue queue;
  int notices = 0;
  queue.SetNotify([&] { ++notices; });
  EXPECT_EQ(queue.Pop(), L"");
  EXPECT_FALSE(queue.NotifyIfOwed());
  EXPECT_EQ(notices, 0);
  EXPECT_TRUE(queue.Armed());
}

TEST(ReceiveQueue, APushAfterTheEmptyingPopIsAnnouncedOnceNotTwice) {
  // The emptying pop re-arms; the push that follows posts. The consumer,
  // still handling the popped text, must not post a second notice for it.
  ReceiveQueue queue;
  int notices = 0;
  queue.SetNotify([&] { ++notices; });
  queue.Push(L"a");
  EXPECT_EQ(queue.Pop(), L"a");
  queue.Push(L"b");
  EXPECT_EQ(notices, 2);
  EXPECT_FALSE(queue.NotifyIfOwed());
  EXPECT_EQ(notices, 2);
}

TEST(ReceiveQueue, ANewReceiverIsToldOfTextsLeftWaiting) {
  // The process-wide queue outlives its chat client: texts that arrive
  // while nobody listens, or whose notice went to a receiver that is gone,
  // must reach the next receiver instead of waiting unannounced for good.
  struct Case {
    const char* name;
    bool first_receiver;  // a receiver got the notice of "a" and left without popping
  };
  for (const Case& c : {Case{"pushed while nobody listened", false}, Case{"notice lost with the old receiver", true}}) {
    SCOPED_TRACE(c.name);
    ReceiveQueue queue;
    int old_notices = 0;
    if (c.first_receiver) queue.SetNotify([&] { ++old_notices; });
    queue.Push(L"a");
    queue.SetNotify(nullptr);
    queue.Push(L"b");

    int notices = 0;
    queue.SetNotify([&] { ++notices; });
    queue.Push(L"c");
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(old_notices, c.first_receiver ? 1 : 0);
    EXPECT_EQ(queue.Pop(), L"a");
    EXPECT_TRUE(queue.NotifyIfOwed());
    EXPECT_EQ(queue.Pop(), L"b");
    EXPECT_TRUE(queue.NotifyIfOwed());
    EXPECT_EQ(queue.Pop(), L"c");
    EXPECT_FALSE(queue.NotifyIfOwed());
    EXPECT_EQ(notices, 3);
    EXPECT_TRUE(queue.Armed());
  }
}

TEST(ReceiveQueue, AReceiverEndsOnlyItsOwnNotices) {
  ReceiveQueue queue;
  int first_notices = 0;
  int second_notices = 0;
  const ReceiveQueue::ReceiverId first = queue.SetNotify([&] { ++first_notices; });
  const ReceiveQueue::ReceiverId second = queue.SetNotify([&] { ++second_notices; });
  queue.ClearNotify(first);  // replaced already: changes nothing
  queue.Push(L"a");
  EXPECT_EQ(second_notices, 1);
  EXPECT_EQ(queue.Pop(), L"a");

  queue.ClearNotify(second);
  queue.Push(L"b");
  EXPECT_EQ(second_notices, 1);
  EXPECT_EQ(first_notices, 0);
  // The next receiver hears of what waited meanwhile.
  int third_notices = 0;
  queue.SetNotify([&] { ++third_notices; });
  EXPECT_EQ(third_notices, 1);
}

TEST(ReceiveQueue, ANoticeStillOwedSurvivesAReceiverSwapAsExactlyOneNotice) {
  // The old receiver popped one of three texts and was replaced before it
  // paid the notice it owed for the other two.
  ReceiveQueue queue;
  int old_notices = 0;
  queue.SetNotify([&] { ++old_notices; });
  for (const wchar_t* text : {L"a", L"b", L"c"}) queue.Push(text);
  EXPECT_EQ(queue.Pop(), L"a");

  int notices = 0;
  queue.SetNotify([&] { ++notices; });
  EXPECT_EQ(notices, 1);
  // The old consumer finishing its text must not add a second notice.
  EXPECT_FALSE(queue.NotifyIfOwed());
  EXPECT_EQ(notices + old_notices, 2);
  EXPECT_EQ(queue.Pop(), L"b");
  EXPECT_TRUE(queue.NotifyIfOwed());
  EXPECT_EQ(queue.Pop(), L"c");
  EXPECT_FALSE(queue.NotifyIfOwed());
  EXPECT_EQ(notices, 2);
  EXPECT_EQ(old_notices, 1);
}

TEST(ReceiveQueue, TakingEverythingWaitingEndsTheNoticeAndOwesNone) {
  struct Case {
    const char* name;
    bool popped_one_first;  // a pop left texts behind, so a notice was owed
  };
  for (const Case& c : {Case{"straight from the notice", false}, Case{"after a pop that left texts", true}}) {
    SCOPED_TRACE(c.name);
    ReceiveQueue queue;
    int notices = 0;
    queue.SetNotify([&] { ++notices; });
    for (const wchar_t* text : {L"a", L"b", L"c"}) queue.Push(text);
    EXPECT_EQ(notices, 1);
    std::deque<std::wstring> taken;
    if (c.popped_one_first) taken.push_back(queue.Pop());
    queue.PopAll(taken);
    EXPECT_EQ(taken, (std::deque<std::wstring>{L"a", L"b", L"c"}));
    EXPECT_TRUE(queue.Armed());
    // Nothing waits: paying a notice now would wake the consumer for nothing.
    EXPECT_FALSE(queue.NotifyIfOwed());
    EXPECT_EQ(notices, 1);
    queue.PopAll(taken);
    EXPECT_EQ(taken.size(), 3u);
    // The next text announces itself.
    queue.Push(L"d");
    EXPECT_EQ(notices, 2);
    EXPECT_EQ(queue.Pop(), L"d");
  }
}

TEST(ReceiveQueue, AHeldNoticeGoesOutOnceWhenAnnouncedUnlessTheConsumerTookOver) {
  // The network thread holds the notice of a read's first text and
  // announces it once the read's texts are all in.
  struct Case {
    const char* name;
    int pops_before_announce;  // 0: none; 1: one text popped; 2: everything taken
    bool new_receiver;         // a receiver set meanwhile heard of the texts itself
    int notices_after_announce;
  };
  const Case cases[] = {
      {"announced", 0, false, 1},
      {"a pop left texts: the consumer owes it", 1, false, 0},
      {"everything taken: nothing to announce", 2, false, 0},
      {"a new receiver was told at once", 0, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReceiveQueue queue;
    int notices = 0;
    queue.SetNotify([&] { ++notices; });
    EXPECT_TRUE(queue.PushHeld(L"a"));
    EXPECT_FALSE(queue.PushHeld(L"b"));
    EXPECT_FALSE(queue.PushHeld(L"c"));
    EXPECT_EQ(notices, 0);
    std::deque<std::wstring> taken;
    if (c.pops_before_announce == 1) taken.push_back(queue.Pop());
    if (c.pops_before_announce == 2) queue.PopAll(taken);
    if (c.new_receiver) queue.SetNotify([&] { ++notices; });
    const int before = notices;
    queue.AnnounceHeld();
    queue.AnnounceHeld();
    EXPECT_EQ(notices - before, c.new_receiver ? 0 : c.notices_after_announce);
    EXPECT_EQ(notices, c.notices_after_announce);
    // Whatever waits is announced exactly once more by the consumer's pops.
    queue.PopAll(taken);
    EXPECT_EQ(taken, (std::deque<std::wstring>{L"a", L"b", L"c"}));
    EXPECT_FALSE(queue.NotifyIfOwed());
    EXPECT_TRUE(queue.PushHeld(L"d"));
  }
}

TEST(ReceiveQueue, ConcurrentPushAndConsumeLoseNothingAndKeepOneNoticeOutstanding) {
  constexpr int kTexts = 50000;
  struct Case {
    const char* name;
    bool take_all;  // one notice takes everything waiting, not one text
    bool held;      // pushes in runs of ten, the first text's notice held until a run ends
  };
  for (const Case& c : {Case{"one text per notice", false, false}, Case{"everything waiting per notice", true, false},
                        Case{"held notices, everything per notice", true, true},
                        Case{"held notices, one text per notice", false, true}}) {
    SCOPED_TRACE(c.name);
    ReceiveQueue queue;
    std::mutex lock;
    std::condition_variable posted;
    int outstanding = 0;
    int max_outstanding = 0;
    queue.SetNotify([&] {
      std::lock_guard<std::mutex> guard(lock);
      max_outstanding = std::max(max_outstanding, ++outstanding);
      posted.notify_one();
    });

    std::deque<std::wstring> seen;
    std::thread consumer([&] {
      while (static_cast<int>(seen.size()) < kTexts) {
        {
          std::unique_lock<std::mutex> guard(lock);
          posted.wait(guard, [&] { return outstanding > 0; });
          --outstanding;
        }
        if (c.take_all) {
          queue.PopAll(seen);
        } else {
          std::wstring text = queue.Pop();
          if (!text.empty()) {
            seen.push_back(text);
            // As the window does once a text is handled, while pushes go on.
            queue.GiveBack(std::move(text));
          }
        }
        queue.NotifyIfOwed();
      }
    });
    bool announce = false;
    for (int i = 0; i < kTexts; ++i) {
      if (!c.held) {
        queue.Push(std::to_wstring(i));
        continue;
      }
      announce = queue.PushHeld(std::to_wstring(i)) || announce;
      if (i % 10 == 9 || i == kTexts - 1) {
        if (announce) queue.AnnounceHeld();
        announce = false;
      }
    }
    consumer.join();

    EXPECT_LE(max_outstanding, 1);
    ASSERT_EQ(seen.size(), static_cast<std::size_t>(kTexts));
    for (int i = 0; i < kTexts; ++i) ASSERT_EQ(seen[i], std::to_wstring(i));
    EXPECT_EQ(queue.Size(), 0u);
  }
}

}  // namespace
}  // namespace ui

// Handled texts go back to the queue so that the network thread lets go of
// their memory; what waits for it is bounded, however long no text comes.
TEST(ReceiveQueue, TextsGivenBackWaitForTheNextPushWithinTheirBound) {
  struct Case {
    const char* name;
    std::size_t texts;
    std::size_t characters;
  } cases[] = {
      {"a few short texts", 3, 10},
      {"a burst of envelopes", 400, 330},
      {"more than the bound holds", 5000, 330},
      {"one text past the bound", 1, ui::ReceiveQueue::kGivenBackBytes},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui::ReceiveQueue queue;
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < c.texts; ++i) {
      std::wstring text(c.characters, L'x');
      const std::size_t size = text.capacity() * sizeof(wchar_t);
      queue.GiveBack(std::move(text));
      if (bytes + size <= ui::ReceiveQueue::kGivenBackBytes) bytes += size;
    }
    EXPECT_EQ(queue.GivenBackBytes(), bytes);
    EXPECT_LE(queue.GivenBackBytes(), ui::ReceiveQueue::kGivenBackBytes);
    queue.Push(L"next");
    EXPECT_EQ(queue.GivenBackBytes(), 0u);
    EXPECT_EQ(queue.Pop(), L"next");
    queue.GiveBack(std::wstring(10, L'y'));
    queue.PushHeld(L"held");
    EXPECT_EQ(queue.GivenBackBytes(), 0u);
  }
}
