#include "platform/media_command_gst.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "platform/media_command_sender.h"
#include "platform/media_command_test_util.h"
#include "platform/temp_folder_test_util.h"

namespace {

using platform::MediaCommandSender;
using platform_test::MediaNotice;

constexpr platform::MediaNotifyWindow kWindow = 0x77;

// A mono 16-bit tone of the given length.
std::string ToneWav(double seconds) {
  const std::uint32_t rate = 8000;
  const auto samples = static_cast<std::uint32_t>(seconds * rate);
  std::string out;
  auto u32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  auto u16 = [&](std::uint16_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
  };
  out += "RIFF";
  u32(36 + samples * 2);
  out += "WAVEfmt ";
  u32(16);
  u16(1);  // PCM
  u16(1);  // mono
  u32(rate);
  u32(rate * 2);
  u16(2);
  u16(16);
  out += "data";
  u32(samples * 2);
  for (std::uint32_t i = 0; i < samples; ++i) {
    u16(static_cast<std::uint16_t>(static_cast<std::int16_t>(8000 * std::sin(i * 2 * M_PI * 440 / rate))));
  }
  return out;
}

// Whether a library whose file name holds `name` is mapped into this process.
bool Mapped(const std::string& name) {
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);) {
    if (line.find(name) != std::string::npos) return true;
  }
  return false;
}

// The client makes its sender with the GStreamer engine at start-up; the
// media stack is loaded only when a sound or a video is first opened.
bool MediaStackWaitsForTheFirstOpen() {
  platform_test::TempFolder folder;
  const auto chime = folder.path() / "chime.wav";
  platform_test::WriteBytes(chime, ToneWav(0.3));
  const bool at_start = Mapped("libgstreamer-1.0");
  MediaCommandSender sender(std::make_unique<platform::GstMediaEngine>("fakesink sync=true"));
  const bool with_sender = Mapped("libgstreamer-1.0");
  const int opened = sender.Send("open \"" + chime.string() + "\" alias voice");
  const bool after_open = Mapped("libgstreamer-1.0");
  std::fprintf(stderr, "mapped at start %d, with the sender %d, after the open %d; open gave %d\n", at_start,
               with_sender, after_open, opened);
  return !at_start && !with_sender && after_open && opened == 0;
}

// The client readies the media stack once the main window opens, where
// sounds and videos are played: on the sender's thread, so that neither the
// caller nor the first command waits for the loading.
bool PreparingLoadsTheMediaStackOnTheSendersThread() {
  MediaCommandSender sender(std::make_unique<platform::GstMediaEngine>("fakesink sync=true"));
  sender.PrepareEngine();
  bool loaded = false;
  for (int i = 0; i < 1000 && !loaded; ++i) {
    loaded = Mapped("libgstreamer-1.0");
    if (!loaded) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::fprintf(stderr, "mapped after preparing: %d\n", loaded);
  return loaded;
}

TEST(GstMediaStackTest, PreparingTheEngineLoadsTheMediaStackWithoutACommand) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "GStreamer is not checked under the race detector (see GstMediaTest)";
#endif
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(PreparingLoadsTheMediaStackOnTheSendersThread() ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

TEST(GstMediaStackTest, TheMediaStackIsLoadedAtTheFirstOpenAndNotBefore) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "GStreamer playback is not checked under the race detector (see GstMediaTest)";
#endif
  // A fresh process of this program, in which nothing has played yet.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(MediaStackWaitsForTheFirstOpen() ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

class GstMediaTest : public ::testing::Test {
 protected:
  void SetUp() override {
#if defined(__SANITIZE_THREAD__)
    // GStreamer's streaming threads hand buffers and locks between its
    // libraries in ways the race detector cannot follow; the sender's own
    // threading is covered with the recording engine.
    GTEST_SKIP() << "GStreamer playback is not checked under the race detector";
#endif
    // A clock-driven sink: plays in real time without a sound device.
    sender_ = std::make_unique<MediaCommandSender>(std::make_unique<platform::GstMediaEngine>("fakesink sync=true"));
    log_.Attach(*sender_);
    short_ = folder_.path() / "chime one.wav";
    long_ = folder_.path() / "long clip.wav";
    platform_test::WriteBytes(short_, ToneWav(0.3));
    platform_test::WriteBytes(long_, ToneWav(20));
  }

  static std::string Open(const std::filesystem::path& file) { return "open \"" + file.string() + "\" alias voice"; }

  platform_test::TempFolder folder_;
  std::filesystem::path short_, long_;
  std::unique_ptr<MediaCommandSender> sender_;
  platform_test::NoticeLog log_;
};

TEST_F(GstMediaTest, AShortSoundPlaysToItsEndAndNotifiesSuccess) {
  ASSERT_EQ(sender_->Send(Open(short_)), 0);
  ASSERT_EQ(sender_->Send("play voice notify", kWindow), 0);
  ASSERT_TRUE(log_.WaitFor(1));
  EXPECT_EQ(log_.Get(), (std::vector<MediaNotice>{{kWindow, platform::kMediaNotifySuccessful, 1}}));
  // Played again from its start.
  ASSERT_EQ(sender_->Send("play voice notify", kWindow), 0);
  ASSERT_TRUE(log_.WaitFor(2));
  EXPECT_EQ(log_.Get().back().code, platform::kMediaNotifySuccessful);
}

TEST_F(GstMediaTest, ClosingWhilePlayingAbortsOnceAndNothingFollows) {
  ASSERT_EQ(sender_->Send(Open(long_)), 0);
  ASSERT_EQ(sender_->Send("play voice notify", kWindow), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ASSERT_EQ(sender_->Send("close voice"), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(log_.Get(), (std::vector<MediaNotice>{{kWindow, platform::kMediaNotifyAborted, 1}}));
}

TEST_F(GstMediaTest, ASoundClosingAtItsEndLeavesTheAliasFreeForTheNext) {
  ASSERT_EQ(sender_->Send(Open(short_)), 0);
  ASSERT_EQ(sender_->SendClosingAtEnd("play voice notify", kWindow), 0);
  EXPECT_EQ(sender_->Send(Open(short_)), platform::kMediaDuplicateAlias);
  ASSERT_TRUE(log_.WaitFor(1));
  EXPECT_FALSE(sender_->IsOpen("voice"));
  ASSERT_EQ(sender_->Send(Open(short_)), 0);
  ASSERT_EQ(sender_->SendClosingAtEnd("play voice notify", kWindow), 0);
  ASSERT_TRUE(log_.WaitFor(2));
  EXPECT_EQ(log_.Get().back(), (MediaNotice{kWindow, platform::kMediaNotifySuccessful, 2}));
}

TEST_F(GstMediaTest, AFileThatIsNoSoundFailsAtOpen) {
  auto junk = folder_.path() / "junk.mp3";
  platform_test::WriteBytes(junk, std::string(4096, '\x5a'));
  EXPECT_NE(sender_->Send(Open(junk)), 0);
  EXPECT_FALSE(sender_->IsOpen("voice"));
  EXPECT_EQ(sender_->Send(Open(folder_.path() / "none.wav")), platform::kMediaFileNotFound);
}

}  // namespace
