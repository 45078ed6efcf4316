#include "framework/base/thread_manager.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "framework/base/framework_thread.h"
#include "framework/base/main_thread.h"
#include "framework/base/sanitizer_slowdown.h"

namespace nbase {
namespace {

using std::chrono::milliseconds;

constexpr milliseconds kStartWait{5000 * nbase::kSanitizerSlowdown};

// Runs the UI loop on the test's thread; `feed` runs on a helper thread once
// the loop has registered identifier 0, and must end with a PostQuit.
void RunUiLoop(const std::function<void()>& feed) {
  MainThread ui(true);
  std::thread feeder([&] {
    ASSERT_TRUE(ui.WaitUntilStarted(kStartWait));
    feed();
  });
  ui.RunOnCurrentThreadWithLoop();
  feeder.join();
}

TEST(ThreadManager, TasksFromSeveralThreadsAllRunInEachThreadsOrder) {
  constexpr int kPosters = 4;
  constexpr int kTasksEach = 5000;
  std::vector<std::vector<int>> seen(kPosters);  // touched on the UI thread only
  std::atomic<int> wrong_thread{0};

  RunUiLoop([&] {
    std::vector<std::thread> posters;
    for (int p = 0; p < kPosters; ++p) {
      posters.emplace_back([&, p] {
        for (int i = 0; i < kTasksEach; ++i) {
          ASSERT_TRUE(ThreadManager::PostTask(kThreadUI, [&, p, i] {
            if (ThreadManager::QueryThreadId() != kThreadUI) ++wrong_thread;
            seen[p].push_back(i);
          }));
        }
      });
    }
    for (auto& t : posters) t.join();
    ThreadManager::PostQuit(kThreadUI);
  });

  EXPECT_EQ(wrong_thread.load(), 0);
  for (int p = 0; p < kPosters; ++p) {
    SCOPED_TRACE("poster " + std::to_string(p));
    ASSERT_EQ(seen[p].size(), static_cast<std::size_t>(kTasksEach));
    for (int i = 0; i < kTasksEach; ++i) ASSERT_EQ(seen[p][i], i);
  }
}

TEST(ThreadManager, QuitRunsWhatWasQueuedFirstAndDropsTheRest) {
  std::vector<std::string> order;
  // Everything is posted from the UI thread itself so that the queue's
  // order is known.
  RunUiLoop([&] {
    ThreadManager::PostTask(kThreadUI, [&] {
      ThreadManager::PostTask(kThreadUI, [&] {
        order.push_back("first");
        // Queued behind the quit below.
        ThreadManager::PostTask(kThreadUI, [&] { order.push_back("after quit"); });
      });
      ThreadManager::PostTask(kThreadUI, [&] { order.push_back("second"); });
      ThreadManager::PostQuit(kThreadUI);
    });
  });
  EXPECT_EQ(order, (std::vector<std::string>{"first", "second"}));
  // The loop is gone: nothing is accepted for it any more.
  EXPECT_EQ(ThreadManager::QueryThreadId(), -1);
  EXPECT_FALSE(ThreadManager::PostTask(kThreadUI, [] {}));
  EXPECT_FALSE(ThreadManager::PostDelayedTask(kThreadUI, [] {}, milliseconds(1)));
  EXPECT_FALSE(ThreadManager::PostQuit(kThreadUI));
}

TEST(ThreadManager, RegistrationRules) {
  EXPECT_FALSE(ThreadManager::PostTask(77, [] {}));
  EXPECT_FALSE(ThreadManager::RegisterThread(-3));
  EXPECT_FALSE(ThreadManager::UnregisterThread());

  ASSERT_TRUE(ThreadManager::RegisterThread(77));
  EXPECT_EQ(ThreadManager::QueryThreadId(), 77);
  EXPECT_FALSE(ThreadManager::RegisterThread(78)) << "one identifier per thread";
  bool other_thread_took_it = true;
  std::thread([&] { other_thread_took_it = ThreadManager::RegisterThread(77); }).join();
  EXPECT_FALSE(other_thread_took_it);
  // Without a loop object there is nothing for a quit to stop.
  EXPECT_FALSE(ThreadManager::PostQuit(77));

  int ran = 0;
  EXPECT_TRUE(ThreadManager::PostTask(77, [&] { ++ran; }));
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  EXPECT_EQ(ran, 1);
  // Queued work is dropped, not run, when the thread goes away.
  EXPECT_TRUE(ThreadManager::PostTask(77, [&] { ++ran; }));
  EXPECT_TRUE(ThreadManager::UnregisterThread());
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  EXPECT_EQ(ran, 1);
  EXPECT_FALSE(ThreadManager::PostTask(77, [] {}));
}

TEST(ThreadManager, DelayedTasksRunByDueTimeThenPostingOrder) {
  std::vector<std::string> order;
  RunUiLoop([&] {
    ThreadManager::PostDelayedTask(kThreadUI, [&] { order.push_back("40ms"); }, milliseconds(40));
    ThreadManager::PostDelayedTask(kThreadUI, [&] { order.push_back("10ms a"); }, milliseconds(10));
    ThreadManager::PostDelayedTask(kThreadUI, [&] { order.push_back("10ms b"); }, milliseconds(10));
    ThreadManager::PostDelayedTask(kThreadUI, [&] { order.push_back("10ms c"); }, milliseconds(10));
    ThreadManager::PostTask(kThreadUI, [&] { order.push_back("now"); });
    ThreadManager::PostDelayedTask(kThreadUI, [] { ThreadManager::PostQuit(kThreadUI); }, milliseconds(60));
  });
  EXPECT_EQ(order, (std::vector<std::string>{"now", "10ms a", "10ms b", "10ms c", "40ms"}));
}

TEST(ThreadManager, AThrowingTaskDoesNotStopTheLoop) {
  bool later_ran = false;
  RunUiLoop([&] {
    ThreadManager::PostTask(kThreadUI, [] { throw std::runtime_error("bad task"); });
    ThreadManager::PostTask(kThreadUI, [] { throw 42; });
    ThreadManager::PostTask(kThreadUI, [&] { later_ran = true; });
    ThreadManager::PostQuit(kThreadUI);
  });
  EXPECT_TRUE(later_ran);
}

TEST(ThreadManager, NestedLoopInsideATaskKeepsTheQueueOrder) {
  // A modal dialog runs a nested loop from inside a task; what was queued
  // behind that task must run in that loop, in order.
  std::vector<int> order;
  auto modal = [&] {
    order.push_back(1);
    GMainLoop* nested = g_main_loop_new(nullptr, FALSE);
    ThreadManager::PostTask(kThreadUI, [&, nested] {
      order.push_back(4);
      g_main_loop_quit(nested);
      ThreadManager::PostQuit(kThreadUI);
    });
    g_main_loop_run(nested);
    g_main_loop_unref(nested);
    order.push_back(5);
  };
  RunUiLoop([&] {
    ThreadManager::PostTask(kThreadUI, [&] {
      ThreadManager::PostTask(kThreadUI, modal);
      ThreadManager::PostTask(kThreadUI, [&] { order.push_back(2); });
      ThreadManager::PostTask(kThreadUI, [&] { order.push_back(3); });
    });
  });
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4, 5}));
}

// A loop on a context of its own, run by the test's thread under a
// registered identifier; its polls and the descriptors they found ready
// are counted. With no other source on the context, a ready descriptor is
// the context's wake-up.
class CountedLoop {
 public:
  static constexpr int kIdentifier = 79;
  CountedLoop() : context_(g_main_context_new()) {
    g_main_context_push_thread_default(context_);
    registered_ = ThreadManager::RegisterThread(kIdentifier);
    g_main_context_set_poll_func(context_, &CountedLoop::Poll);
    polls_ = 0;
    ready_ = 0;
  }
  ~CountedLoop() {
    if (registered_) ThreadManager::UnregisterThread();
    g_main_context_pop_thread_default(context_);
    g_main_context_unref(context_);
  }
  bool registered() const { return registered_; }
  GMainContext* context() const { return context_; }
  // Runs the loop until done() or a bound that only a runaway reaches.
  void RunUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 100000 && !done(); ++i) g_main_context_iteration(context_, TRUE);
  }
  static int polls() { return polls_; }
  static int ready() { return ready_; }

 private:
  static gint Poll(GPollFD* fds, guint count, gint timeout) {
    ++polls_;
    gint found = g_poll(fds, count, timeout);
    if (found > 0) ready_ += found;
    return found;
  }
  static inline int polls_ = 0;
  static inline int ready_ = 0;
  GMainContext* context_;
  bool registered_ = false;
};

TEST(ThreadManager, TasksTheLoopPostsToItselfRunInTheSameTurnWithoutWakingIt) {
  CountedLoop loop;
  ASSERT_TRUE(loop.registered());
  constexpr int kChain = 100;
  int ran = 0;
  std::function<void()> step = [&] {
    if (++ran < kChain) ThreadManager::PostTask(CountedLoop::kIdentifier, step);
  };
  ThreadManager::PostTask(CountedLoop::kIdentifier, step);
  loop.RunUntil([&] { return ran == kChain; });
  EXPECT_EQ(ran, kChain);
  // A wake-up per post used to cost a write, a poll and a read each.
  EXPECT_EQ(CountedLoop::ready(), 0);
  EXPECT_LE(CountedLoop::polls(), 2);
}

TEST(ThreadManager, ATaskThatKeepsPostingItselfLeavesTurnsForInputAndPainting) {
  CountedLoop loop;
  ASSERT_TRUE(loop.registered());
  // Stand-ins for GDK's events (the tasks' own priority) and GTK's
  // drawing (a lower one); each notes whether the tasks were still going.
  bool going = true;
  bool input_ran_between = false;
  bool paint_ran_between = false;
  GSource* input = g_timeout_source_new(1);
  g_source_set_callback(
      input, [](gpointer flag) { *static_cast<bool*>(flag) = true; return G_SOURCE_REMOVE; }, &input_ran_between,
      nullptr);
  GSource* paint = g_idle_source_new();
  g_source_set_priority(paint, G_PRIORITY_HIGH_IDLE + 20);
  g_source_set_callback(
      paint, [](gpointer flag) { *static_cast<bool*>(flag) = true; return G_SOURCE_REMOVE; }, &paint_ran_between,
      nullptr);

  // The tasks end only once both had their turn, or give up after a while.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  std::function<void()> step = [&] {
    if ((input_ran_between && paint_ran_between) || std::chrono::steady_clock::now() > give_up) {
      going = false;
      return;
    }
    ThreadManager::PostTask(CountedLoop::kIdentifier, step);
  };
  ThreadManager::PostTask(CountedLoop::kIdentifier, step);
  g_source_attach(input, loop.context());
  g_source_attach(paint, loop.context());
  loop.RunUntil([&] { return !going; });
  EXPECT_TRUE(input_ran_between);
  EXPECT_TRUE(paint_ran_between);
  g_source_destroy(input);
  g_source_unref(input);
  g_source_destroy(paint);
  g_source_unref(paint);
}

TEST(ThreadManager, WorkerLoopWithItsOwnIdentifier) {
  FrameworkThread worker("misc", kThreadGlobalMisc, FrameworkThread::ContextKind::kOwn);
  ASSERT_TRUE(worker.Start());
  ASSERT_TRUE(worker.WaitUntilStarted(kStartWait));

  std::atomic<int> seen_id{-2};
  std::atomic<bool> on_worker{false};
  const auto test_thread = std::this_thread::get_id();
  ASSERT_TRUE(ThreadManager::PostTask(kThreadGlobalMisc, [&] {
    seen_id = ThreadManager::QueryThreadId();
    on_worker = std::this_thread::get_id() != test_thread;
  }));
  ASSERT_TRUE(ThreadManager::PostQuit(kThreadGlobalMisc));
  worker.Join();
  EXPECT_EQ(seen_id.load(), kThreadGlobalMisc);
  EXPECT_TRUE(on_worker.load());
  EXPECT_FALSE(ThreadManager::PostTask(kThreadGlobalMisc, [] {}));
}

TEST(ThreadManager, PostsFromOtherThreadsWakeASleepingLoop) {
  FrameworkThread worker("sleeper", kThreadGlobalMisc, FrameworkThread::ContextKind::kOwn);
  ASSERT_TRUE(worker.Start());
  ASSERT_TRUE(worker.WaitUntilStarted(kStartWait));
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    // Asleep by now, with nothing to wait for but posts.
    std::this_thread::sleep_for(milliseconds(2));
    constexpr int kPosters = 3;
    std::atomic<int> ran{0};
    std::vector<std::thread> posters;
    for (int p = 0; p < kPosters; ++p) {
      posters.emplace_back([&] { ThreadManager::PostTask(kThreadGlobalMisc, [&] { ++ran; }); });
    }
    for (auto& t : posters) t.join();
    const auto limit = std::chrono::steady_clock::now() + kStartWait;
    while (ran < kPosters && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
    ASSERT_EQ(ran, kPosters);
  }
  ASSERT_TRUE(ThreadManager::PostQuit(kThreadGlobalMisc));
  worker.Join();
}

TEST(ThreadManager, QuitBeforeTheLoopRunsStillEndsIt) {
  FrameworkThread worker("early quit", -1, FrameworkThread::ContextKind::kOwn);
  worker.Quit();
  worker.RunOnCurrentThreadWithLoop();  // returns at once instead of hanging
  EXPECT_FALSE(worker.IsRunning());
}

}  // namespace
}  // namespace nbase
