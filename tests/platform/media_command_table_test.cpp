// The whole command language in the order a video player and a voice clip
// use it, on the recording engine and on GStreamer with media made here:
// each command's result, what "status" answers, and the notifications
// windows get, in order.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "peer/peer_demo_media.h"
#include "platform/media_command_fake.h"
#include "platform/media_command_gst.h"
#include "platform/media_command_sender.h"
#include "platform/media_command_test_util.h"
#include "platform/temp_folder_test_util.h"

namespace {

namespace fs = std::filesystem;
using platform::MediaCommandSender;
using platform_test::MediaNotice;

// Two player windows; their values also appear as the parent text "7" and "8" in the open commands
// below.
constexpr platform::MediaNotifyWindow kPlayer = 7;
constexpr platform::MediaNotifyWindow kSecondPlayer = 8;
constexpr unsigned kOk = platform::kMediaNotifySuccessful, kSuperseded = platform::kMediaNotifySuperseded,
                   kAborted = platform::kMediaNotifyAborted;

// Made once: a ten-second video with sound and a half-second tone.
struct Media {
  // The temporary folder holding the generated video and tone, kept for as long as the Media
  // object lives.
  platform_test::TempFolder folder;
  fs::path video, tone;
  bool made = false;
  Media() {
    video = folder.path() / "商品 video.mp4";
    tone = folder.path() / "voice clip.wav";
    // made stays false unless both files were written; SetUp asserts it, so every test stops early
    // when media could not be made.
    made = peer::MakeTestVideo(video, 10, 320, 180, true, 10) && peer::MakeToneClip(tone, 0.5);
  }
};
Media& TestMedia() {
  // Allocated once and never deleted, so the same files serve every parameter and stay in place
  // until the process exits.
  static Media* media = new Media;
  return *media;
}

enum class Engine { kRecording, kGstreamer };

class MediaCommandTableTest : public ::testing::TestWithParam<Engine> {
 protected:
  void SetUp() override {
    // Runs the same table against the real GStreamer engine, playing into a clock-driven fake
    // sink.
    if (GetParam() == Engine::kGstreamer) {
#if defined(__SANITIZE_THREAD__)
      // See GstMediaTest: GStreamer's own threads are not checked; the same
      // table runs on the recording engine there.
      GTEST_SKIP() << "GStreamer playback is not checked under the race detector";
#endif
      sender_ = std::make_unique<MediaCommandSender>(std::make_unique<platform::GstMediaEngine>("fakesink sync=true"));
    } else {
      auto fake = std::make_unique<platform::FakeMediaEngine>();
      fake_ = fake.get();
      sender_ = std::make_unique<MediaCommandSender>(std::move(fake));
    }
    ASSERT_TRUE(TestMedia().made);
    log_.Attach(*sender_);
  }

  // The recording engine ends a stream when told; GStreamer's end comes by
  // itself.
  void LetEnd(const fs::path& file) {
    // fake_ is set only for the recording engine; under GStreamer it is null, and the file plays
    // to its end by itself.
    if (fake_) {
      ASSERT_TRUE(fake_->FinishStream(file));
    }
  }

  // Polls every 5 ms for up to 10 seconds until the alias is no longer open; false means it never
  // closed.
  bool WaitClosed(const std::string& alias) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (sender_->IsOpen(alias)) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }

  platform::FakeMediaEngine* fake_ = nullptr;
  std::unique_ptr<MediaCommandSender> sender_;
  platform_test::NoticeLog log_;
};

// Quotes a path so that names with spaces or other characters reach the parser as one argument.
std::string Quoted(const fs::path& p) { return "\"" + p.string() + "\""; }

TEST_P(MediaCommandTableTest, CommandsAnswersAndNotificationsInOrder) {
  const Media& media = TestMedia();
  const std::string open_video = "open " + Quoted(media.video) + " type MPEGVideo alias video parent ";
  const std::string style = " style 2147483648";
  struct Step {
    std::string command;  // "@end <file>": the playing stream reaches its end
    platform::MediaNotifyWindow window;
    int result;
    const char* answer;                    // what status answers, null: not asked
    std::vector<MediaNotice> notices;      // the notifications this step adds
  };
  // Each step gives a command, the window it is sent with, the expected result, the status answer
  // if any, and the notices it adds to the running list.
  const std::vector<Step> steps = {
      {open_video + "7" + style, kPlayer, 0, nullptr, {}},
      {open_video + "8" + style, kSecondPlayer, 0, nullptr, {}},
      {open_video + "7" + style, kPlayer, platform::kMediaDuplicateAlias, nullptr, {}},
      {"set video time format milliseconds", kPlayer, 0, nullptr, {}},
      {"set video time format frames", kPlayer, platform::kMediaBadTimeFormat, nullptr, {}},
      {"put video window at 120 170 320 180", kPlayer, 0, nullptr, {}},
      {"put video window at 120 170 wide 180", kPlayer, platform::kMediaBadInteger, nullptr, {}},
      {"status video position", kPlayer, 0, "0", {}},
      {"status video length", kPlayer, 0, "10000", {}},
      {"play video notify", kPlayer, 0, nullptr, {}},
      {"play video notify", kPlayer, 0, nullptr, {{kPlayer, kSuperseded, 1}}},
      {"pause video", kPlayer, 0, nullptr, {{kPlayer, kAborted, 1}}},
      {"seek video to 1500", kPlayer, 0, nullptr, {}},
      {"status video position", kPlayer, 0, "1500", {}},
      {"seek video to start", kPlayer, 0, nullptr, {}},
      {"status video position", kPlayer, 0, "0", {}},
      {"seek video to -5", kPlayer, platform::kMediaBadInteger, nullptr, {}},
      {"seek video to 9700", kPlayer, 0, nullptr, {}},
      {"play video notify", kPlayer, 0, nullptr, {}},
      {"@end video", kPlayer, 0, nullptr, {{kPlayer, kOk, 1}}},
      {"status video position", kPlayer, 0, "10000", {}},
      // Played again from the start after its end; then stopped.
      {"play video notify", kPlayer, 0, nullptr, {}},
      {"stop video", kPlayer, 0, nullptr, {{kPlayer, kAborted, 1}}},
      // The second player's device saw none of it.
      {"status video position", kSecondPlayer, 0, "0", {}},
      {"close video notify", kPlayer, 0, nullptr, {{kPlayer, kOk, 1}}},
      {"status video position", kPlayer, platform::kMediaInvalidDeviceName, nullptr, {}},
      {"close video", kSecondPlayer, 0, nullptr, {}},
      // Bad input.
      {"rewind video", kPlayer, platform::kMediaUnrecognizedCommand, nullptr, {}},
      {"status video", kPlayer, platform::kMediaMissingParameter, nullptr, {}},
      {"open \"" + (media.folder.path() / "say \"hi\".wav").string() + "\" alias voice", 0,
       platform::kMediaMissingStringArgument, nullptr, {}},
      {"open " + Quoted(media.folder.path() / "gone.wav") + " alias voice", 0, platform::kMediaFileNotFound, nullptr,
       {}},
      {open_video + "x7" + style, kPlayer, platform::kMediaBadInteger, nullptr, {}},
      // A voice clip nobody hears end closes itself, so the next one plays.
      {"open " + Quoted(media.tone) + " alias voice", 0, 0, nullptr, {}},
      {"open " + Quoted(media.tone) + " alias voice", 0, platform::kMediaDuplicateAlias, nullptr, {}},
      {"play voice notify", 0, 0, nullptr, {}},
      {"@end voice", 0, 0, nullptr, {}},
      {"open " + Quoted(media.tone) + " alias voice", 0, 0, nullptr, {}},
      {"play voice notify", kPlayer, 0, nullptr, {}},
      {"@end voice", kPlayer, 0, nullptr, {{kPlayer, kOk, 4}}},
      {"close voice", 0, 0, nullptr, {}},
  };
  std::vector<MediaNotice> expected;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.command);
    // "@end <alias>" is no command: it ends the stream playing under that alias and waits for the
    // result.
    if (step.command.rfind("@end ", 0) == 0) {
      std::string alias = step.command.substr(5);
      // Only "voice" plays the tone; every other alias here is the video.
      LetEnd(alias == "voice" ? media.tone : media.video);
      expected.insert(expected.end(), step.notices.begin(), step.notices.end());
      // An end with no notice to expect is shown by the device closing itself; otherwise the log
      // must reach the new total first.
      if (step.notices.empty()) {
        ASSERT_TRUE(WaitClosed(alias)) << "an end nobody hears closes the device";
      } else {
        ASSERT_TRUE(log_.WaitFor(expected.size()));
      }
      EXPECT_EQ(log_.Get(), expected);
      continue;
    }
    // Starts from a known value so a status answer really came from the sender; it is checked only
    // when the step asks for one.
    std::string answer = "untouched";
    ASSERT_EQ(sender_->Send(step.command, step.window, &answer), step.result);
    if (step.answer) {
      EXPECT_EQ(answer, step.answer);
    }
    expected.insert(expected.end(), step.notices.begin(), step.notices.end());
    // Checked at once without waiting, so notices caused by a command (supersede, abort, close
    // notify) must already be logged when Send returns.
    EXPECT_EQ(log_.Get(), expected);
  }
}

INSTANTIATE_TEST_SUITE_P(Engines, MediaCommandTableTest,
                         ::testing::Values(Engine::kRecording, Engine::kGstreamer),
                         [](const ::testing::TestParamInfo<Engine>& info) {
                           // Gives each instantiation a readable name in the test list.
                           return info.param == Engine::kRecording ? "Recording" : "Gstreamer";
                         });

}  // namespace
