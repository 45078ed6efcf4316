// The bubbles' roads: tasks run in order off the UI thread, and one
// conversion of a target runs at a time however many ask for it.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "chat_content/bubble_media_road.h"
#include "framework/base/sanitizer_slowdown.h"

namespace {

namespace fs = std::filesystem;

std::size_t CountLines(const fs::path& file) {
  std::ifstream in(file);
  std::size_t lines = 0;
  std::string line;
  while (std::getline(in, line)) ++lines;
  return lines;
}

TEST(BubbleMediaRoadTest, TasksOfARoadRunInOrderOffTheCallingThread) {
  const std::thread::id caller = std::this_thread::get_id();
  std::vector<int> order;
  std::atomic<bool> elsewhere{true};
  for (int i = 0; i < 20; ++i) {
    ui::PostToBubbleRoad(ui::BubbleRoad::kFetch, [i, &order, &elsewhere, caller] {
      if (std::this_thread::get_id() == caller) elsewhere = false;
      order.push_back(i);
    });
  }
  ASSERT_TRUE(ui::WaitBubbleRoadsIdle(std::chrono::seconds(10 * nbase::kSanitizerSlowdown)));
  ASSERT_EQ(order.size(), 20u);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(order[i], i);
  EXPECT_TRUE(elsewhere);
}

// An ffmpeg of our own on the PATH: it notes each run, waits for the test's
// go-ahead, then copies its input to its output.
class FakeFfmpeg {
 public:
  FakeFfmpeg() {
    char templ[] = "/tmp/orv_fake_ffmpeg_XXXXXX";
    dir_ = mkdtemp(templ);
    const fs::path script = dir_ / "ffmpeg";
    std::ofstream(script) << "#!/bin/sh\n"
                             "echo run >> '" << (dir_ / "runs").string() << "'\n"
                             "while [ ! -e '" << (dir_ / "go").string() << "' ]; do sleep 0.02; done\n"
                             "src=''; prev=''; last=''\n"
                             "for a in \"$@\"; do [ \"$prev\" = -i ] && src=\"$a\"; prev=\"$a\"; last=\"$a\"; done\n"
                             "cp \"${src#file:}\" \"${last#file:}\"\n";
    ::chmod(script.c_str(), 0755);
    old_path_ = getenv("PATH") ? getenv("PATH") : "";
    setenv("PATH", (dir_.string() + ":" + old_path_).c_str(), 1);
  }
  ~FakeFfmpeg() {
    setenv("PATH", old_path_.c_str(), 1);
    fs::remove_all(dir_);
  }
  std::size_t Runs() const { return CountLines(dir_ / "runs"); }
  void Go() const { std::ofstream(dir_ / "go") << "go"; }
  const fs::path& dir() const { return dir_; }

 private:
  fs::path dir_;
  std::string old_path_;
};

TEST(BubbleMediaRoadTest, AConversionRunningForATargetIsWaitedForNotStartedAgain) {
  FakeFfmpeg ffmpeg;
  const fs::path source = ffmpeg.dir() / "a1.mp4";
  const fs::path target = ffmpeg.dir() / "a1.avi";
  std::ofstream(source) << "video";
  std::atomic<int> ok{0};
  std::thread first([&] { ok += ui::ConvertMediaOnce(source.string(), target.string()); });
  while (ffmpeg.Runs() < 1) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // The player and the bubble ask for the same copy while it is made.
  std::thread second([&] { ok += ui::ConvertMediaOnce(source.string(), target.string()); });
  std::thread third([&] { ok += ui::ConvertMediaOnce(source.string(), target.string()); });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ffmpeg.Go();
  first.join();
  second.join();
  third.join();
  EXPECT_EQ(ok, 3);
  EXPECT_EQ(ffmpeg.Runs(), 1u);
  EXPECT_TRUE(fs::exists(target));

  // Another target converts on its own.
  EXPECT_TRUE(ui::ConvertMediaOnce(source.string(), (ffmpeg.dir() / "b.avi").string()));
  EXPECT_EQ(ffmpeg.Runs(), 2u);
}

}  // namespace
