#include "framework/base/main_thread.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "framework/base/module_folder.h"
#include "framework/base/sanitizer_slowdown.h"
#include "framework/base/thread_manager.h"

namespace nbase {
namespace {

using std::chrono::milliseconds;

TEST(MainThread, OnlyTheProcessMainLoopRunsTheReleaseHooksOnce) {
  std::vector<std::string> released;  // written on this thread only
  MainThread::AddProcessReleaseHook([&] { released.push_back("fonts"); });
  MainThread::AddProcessReleaseHook([&] { released.push_back("pictures"); });

  // A second UI loop (a player window's) ends first: it took no identifier
  // and releases nothing of the process.
  MainThread player(false);
  ASSERT_TRUE(player.Start());
  ASSERT_TRUE(player.WaitUntilStarted(milliseconds(5000 * nbase::kSanitizerSlowdown)));
  EXPECT_FALSE(ThreadManager::PostTask(kThreadUI, [] {}));
  player.Quit();
  player.Join();
  EXPECT_TRUE(released.empty());

  int thread_id_inside = -2;
  {
    MainThread ui(true);
    EXPECT_TRUE(ui.IsProcessMainLoop());
    ui.Quit();  // quit before run: the loop still starts, runs its hooks and ends
    ui.RunOnCurrentThreadWithLoop();
  }
  EXPECT_EQ(released, (std::vector<std::string>{"pictures", "fonts"}));

  MainThread again(true);
  std::thread feeder([&] {
    ASSERT_TRUE(again.WaitUntilStarted(milliseconds(5000 * nbase::kSanitizerSlowdown)));
    ThreadManager::PostTask(kThreadUI, [&] { thread_id_inside = ThreadManager::QueryThreadId(); });
    ThreadManager::PostQuit(kThreadUI);
  });
  again.RunOnCurrentThreadWithLoop();
  feeder.join();
  EXPECT_EQ(thread_id_inside, kThreadUI);
  EXPECT_EQ(released.size(), 2u) << "released once, not at every loop end";
  EXPECT_EQ(ThreadManager::QueryThreadId(), -1);
}

TEST(MainThread, RunsOnGlibsDefaultContext) {
  // GTK's windows deliver their events on the default context, so the UI
  // loop must be spinning that one.
  MainThread ui(true);
  bool idle_ran = false;
  struct Data {
    bool* ran;
  } data{&idle_ran};
  g_idle_add(
      [](gpointer p) -> gboolean {
        *static_cast<Data*>(p)->ran = true;
        ThreadManager::PostQuit(kThreadUI);
        return G_SOURCE_REMOVE;
      },
      &data);
  ui.RunOnCurrentThreadWithLoop();
  EXPECT_TRUE(idle_ran);
}

TEST(MainThread, AdoptsAnEarlierRegistrationAndWhatWasPostedToIt) {
  // Start-up makes the login window (which posts its first paint) before
  // the loop object exists.
  ASSERT_TRUE(ThreadManager::RegisterThread(kThreadUI));
  std::vector<int> order;
  ASSERT_TRUE(ThreadManager::PostTask(kThreadUI, [&] { order.push_back(1); }));
  ASSERT_TRUE(ThreadManager::PostDelayedTask(kThreadUI, [&] { order.push_back(2); }, milliseconds(1)));
  ASSERT_TRUE(ThreadManager::PostDelayedTask(kThreadUI, [] { ThreadManager::PostQuit(kThreadUI); },
                                             milliseconds(20)));
  MainThread ui(true);
  ui.RunOnCurrentThreadWithLoop();
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  EXPECT_EQ(ThreadManager::QueryThreadId(), -1);
}

TEST(ModuleFolder, IsTheFolderOfTheRunningProgram) {
  std::filesystem::path self = GetModulePath();
  EXPECT_EQ(self.filename(), "base_tests");
  EXPECT_EQ(GetModuleDirectory(), self.parent_path());
  EXPECT_TRUE(std::filesystem::is_directory(GetModuleDirectory()));
}

}  // namespace
}  // namespace nbase
