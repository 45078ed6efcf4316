// The local video bubble: the player's rectangle, the copy the player
// opens, the loading mark versus the play mark, and its menu.

#include <gtest/gtest.h>

#include "chat_content/bubble_media_files.h"
#include "chat_content/bubble_video_local.h"
#include "chat_content/media_bubble_test_util.h"
#include "chat_content/path_text.h"
#include "framework/base/string_util.h"
#include "framework/ui/headless_host.h"
#include "framework/ui/test_driver.h"
#include "media/avi_conversion.h"
#include "media/video_play_wnd_ui.h"
#include "platform/media_command_fake.h"
#include "platform/media_command_sender.h"
#include "platform/temp_folder_test_util.h"

namespace {

namespace fs = std::filesystem;
using bubble_test::Message;

// Each case gives the expected rectangle as left, top, right, bottom, so "640 x 360" expects a
// width of 1260 - 620 = 640. The rows show that the cover's proportions are kept while it is
// grown, cut or shrunk. For example, 300 x 900 becomes 200 x 600, and 4000 x 1000 becomes 1880 x
// 470.
TEST(VideoPlayerRectTest, CoversAreFittedIntoTheWorkArea) {
  const ui::UiRect work(0, 0, 1920, 1040);
  struct Case {
    const char* name;
    int w, h;
    ui::UiRect rect;
  } cases[] = {
      {"640 x 360 as it is, centred", 640, 360, {620, 240, 1260, 600}},
      {"100 x 100 grows to 300 wide", 100, 100, {790, 270, 1090, 570}},
      {"200 x 50 grows to 200 high", 200, 50, {540, 320, 1340, 520}},
      {"300 x 900 is cut to 600 high", 300, 900, {840, 120, 1040, 720}},
      {"no cover counts as 300 x 360", 0, 0, {790, 240, 1090, 600}},
      {"a cover too large counts as 300 x 360", 70000, 200, {790, 240, 1090, 600}},
      {"wider than the area", 4000, 1000, {0, 185, 1880, 655}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The work area is the same 1920 x 1040 that the fixture below installs, so the first row's
    // 620, 240 is the rectangle the click test expects.
    const ui::UiRect r = ui::VideoPlayerRect(c.w, c.h, work);
    EXPECT_EQ(r.left, c.rect.left);
    EXPECT_EQ(r.top, c.rect.top);
    // Width and height are compared instead of right and bottom; for a rectangle whose left and
    // top already match, the two checks come to the same thing.
    EXPECT_EQ(r.GetWidth(), c.rect.GetWidth());
    EXPECT_EQ(r.GetHeight(), c.rect.GetHeight());
  }
  // A work area that does not start at the screen's corner (a panel above).
  const ui::UiRect moved = ui::VideoPlayerRect(640, 360, ui::UiRect(0, 40, 1920, 1080));
  // Against the first case's top of 240, the 40 pixels the area starts lower move the rectangle to
  // 280.
  EXPECT_EQ(moved.top, 280);
}

// Tests the local video bubble against a real encoded clip on a work area of a known size, and
// closes every player window a test opened.
class BubbleVideoTest : public bubble_test::MediaBubbleTest {
 protected:
  void SetUp() override {
    MediaBubbleTest::SetUp();
    video_source_ = UserFolder() / "clip.mp4";
    // The clip is one second of ffmpeg's 160 x 120 test pattern encoded as MPEG-4. When ffmpeg
    // fails, the fixture stops before any test body runs.
    ASSERT_TRUE(bubble_test::RunFfmpeg({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=10", "-t", "1", "-c:v",
                                        "mpeg4", video_source_.string()}));
    ui::GetHeadlessPlatform()->SetWorkArea(ui::UiRect(0, 0, 1920, 1040));
    // Installs a FakeMediaEngine in the MediaCommandSender singleton.
    platform::MediaCommandSender::Instance().SetEngine(std::make_unique<platform::FakeMediaEngine>());
  }
  void TearDown() override {
    // Every window other than the chat window is destroyed, which closes the player windows the
    // clicks opened. The pump then lets the queued destruction run before the work area is changed
    // and the base fixture tears down.
    for (ui::Window* w : ui::GetAllWindows()) {
      if (w != window_) w->Destroy();
    }
    ui::TestDriver::Pump();
    ui::GetHeadlessPlatform()->SetWorkArea(ui::UiRect(0, 0, 1600, 1000));
    MediaBubbleTest::TearDown();
  }
  ui::BubbleVideoLocal* ShowVideo(const std::wstring& id, bool own, const std::string& json) {
    // Kind 4 is the message kind these tests use for the video bubble. The dynamic_cast yields
    // nullptr if another bubble type comes back, which the tests check. Layout runs before
    // returning so the parts have positions for clicks and menus.
    auto* video = dynamic_cast<ui::BubbleVideoLocal*>(Show(Message(4, own, id, nbase::UTF8ToUTF16(json))));
    Layout();
    return video;
  }
  fs::path video_source_;
};

TEST_F(BubbleVideoTest, LoadingShowsWhileTheCopyIsMadeAndThePlayMarkOnceItIsThere) {
  // Pins the loading mark's time limit at five seconds.
  EXPECT_EQ(ui::BubbleVideoLocal::kLoadingTime, std::chrono::milliseconds(5000));
  PlantMediaFile("/upload/video/a1.mp4", video_source_);
  PlantMedia("/upload/video/a1.png", bubble_test::PictureBytes(640, 360));
  const std::string json =
      R"({"vedioUrl":"/upload/video/a1.mp4","getVedioBitmapUrl":"/upload/video/a1.png","vedioSize":"75.5"})";
  ui::BubbleVideoLocal* first = ShowVideo(L"v1", false, json);
  ASSERT_NE(first, nullptr);
  // Before the fetch finishes, only the loading mark is shown.
  EXPECT_TRUE(Part(first, L"prog_loding")->IsVisible());
  EXPECT_FALSE(Part(first, L"prog_hovered")->IsVisible());
  ASSERT_TRUE(WaitForMedia());
  // The fetched video and cover are both stored under the user folder's "Vedio" directory, at the
  // path MediaLocalPath derives from each URL.
  const fs::path video = ui::MediaLocalPath(UserFolder() / "Vedio", "/upload/video/a1.mp4");
  const fs::path cover = ui::MediaLocalPath(UserFolder() / "Vedio", "/upload/video/a1.png");
  EXPECT_TRUE(fs::exists(video));
  // Besides the copy of the video, the converted AVI exists at the path AviPathFor gives for it.
  EXPECT_TRUE(fs::exists(media::AviPathFor(video)));
  EXPECT_EQ(Part(first, L"image")->GetBkImage(), ui::TextFromPath(cover));
  // The play mark's data ID joins the video path, the cover path and the vedioSize string with
  // '&'.
  EXPECT_EQ(Part(first, L"prog_hovered")->GetDataID(),
            ui::TextFromPath(video) + L"&" + ui::TextFromPath(cover) + L"&75.5");

  // The copy exists now: a bubble of the same video offers play at once.
  ui::BubbleVideoLocal* again = ShowVideo(L"v2", true, json);
  // No wait is needed here: the files from the first bubble are already on disk.
  EXPECT_FALSE(Part(again, L"prog_loding")->IsVisible());
  EXPECT_TRUE(Part(again, L"prog_hovered")->IsVisible());

  // A click on the play mark opens the player, sized from the cover.
  ClickOn(Part(again, L"prog_hovered"));
  // The cover is 640 x 360 on the 1920 x 1040 work area, the same as the first case of the
  // rectangle test.
  const ui::UiRect rect = again->GetPlayerRect();
  EXPECT_EQ(rect.left, 620);
  EXPECT_EQ(rect.top, 240);
  EXPECT_EQ(rect.GetWidth(), 640);
  EXPECT_EQ(rect.GetHeight(), 360);
  // Only windows that cast to CVideoPlayWndUI count as players.
  std::vector<ui::CVideoPlayWndUI*> players;
  for (ui::Window* w : ui::GetAllWindows()) {
    if (auto* player = dynamic_cast<ui::CVideoPlayWndUI*>(w)) players.push_back(player);
  }
  ASSERT_EQ(players.size(), 1u);
  EXPECT_EQ(players[0]->GetWindowText(), L"视频播放");
  // The player is given the converted AVI, not the fetched mp4.
  EXPECT_EQ(players[0]->GetPlayedPath(), ui::TextFromPath(media::AviPathFor(video)));
  // Each click opens a player of its own.
  ClickOn(Part(again, L"prog_hovered"));
  std::size_t count = 0;
  for (ui::Window* w : ui::GetAllWindows()) count += dynamic_cast<ui::CVideoPlayWndUI*>(w) != nullptr;
  EXPECT_EQ(count, 2u);
  // Only delete on the menu, away from the play mark.
  EXPECT_EQ(OpenMenuOn(Part(again, L"image"), ui::CPoint(10, 10)), std::vector<std::wstring>{L"delete"});
  // Clearing the notices first leaves only the one the delete produces.
  window_->notified.clear();
  ASSERT_TRUE(ChooseMenuItem(L"delete"));
  EXPECT_EQ(window_->notified, std::vector<int>{ui::kBubbleDelete});
}

// The two URLs differ only in the customer folder and share the file name, so the local paths
// derived from them must still be distinct.
TEST_F(BubbleVideoTest, VideosAndCoversOfTwoCustomersThatEndAlikeKeepTheirOwnFiles) {
  PlantMedia("/upload/video/20001/v.mp4", "video of the first customer");
  PlantMedia("/upload/video/20002/v.mp4", "video of the second customer");
  PlantMedia("/upload/video/20001/v.png", bubble_test::PictureBytes(64, 48, "png", 0x112233));
  PlantMedia("/upload/video/20002/v.png", bubble_test::PictureBytes(64, 48, "png", 0x445566));
  auto json = [](const char* customer) {
    const std::string base = std::string("/upload/video/") + customer;
    return "{\"vedioUrl\":\"" + base + "/v.mp4\",\"getVedioBitmapUrl\":\"" + base + "/v.png\",\"vedioSize\":\"9\"}";
  };
  ui::BubbleVideoLocal* first = ShowVideo(L"c1", false, json("20001"));
  // Each bubble's fetch is waited for before the next bubble is shown.
  ASSERT_TRUE(WaitForMedia());
  ui::BubbleVideoLocal* second = ShowVideo(L"c2", false, json("20002"));
  ASSERT_TRUE(WaitForMedia());
  ASSERT_TRUE(first && second);
  EXPECT_NE(first->GetVideoPath(), second->GetVideoPath());
  EXPECT_EQ(platform_test::ReadBytes(first->GetVideoPath()), "video of the first customer");
  EXPECT_EQ(platform_test::ReadBytes(second->GetVideoPath()), "video of the second customer");
  const std::wstring first_cover = Part(first, L"image")->GetBkImage();
  const std::wstring second_cover = Part(second, L"image")->GetBkImage();
  EXPECT_NE(first_cover, second_cover);
  // The second bubble's cover file holds exactly the picture planted for the second customer, not
  // the first one's.
  EXPECT_EQ(platform_test::ReadBytes(ui::PathFromText(second_cover)),
            bubble_test::PictureBytes(64, 48, "png", 0x445566));
}

TEST_F(BubbleVideoTest, AClickOnAVideoThatCouldNotBeFetchedOpensNothing) {
  // Nothing was planted at this URL, so the fetch finds no video.
  ui::BubbleVideoLocal* video = ShowVideo(L"v", false, R"({"vedioUrl":"/upload/video/none.mp4"})");
  ASSERT_NE(video, nullptr);
  ASSERT_TRUE(WaitForMedia());
  // A failed fetch leaves no AVI behind.
  EXPECT_FALSE(fs::exists(media::AviPathFor(video->GetVideoPath())));
  // The play mark is forced visible so that the click reaches the bubble's play handler even
  // though no copy exists.
  Part(video, L"prog_hovered")->SetVisible(true);
  ClickOn(Part(video, L"prog_hovered"));
  // An empty player rectangle together with no player window shows that the click opened nothing.
  EXPECT_TRUE(video->GetPlayerRect().IsEmpty());
  for (ui::Window* w : ui::GetAllWindows()) EXPECT_EQ(dynamic_cast<ui::CVideoPlayWndUI*>(w), nullptr);

  // A content that is no JSON: nothing to fetch, nothing to play.
  ui::BubbleVideoLocal* broken = ShowVideo(L"bad", true, "{\"vedioUrl\":");
  ASSERT_NE(broken, nullptr);
  // JSON cut off after the key yields no video path. Waiting for media still returns true.
  EXPECT_TRUE(broken->GetVideoPath().empty());
  ASSERT_TRUE(WaitForMedia());
}

}  // namespace
