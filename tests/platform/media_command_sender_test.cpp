/*
 * Drives MediaCommandSender through a FakeMediaEngine that records every command and ends a stream
 * only when the test calls FinishStream, so each test chooses exactly when a playback ends and
 * checks what follows. A NoticeLog attached to the sender collects the notices it sends to
 * windows, and IsOpen reports which aliases are still open. The tests cover alias lifetime and
 * case, how each way a playback ends is reported, closing at the end, devices owned by the window
 * that opened them with a parent, many threads sharing one alias, and swapping or preparing the
 * engine.
 */
#include "platform/media_command_sender.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/media_command_fake.h"
#include "platform/media_command_test_util.h"
#include "platform/temp_folder_test_util.h"

namespace {

using platform::MediaCommandSender;
using platform_test::MediaNotice;

// Two distinct window handles, so a notice or an owned device can be traced to the window it
// belongs to.
constexpr platform::MediaNotifyWindow kWindow = 0x51;
constexpr platform::MediaNotifyWindow kOtherWindow = 0x52;

class MediaSenderTest : public ::testing::Test {
 public:
  void SetUp() override {
    auto fake = std::make_unique<platform::FakeMediaEngine>();
    // A raw pointer into the engine the sender owns; it stays valid only until the sender drops
    // that engine, which is why the engine-swap test sets it to null.
    fake_ = fake.get();
    sender_ = std::make_unique<MediaCommandSender>(std::move(fake));
    log_.Attach(*sender_);
    sound_ = folder_.path() / "new message.mp3";
    // The file has to exist, since opening a missing path fails with kMediaFileNotFound; the fake
    // engine accepts these few bytes as a sound.
    platform_test::WriteBytes(sound_, "sound");
  }

  // The path holds a space, so it is quoted to reach the parser as one argument.
  std::string OpenVoice() const { return "open \"" + sound_.string() + "\" alias voice"; }

  platform_test::TempFolder folder_;
  std::filesystem::path sound_;
  platform::FakeMediaEngine* fake_ = nullptr;
  std::unique_ptr<MediaCommandSender> sender_;
  platform_test::NoticeLog log_;
};

TEST_F(MediaSenderTest, OpenPlayEndNotifiesTheWindowOnceAndTheCommandsAreRecorded) {
  ASSERT_EQ(sender_->Send(OpenVoice()), 0);
  ASSERT_EQ(sender_->Send("play voice notify", kWindow), 0);
  // Nothing has ended yet, so no notice may be logged at this point.
  EXPECT_EQ(fake_->Playing(), std::vector<std::filesystem::path>{sound_});
  EXPECT_TRUE(log_.Get().empty());
  ASSERT_TRUE(fake_->FinishStream(sound_));
  EXPECT_EQ(log_.Get(), (std::vector<MediaNotice>{{kWindow, platform::kMediaNotifySuccessful, 1}}));
  // FinishStream answers false once the stream is no longer playing, and no second notice may
  // appear.
  EXPECT_FALSE(fake_->FinishStream(sound_)) << "a stream ends once";
  EXPECT_EQ(fake_->Commands(), (std::vector<std::string>{OpenVoice(), "play voice notify"}));
  EXPECT_EQ(log_.Get().size(), 1u);
}

TEST_F(MediaSenderTest, AnAliasStaysTakenUntilClosedAndUnknownAliasesFail) {
  ASSERT_EQ(sender_->Send(OpenVoice()), 0);
  EXPECT_EQ(sender_->Send(OpenVoice()), platform::kMediaDuplicateAlias);
  // Aliases are compared without regard to case, so "VOICE" collides with the "voice" already
  // open.
  EXPECT_EQ(sender_->Send("open \"" + sound_.string() + "\" alias VOICE"), platform::kMediaDuplicateAlias);
  EXPECT_EQ(sender_->Send("play VOICE"), 0) << "aliases are case-insensitive";
  for (const char* command : {"play video", "stop video", "close video"}) {
    SCOPED_TRACE(command);
    EXPECT_EQ(sender_->Send(command), platform::kMediaInvalidDeviceName);
  }
  EXPECT_EQ(sender_->Send("close voice"), 0);
  EXPECT_FALSE(sender_->IsOpen("voice"));
  EXPECT_EQ(sender_->Send("play voice"), platform::kMediaInvalidDeviceName);
  EXPECT_EQ(sender_->Send(OpenVoice()), 0);
}

TEST_F(MediaSenderTest, AMissingFileFailsAtOpenAndLeavesTheAliasFree) {
  EXPECT_EQ(sender_->Send("open \"" + (folder_.path() / "gone.mp3").string() + "\" alias voice"),
            platform::kMediaFileNotFound);
  EXPECT_EQ(sender_->Send("open \"" + folder_.path().string() + "\" alias voice"), platform::kMediaFileNotFound)
      << "a folder is no sound";
  EXPECT_FALSE(sender_->IsOpen("voice"));
  EXPECT_EQ(sender_->Send(OpenVoice()), 0);
}

TEST_F(MediaSenderTest, EachWayAPlaybackEndsTellsItsWindowOnce) {
  struct Case {
    const char* name;
    std::function<void(MediaSenderTest&)> end;
    unsigned code;
  };
  // Each case names one way a playback ends and the notice code its window must receive.
  const Case cases[] = {
      {"end of stream", [](MediaSenderTest& t) { t.fake_->FinishStream(t.sound_, true); },
       platform::kMediaNotifySuccessful},
      {"error", [](MediaSenderTest& t) { t.fake_->FinishStream(t.sound_, false); }, platform::kMediaNotifyFailure},
      {"stop", [](MediaSenderTest& t) { t.sender_->Send("stop voice"); }, platform::kMediaNotifyAborted},
      {"close", [](MediaSenderTest& t) { t.sender_->Send("close voice"); }, platform::kMediaNotifyAborted},
  };
  std::size_t seen = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts each case with the alias free; in the first case nothing is open and the failing
    // close is ignored.
    sender_->Send("close voice");
    ASSERT_EQ(sender_->Send(OpenVoice()), 0);
    ASSERT_EQ(sender_->Send("play voice notify", kWindow), 0);
    c.end(*this);
    // Whatever comes after the end tells nobody again.
    fake_->FinishStream(sound_);
    // Ending, stopping and closing again after the first end must add no notice: the count check
    // below allows exactly one per case.
    sender_->Send("stop voice");
    sender_->Send("close voice");
    auto notices = log_.Get();
    ASSERT_EQ(notices.size(), seen + 1);
    EXPECT_EQ(notices.back().window, kWindow);
    EXPECT_EQ(notices.back().code, c.code);
    seen = notices.size();
  }
}

TEST_F(MediaSenderTest, ASecondPlaySupersedesTheFirstsNotification) {
  ASSERT_EQ(sender_->Send(OpenVoice()), 0);
  ASSERT_EQ(sender_->Send("play voice notify", kWindow), 0);
  // The second play takes over the pending notification: the first window is told it was
  // superseded, and only the second hears the real end.
  ASSERT_EQ(sender_->Send("play voice notify", kOtherWindow), 0);
  ASSERT_TRUE(fake_->FinishStream(sound_));
  EXPECT_EQ(log_.Get(), (std::vector<MediaNotice>{{kWindow, platform::kMediaNotifySuperseded, 1},
                                                  {kOtherWindow, platform::kMediaNotifySuccessful, 1}}));
}

TEST_F(MediaSenderTest, WithoutNotifyAWindowHearsNothing) {
  ASSERT_EQ(sender_->Send(OpenVoice()), 0);
  ASSERT_EQ(sender_->Send("play voice", kWindow), 0);
  ASSERT_TRUE(fake_->FinishStream(sound_));
  ASSERT_EQ(sender_->Send(OpenVoice()), 0);
  // With "notify" but no window given, there is nobody to tell, so the log stays empty.
  ASSERT_EQ(sender_->Send("play voice notify"), 0) << "notify without a window";
  ASSERT_TRUE(fake_->FinishStream(sound_));
  EXPECT_TRUE(log_.Get().empty());
}

// A voice clip is played with nobody to tell of its end; if its device
// stayed open, the alias could never be opened again and no later clip
// would play.
TEST_F(MediaSenderTest, ASharedDeviceThatEndsWithNoWindowToldClosesItself) {
  // Three rounds show that each self-closing clip leaves the alias free, so the next open
  // succeeds.
  for (int clip = 1; clip <= 3; ++clip) {
    SCOPED_TRACE(clip);
    ASSERT_EQ(sender_->Send(OpenVoice()), 0);
    ASSERT_EQ(sender_->Send("play voice notify"), 0);
    ASSERT_TRUE(fake_->FinishStream(sound_));
    EXPECT_FALSE(sender_->IsOpen("voice"));
  }
  // One whose window hears the end stays open: that window closes it.
  ASSERT_EQ(sender_->Send(OpenVoice()), 0);
  ASSERT_EQ(sender_->Send("play voice notify", kWindow), 0);
  ASSERT_TRUE(fake_->FinishStream(sound_));
  // A device whose end was reported to a window stays open until that window closes it.
  EXPECT_TRUE(sender_->IsOpen("voice"));
  // So does one that was stopped rather than ended.
  ASSERT_EQ(sender_->Send("play voice"), 0);
  ASSERT_EQ(sender_->Send("stop voice"), 0);
  EXPECT_TRUE(sender_->IsOpen("voice"));
}

// Two video players each open "video" with their own window as parent.
TEST_F(MediaSenderTest, ADeviceOpenedWithAParentBelongsToThatWindow) {
  auto open = [&](platform::MediaNotifyWindow parent) {
    return "open \"" + sound_.string() + "\" type MPEGVideo alias video parent " + std::to_string(parent) +
           " style 2147483648";
  };
  // Passing the window with the open makes that window the owner; the same alias under a second
  // window is a separate device.
  ASSERT_EQ(sender_->Send(open(kWindow), kWindow), 0);
  ASSERT_EQ(sender_->Send(open(kOtherWindow), kOtherWindow), 0);
  EXPECT_EQ(sender_->Send(open(kWindow), kWindow), platform::kMediaDuplicateAlias);
  EXPECT_TRUE(sender_->IsOpen("video", kWindow));
  // Without a window, IsOpen looks only at shared devices, and both of these are owned.
  EXPECT_FALSE(sender_->IsOpen("video")) << "no shared device";
  ASSERT_EQ(sender_->Send("seek video to 4000", kWindow), 0);
  std::string at;
  // Each window's device keeps its own position: the seek on kWindow leaves kOtherWindow's at 0.
  ASSERT_EQ(sender_->Send("status video position", kOtherWindow, &at), 0);
  EXPECT_EQ(at, "0");
  ASSERT_EQ(sender_->Send("status video position", kWindow, &at), 0);
  EXPECT_EQ(at, "4000");
  // Another window, or none, does not reach them.
  EXPECT_EQ(sender_->Send("close video"), platform::kMediaInvalidDeviceName);
  // An owned device is reachable only with its owner's window, not with no window or a stranger's.
  EXPECT_EQ(sender_->Send("close video", 0x99), platform::kMediaInvalidDeviceName);
  ASSERT_EQ(sender_->Send("close video", kWindow), 0);
  EXPECT_FALSE(sender_->IsOpen("video", kWindow));
  EXPECT_TRUE(sender_->IsOpen("video", kOtherWindow));
  // An owned device outlives its end: its window closes it.
  ASSERT_EQ(sender_->Send("play video", kOtherWindow), 0);
  ASSERT_TRUE(fake_->FinishStream(sound_));
  // Unlike a shared device ended with nobody told, an owned one is not closed by its end.
  EXPECT_TRUE(sender_->IsOpen("video", kOtherWindow));
}

// The new-message sound and the voice clips share the "voice" alias: a
// sound that never closes it silences every later one.
TEST_F(MediaSenderTest, APlaybackClosingAtItsEndFreesTheAliasForTheNextSound) {
  ASSERT_EQ(sender_->Send(OpenVoice()), 0);
  // SendClosingAtEnd plays and then closes the device when playback finishes, freeing the alias
  // without a separate close.
  ASSERT_EQ(sender_->SendClosingAtEnd("play voice", kWindow), 0);
  // A second message while the sound plays: it is not played again.
  EXPECT_EQ(sender_->Send(OpenVoice()), platform::kMediaDuplicateAlias);
  ASSERT_TRUE(fake_->FinishStream(sound_));
  EXPECT_FALSE(sender_->IsOpen("voice"));
  // A later message plays.
  ASSERT_EQ(sender_->Send(OpenVoice()), 0);
  ASSERT_EQ(sender_->SendClosingAtEnd("play voice notify", kWindow), 0);
  ASSERT_EQ(sender_->Send("stop voice"), 0);
  // Stopping counts as the end too: the device closes and the window gets one aborted notice.
  EXPECT_FALSE(sender_->IsOpen("voice")) << "a stopped sound frees the alias too";
  EXPECT_EQ(log_.Get(), (std::vector<MediaNotice>{{kWindow, platform::kMediaNotifyAborted, 2}}));
  // SendClosingAtEnd rejects "stop" with kMediaUnrecognizedCommand.
  EXPECT_EQ(sender_->SendClosingAtEnd("stop voice"), platform::kMediaUnrecognizedCommand);
}

// Sounds start on threads of their own, many at once.
TEST_F(MediaSenderTest, ManyThreadsSharingOneAliasNeverLeaveItOpen) {
  std::atomic<int> played{0};
  std::atomic<bool> stop{false};
  // Ends any stream that is playing, over and over, racing the opens and plays of the sender
  // threads.
  std::thread finisher([&] {
    while (!stop) fake_->FinishStream(sound_);
  });
  std::vector<std::thread> senders;
  for (int t = 0; t < 8; ++t) {
    senders.emplace_back([&] {
      for (int i = 0; i < 50; ++i) {
        // A play is counted only when both its open and its play succeed; an open made while
        // another clip still holds the alias gets kMediaDuplicateAlias and is skipped.
        if (sender_->Send(OpenVoice()) == 0 && sender_->SendClosingAtEnd("play voice notify", kWindow) == 0) ++played;
      }
    });
  }
  for (auto& s : senders) s.join();
  // The finisher has to keep running until every counted play has notified, since the fake ends a
  // stream only when FinishStream is called.
  ASSERT_TRUE(log_.WaitFor(static_cast<std::size_t>(played.load())));
  stop = true;
  finisher.join();
  EXPECT_GT(played.load(), 0);
  EXPECT_FALSE(sender_->IsOpen("voice"));
  // Every notice must be a success: as each clip closes at its end before the next open can
  // succeed, no play is ever superseded or aborted.
  for (const auto& notice : log_.Get()) EXPECT_EQ(notice.code, platform::kMediaNotifySuccessful);
}

TEST_F(MediaSenderTest, ANewEngineClosesEveryDeviceSilently) {
  ASSERT_EQ(sender_->Send(OpenVoice()), 0);
  ASSERT_EQ(sender_->Send("play voice notify", kWindow), 0);
  // Replacing the engine destroys the fake, so fake_ is cleared; the open device goes with it and
  // its window is not told.
  sender_->SetEngine(std::make_unique<platform::FakeMediaEngine>());
  fake_ = nullptr;
  EXPECT_FALSE(sender_->IsOpen("voice"));
  EXPECT_TRUE(log_.Get().empty());
}

// An engine that says when and where it was readied.
class PreparedEngine : public platform::FakeMediaEngine {
 public:
  // Records a marker among the commands so the test can see that preparing ran before the next
  // command.
  void Prepare() override {
    prepared_on = std::this_thread::get_id();
    Record("(prepared)");
  }
  std::thread::id prepared_on;
};

TEST_F(MediaSenderTest, PreparingReadiesTheEngineOnTheSendersThreadBeforeTheNextCommand) {
  auto engine = std::make_unique<PreparedEngine>();
  PreparedEngine* prepared = engine.get();
  sender_->SetEngine(std::move(engine));
  sender_->PrepareEngine();
  ASSERT_EQ(sender_->Send(OpenVoice()), 0);
  EXPECT_EQ(prepared->Commands(), (std::vector<std::string>{"(prepared)", OpenVoice()}));
  // Preparing ran on the sender's own thread, not on the caller's.
  EXPECT_NE(prepared->prepared_on, std::this_thread::get_id());
  // A sender ended right after preparing ends in order.
  sender_->PrepareEngine();
  // The sender is destroyed while a second prepare may still be queued, and that has to complete
  // in order.
  sender_.reset();
}

}  // namespace
