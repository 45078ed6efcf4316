// A road of the main window: jobs run in the order posted, the road's end
// cancels the job under way and drops the rest, and waits only a moment
// for a job that does not heed the cancel.

#include "main_window/serial_worker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "framework/base/sanitizer_slowdown.h"

namespace {

using std::chrono::milliseconds;

// Waits for a condition another thread brings about; false after limit.
bool WaitFor(const std::function<bool()>& ready, milliseconds limit = milliseconds(20000 * nbase::kSanitizerSlowdown)) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!ready()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(milliseconds(1));
  }
  return true;
}

TEST(SerialWorkerTest, RunsJobsOneAfterAnotherInTheOrderPosted) {
  ui::SerialWorker road("test_road");
  std::mutex lock;
  std::vector<int> order;
  for (int i = 0; i < 50; ++i) {
    road.Post([&, i] {
      std::lock_guard<std::mutex> guard(lock);
      order.push_back(i);
    });
  }
  ASSERT_TRUE(WaitFor([&road] { return road.Pending() == 0; }));
  std::vector<int> expected(50);
  for (int i = 0; i < 50; ++i) expected[i] = i;
  std::lock_guard<std::mutex> guard(lock);
  EXPECT_EQ(order, expected);
}

// The job stands for a transfer: it runs until its road's cancel flag is
// set (or long past any test's patience).
TEST(SerialWorkerTest, TheEndCancelsTheJobUnderWayAndDropsTheOthers) {
  std::atomic<bool> started{false};
  std::atomic<bool> saw_cancel{false};
  std::atomic<bool> later_ran{false};
  {
    ui::SerialWorker road("test_road");
    road.Post([&started, &saw_cancel, cancel = road.CancelFlag()] {
      started = true;
      saw_cancel = WaitFor([cancel] { return cancel->load(); });
    });
    road.Post([&later_ran] { later_ran = true; });
    ASSERT_TRUE(WaitFor([&started] { return started.load(); }));
  }
  EXPECT_TRUE(saw_cancel.load());
  EXPECT_FALSE(later_ran.load());
  EXPECT_EQ(ui::SerialWorker::Stragglers(), 0);
}

TEST(SerialWorkerTest, ACancelledRoadDropsWhatIsPostedAfter) {
  ui::SerialWorker road("test_road");
  road.Cancel();
  std::atomic<bool> ran{false};
  road.Post([&ran] { ran = true; });
  EXPECT_EQ(road.Pending(), 0);
  EXPECT_TRUE(road.CancelFlag()->load());
}

// A job the cancel cannot reach (a name lookup, an outside program): the
// road's end leaves it to finish alone instead of waiting for it.
TEST(SerialWorkerTest, TheEndDoesNotWaitForAJobThatIgnoresTheCancel) {
  auto started = std::make_shared<std::atomic<bool>>(false);
  auto ended = std::make_shared<std::atomic<bool>>(false);
  auto release = std::make_shared<std::promise<void>>();
  std::shared_future<void> released = release->get_future().share();
  auto road = std::make_unique<ui::SerialWorker>("test_road");
  road->Post([started, ended, released] {
    *started = true;
    released.wait_for(std::chrono::seconds(20));
    *ended = true;
  });
  ASSERT_TRUE(WaitFor([started] { return started->load(); }));

  road.reset();
  EXPECT_FALSE(ended->load()) << "the road's end waited for the job";
  EXPECT_EQ(ui::SerialWorker::Stragglers(), 1);
  release->set_value();
  EXPECT_TRUE(WaitFor([] { return ui::SerialWorker::Stragglers() == 0; }));
  EXPECT_TRUE(ended->load());
}

}  // namespace
