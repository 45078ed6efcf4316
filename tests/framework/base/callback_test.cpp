#include "framework/base/callback.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "framework/base/main_thread.h"
#include "framework/base/sanitizer_slowdown.h"
#include "framework/base/thread_manager.h"

namespace nbase {
namespace {

using std::chrono::milliseconds;

class Owner : public SupportWeakCallback {
 public:
  int calls = 0;
  bool Handle(int delta) {
    calls += delta;
    return true;
  }
};

TEST(WeakCallback, DoesNothingOnceItsOwnerIsGone) {
  auto owner = std::make_unique<Owner>();
  Owner* raw = owner.get();
  auto handler = owner->ToWeakCallback([raw](int delta) { return raw->Handle(delta); });
  auto name = owner->ToWeakCallback([] { return std::string("alive"); });

  EXPECT_TRUE(handler(2));
  EXPECT_EQ(name(), "alive");
  EXPECT_EQ(raw->calls, 2);
  EXPECT_FALSE(handler.Expired());

  owner.reset();
  // Gone: the wrapped code is not entered and the result is the type's
  // default, so a handler answers "false" and a text getter "".
  EXPECT_TRUE(handler.Expired());
  EXPECT_FALSE(handler(5));
  EXPECT_EQ(name(), "");
}

TEST(WeakCallback, MutableHandlersAndStdFunctionWork) {
  auto owner = std::make_unique<Owner>();
  int seen = 0;
  std::function<void()> count = owner->ToWeakCallback([n = 0, &seen]() mutable { seen = ++n; });
  count();
  count();
  EXPECT_EQ(seen, 2);
  owner.reset();
  count();
  EXPECT_EQ(seen, 2);
}

TEST(WeakCallback, ACopiedOwnerDoesNotKeepTheOriginalsCallbacks) {
  auto original = std::make_unique<Owner>();
  int ran = 0;
  auto cb = original->ToWeakCallback([&] { ++ran; });
  Owner copy(*original);
  original.reset();
  cb();
  EXPECT_EQ(ran, 0);
  EXPECT_FALSE(copy.GetWeakFlag().expired());
}

TEST(WeakCallback, PostedTaskOfADestroyedWindowNeverRuns) {
  auto owner = std::make_unique<Owner>();
  Owner* raw = owner.get();
  bool later_ran = false;
  MainThread ui(true);
  auto tip = owner->ToWeakCallback([raw] { raw->Handle(1); });
  std::thread feeder([&] {
    ASSERT_TRUE(ui.WaitUntilStarted(milliseconds(5000 * nbase::kSanitizerSlowdown)));
    // The window closes before its queued tip is shown.
    ThreadManager::PostTask(kThreadUI, [&] { owner.reset(); });
    ThreadManager::PostTask(kThreadUI, tip);
    ThreadManager::PostTask(kThreadUI, [&] { later_ran = true; });
    ThreadManager::PostQuit(kThreadUI);
  });
  ui.RunOnCurrentThreadWithLoop();
  feeder.join();
  EXPECT_EQ(owner, nullptr);
  EXPECT_TRUE(later_ran);  // under ASan a call into raw would have been caught
}

TEST(WeakCallbackFlag, CancelDropsWhatWasBoundAndANewBindingWorks) {
  WeakCallbackFlag flag;
  EXPECT_FALSE(flag.HasUsed());
  int first = 0;
  int second = 0;
  auto old_cb = flag.ToWeakCallback([&] { ++first; });
  EXPECT_TRUE(flag.HasUsed());

  flag.Cancel();
  EXPECT_FALSE(flag.HasUsed());
  auto new_cb = flag.ToWeakCallback([&] { ++second; });
  old_cb();
  new_cb();
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);
}

TEST(WeakCallbackFlag, CancelledDelayedTaskAndRestartedTimer) {
  // The shape of a carousel row: each step cancels the old timer and starts
  // a new one; a cancelled one-shot never fires.
  WeakCallbackFlag shot_flag;
  WeakCallbackFlag timer_flag;
  int shot = 0;
  int ticks = 0;
  int ticks_after_stop = 0;
  bool stopped = false;

  MainThread ui(true);
  std::thread feeder([&] {
    ASSERT_TRUE(ui.WaitUntilStarted(milliseconds(5000 * nbase::kSanitizerSlowdown)));
    ThreadManager::PostTask(kThreadUI, [&] {
      ThreadManager::PostDelayedTask(kThreadUI, shot_flag.ToWeakCallback([&] { ++shot; }), milliseconds(5));
      shot_flag.Cancel();

      std::function<void()> restart;
      restart = [&] {
        timer_flag.Cancel();
        ThreadManager::PostRepeatedTask(kThreadUI, timer_flag.GetWeakFlag(), timer_flag.ToWeakCallback([&] {
          if (stopped) ++ticks_after_stop;
          if (++ticks == 3) {
            stopped = true;
            timer_flag.Cancel();
            // Long enough for a tick that was not dropped to show up.
            ThreadManager::PostDelayedTask(kThreadUI, [] { ThreadManager::PostQuit(kThreadUI); },
                                           milliseconds(20));
          }
        }), milliseconds(2));
      };
      restart();
      restart();  // the first timer is dropped here: only one ticks
    });
  });
  ui.RunOnCurrentThreadWithLoop();
  feeder.join();
  EXPECT_EQ(shot, 0);
  EXPECT_EQ(ticks, 3);
  EXPECT_EQ(ticks_after_stop, 0);
}

TEST(WeakCallbackFlag, RepeatedTaskNeedsALiveGuard) {
  WeakCallbackFlag flag;
  std::weak_ptr<WeakFlag> stale = flag.GetWeakFlag();
  flag.Cancel();
  ASSERT_TRUE(ThreadManager::RegisterThread(31));
  EXPECT_FALSE(ThreadManager::PostRepeatedTask(31, stale, [] {}, milliseconds(1)));
  EXPECT_TRUE(ThreadManager::PostRepeatedTask(31, flag.GetWeakFlag(), [] {}, milliseconds(1)));
  EXPECT_TRUE(ThreadManager::UnregisterThread());
}

}  // namespace
}  // namespace nbase
