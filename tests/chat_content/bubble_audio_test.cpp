// The voice bubble: its length label, the clip it keeps, and playing: a
// click converts the clip once and plays it as "voice"; a second click
// plays again, closing a clip still playing first.

#include <gtest/gtest.h>

#include <algorithm>

#include "chat_content/bubble_audio.h"
#include "chat_content/bubble_media_files.h"
#include "chat_content/media_bubble_test_util.h"
#include "chat_content/path_text.h"
#include "framework/base/string_util.h"
#include "platform/media_command_fake.h"
#include "platform/media_command_gst.h"
#include "platform/media_command_sender.h"
#include "platform/temp_folder_test_util.h"

namespace {

namespace fs = std::filesystem;
using bubble_test::Message;

// VoiceLengthText is expected to keep only the whole seconds of the time text: "7.5" gives 7, an
// empty or non-numeric text gives 0, and "99999999999", beyond the range of int, gives 2147483647
// (the largest int) rather than a wrapped or negative value.
TEST(BubbleAudioTextTest, LengthIsTheWholeSecondsAndAQuote) {
  const std::pair<const char*, const wchar_t*> cases[] = {
      {"12", L"12\""}, {"7.5", L"7\""}, {"", L"0\""}, {"abc", L"0\""}, {"99999999999", L"2147483647\""}};
  for (const auto& [time, text] : cases) {
    SCOPED_TRACE(time);
    EXPECT_EQ(ui::VoiceLengthText(time), text);
  }
}

// Puts a FakeMediaEngine into the MediaCommandSender singleton so that the commands a bubble sends
// can be read back, and makes a real one-second clip to plant as the served media.
class BubbleAudioTest : public bubble_test::MediaBubbleTest {
 protected:
  void SetUp() override {
    MediaBubbleTest::SetUp();
    auto engine = std::make_unique<platform::FakeMediaEngine>();
    // engine_ only points at the fake; the singleton owns it, so engine_ is valid only until
    // SetEngine replaces it in TearDown.
    engine_ = engine.get();
    platform::MediaCommandSender::Instance().SetEngine(std::move(engine));
    clip_source_ = UserFolder() / "tone.wav";
    // ffmpeg's lavfi sine source writes a one-second 440 Hz tone to tone.wav; without a working
    // ffmpeg the fixture stops here.
    ASSERT_TRUE(bubble_test::RunFfmpeg({"-f", "lavfi", "-i", "sine=frequency=440:duration=1", clip_source_.string()}));
  }
  void TearDown() override {
    MediaBubbleTest::TearDown();
    // A fresh fake goes in after the base teardown, so the singleton never keeps this fixture's
    // engine, which engine_ points at, into the next test.
    platform::MediaCommandSender::Instance().SetEngine(std::make_unique<platform::FakeMediaEngine>());
  }
  ui::BubbleAudio* ShowVoice(const std::wstring& id, bool own, const std::string& json) {
    // Kind 3 is a voice message. The dynamic_cast gives null if the factory made any other bubble,
    // which the tests check before use; Layout gives the parts positions so that clicks land on
    // them.
    auto* voice = dynamic_cast<ui::BubbleAudio*>(Show(Message(3, own, id, nbase::UTF8ToUTF16(json))));
    Layout();
    return voice;
  }
  // Counts the recorded commands that start with prefix (rfind at position 0 is a starts-with
  // test), so "close voice" matches however the command ends.
  std::size_t CountCommands(const std::string& prefix) const {
    auto commands = engine_->Commands();
    return std::count_if(commands.begin(), commands.end(),
                         [&](const std::string& c) { return c.rfind(prefix, 0) == 0; });
  }

  platform::FakeMediaEngine* engine_ = nullptr;
  fs::path clip_source_;
};

TEST_F(BubbleAudioTest, FillKeepsTheClipInTheAudioFolderAndShowsItsLength) {
  PlantMediaFile("/upload/voice/a1.wav", clip_source_);
  // The same clip with its length as a number, as a string with a fraction, and in JSON cut off
  // before its value; all three still make a bubble.
  ui::BubbleAudio* twelve = ShowVoice(L"v1", false, R"({"url":"/upload/voice/a1.wav","time":12})");
  ui::BubbleAudio* half = ShowVoice(L"v2", true, R"({"url":"/upload/voice/a1.wav","time":"7.5"})");
  ui::BubbleAudio* broken = ShowVoice(L"v3", false, R"({"url":"/upload/voice/a1.wav","time")");
  ASSERT_TRUE(twelve && half && broken);
  EXPECT_EQ(Part(twelve, L"tip_time")->GetText(), L"12\"");
  EXPECT_EQ(Part(half, L"tip_time")->GetText(), L"7\"");
  EXPECT_EQ(Part(broken, L"tip_time")->GetText(), L"0\"");
  // The clip's local place comes from MediaLocalPath, given the user's Audio folder and the URL.
  const fs::path clip = ui::MediaLocalPath(UserFolder() / "Audio", "/upload/voice/a1.wav");
  EXPECT_EQ(twelve->GetClipPath(), clip);
  // The first box item's data ID is the clip path text, "&" and the length, e.g. "…&12": what a
  // click plays.
  EXPECT_EQ(twelve->bubble_box()->GetItemAt(0)->GetDataID(), ui::TextFromPath(clip) + L"&12");
  ASSERT_TRUE(WaitForMedia());
  EXPECT_TRUE(fs::exists(clip));
  // Three bubbles share one URL, yet the service sees a single request.
  EXPECT_EQ(MediaRequests("/upload/voice/a1.wav"), 1u) << "a clip already fetched is not fetched again";
  EXPECT_EQ(RightClickOn(Part(twelve, L"tip_time")), 0u);
}

TEST_F(BubbleAudioTest, ClipsOfTwoCustomersThatEndAlikeEachPlayTheirOwn) {
  // The two URLs differ only in their folder and both end in "1.amr", so a place taken from the
  // name alone would let one clip overwrite the other.
  PlantMedia("/upload/voice/20001/1.amr", "clip of the first customer");
  PlantMedia("/upload/voice/20002/1.amr", "clip of the second customer");
  ui::BubbleAudio* first = ShowVoice(L"c1", false, R"({"url":"/upload/voice/20001/1.amr","time":3})");
  // Each fetch is awaited before the next bubble, so both clips are on disk when they are
  // compared.
  ASSERT_TRUE(WaitForMedia());
  ui::BubbleAudio* second = ShowVoice(L"c2", false, R"({"url":"/upload/voice/20002/1.amr","time":4})");
  ASSERT_TRUE(WaitForMedia());
  ASSERT_TRUE(first && second);
  EXPECT_NE(first->GetClipPath(), second->GetClipPath());
  EXPECT_EQ(platform_test::ReadBytes(first->GetClipPath()), "clip of the first customer");
  EXPECT_EQ(platform_test::ReadBytes(second->GetClipPath()), "clip of the second customer");
  // What a click plays is the bubble's own clip.
  EXPECT_EQ(second->bubble_box()->GetItemAt(0)->GetDataID(), ui::TextFromPath(second->GetClipPath()) + L"&4");
}

TEST_F(BubbleAudioTest, AnUnsafeClipNameBecomesADigestInsideTheAudioFolder) {
  PlantMediaFile("/upload/voice/-rf.wav", clip_source_);
  // A name starting with '-', which a command line would read as an option, a ".." and an empty
  // name; only the first is planted.
  const std::string addresses[] = {"/upload/voice/-rf.wav", "/upload/voice/..", "/upload/voice/"};
  int n = 0;
  for (const std::string& url : addresses) {
    SCOPED_TRACE(url);
    ui::BubbleAudio* voice = ShowVoice(L"u" + std::to_wstring(n++), false, "{\"url\":\"" + url + "\",\"time\":2}");
    ASSERT_NE(voice, nullptr);
    // Whatever the URL, the clip sits directly inside the Audio folder, under a name that is
    // neither ".." nor one starting with '-'.
    EXPECT_EQ(voice->GetClipPath().parent_path(), UserFolder() / "Audio");
    const std::string name = voice->GetClipPath().filename().string();
    EXPECT_NE(name, "..");
    EXPECT_NE(name[0], '-');
  }
  ASSERT_TRUE(WaitForMedia());
  // u0 is the bubble of the one planted URL, so only its clip can exist after the wait; its safe
  // name keeps the .wav extension.
  auto* first = dynamic_cast<ui::BubbleAudio*>(window_->list->FindBubble(L"u0"));
  EXPECT_TRUE(fs::is_regular_file(first->GetClipPath())) << "fetched under its safe name";
  EXPECT_EQ(first->GetClipPath().extension(), ".wav");
  EXPECT_FALSE(fs::exists(UserFolder() / "Audio" / "-rf.wav"));
}

TEST_F(BubbleAudioTest, EveryClickPlaysAndAClipStillPlayingGivesWay) {
  PlantMediaFile("/upload/voice/b2.wav", clip_source_);
  ui::BubbleAudio* voice = ShowVoice(L"v", false, R"({"url":"/upload/voice/b2.wav","time":1})");
  ASSERT_NE(voice, nullptr);
  ASSERT_TRUE(WaitForMedia());
  // Mp3PathFor gives where the converted clip goes; the first click writes it.
  const fs::path mp3 = ui::Mp3PathFor(voice->GetClipPath());

  ClickOn(Part(voice, L"tip_time"));
  ASSERT_TRUE(WaitForMedia());
  EXPECT_TRUE(fs::exists(mp3));
  // The open command quotes the mp3 path and names the device "voice"; it is sent once, so the
  // clip is converted and opened once.
  EXPECT_EQ(CountCommands("open \"" + mp3.string() + "\" alias voice"), 1u);
  EXPECT_EQ(CountCommands("play voice notify"), 1u);

  // Still playing: the second click closes it and plays again.
  ClickOn(Part(voice, L"audio_icon"));
  ASSERT_TRUE(WaitForMedia());
  // One close comes before the second play, as the first play had not ended.
  EXPECT_EQ(CountCommands("close voice"), 1u);
  EXPECT_EQ(CountCommands("play voice notify"), 2u);

  // Played to its end: the device closed itself, and the next click opens
  // it again without anything to close.
  ASSERT_TRUE(engine_->FinishStream(mp3));
  ClickOn(Part(voice, L"tip_time"));
  ASSERT_TRUE(WaitForMedia());
  // The close count stays at 1: nothing was open to close before the third play.
  EXPECT_EQ(CountCommands("close voice"), 1u);
  EXPECT_EQ(CountCommands("play voice notify"), 3u);
}

TEST_F(BubbleAudioTest, AClipThatCouldNotBeFetchedPlaysNothing) {
  // none.amr is never planted, so its fetch fails and no clip exists.
  ui::BubbleAudio* voice = ShowVoice(L"v", true, R"({"url":"/upload/voice/none.amr","time":3})");
  ASSERT_NE(voice, nullptr);
  ASSERT_TRUE(WaitForMedia());
  ClickOn(Part(voice, L"tip_time"));
  ASSERT_TRUE(WaitForMedia());
  // Prefix "open" matches every open command: none is sent.
  EXPECT_EQ(CountCommands("open"), 0u);
  // Played directly, a missing source gives -1 without converting anything.
  EXPECT_EQ(ui::PlayVoiceClip(UserFolder() / "Audio" / "none.amr", UserFolder() / "Audio" / "none.mp3"), -1);
}

}  // namespace
