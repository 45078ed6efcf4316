// What the media bubbles look like in a chat, on both sides: pictures, voice
// clips, videos (one ready to play, one whose copy is still being made),
// files and order cards. The picture is saved for review
// (docs/screenshots/media-bubbles.png with ORV_UPDATE_SCREENSHOTS set).

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "chat_content/bubble_image.h"
#include "chat_content/bubble_media_files.h"
#include "chat_content/media_bubble_test_util.h"
#include "chat_content/path_text.h"
#include "core/app_context.h"
#include "framework/base/string_util.h"
#include "framework/ui/test_driver.h"
#include "media/avi_conversion.h"
#include "platform/app_folders.h"
#include "platform/picture_test_util.h"

namespace {

namespace fs = std::filesystem;
using bubble_test::Message;

std::uint32_t PixelAt(cairo_surface_t* png, ui::CPoint pt) {
  const unsigned char* data = cairo_image_surface_get_data(png);
  return *reinterpret_cast<const std::uint32_t*>(data + pt.y * cairo_image_surface_get_stride(png) + pt.x * 4) &
         0xFFFFFF;
}

class MediaBubblesLookTest : public bubble_test::MediaBubbleTest {
 protected:
  void SetUp() override {
    MediaBubbleTest::SetUp();
    window_->Destroy();
    ui::TestDriver::Pump();
    window_ = new bubble_test::ChatWindow(760, 1720);
    // The file icons as the build lays them out beside the programs.
    platform::OverrideExecutableFolder(ORV_INSTALL_TREE);
    head_ = UserFolder() / "customer.png";
    ASSERT_TRUE(platform_test::MakePicture(head_, 72, 72, "png", 0xE67D22, 0xE67D22));
    agent_head_ = UserFolder() / "agent.png";
    ASSERT_TRUE(platform_test::MakePicture(agent_head_, 72, 72, "png", 0x2F80ED, 0x2F80ED));
    agent_.headPath = ui::TextFromPath(agent_head_);
  }
  void TearDown() override {
    MediaBubbleTest::TearDown();
    platform::OverrideExecutableFolder(bubble_test::InstallFolder());
  }
  ui::BubbleItem* Say(int kind, bool own, const std::wstring& id, const std::string& json, int minute) {
    ui::MessageInfo m = Message(kind, own, id, nbase::UTF8ToUTF16(json));
    m.senderName = own ? L"客服小欧" : L"王小明";
    m.headImage = own ? L"" : ui::TextFromPath(head_);
    m.Time = L"10:" + std::to_wstring(10 + minute);
    return Show(m);
  }
  fs::path head_;
  fs::path agent_head_;
};

TEST_F(MediaBubblesLookTest, EveryKindOnBothSides) {
  const fs::path made = UserFolder() / "made";
  fs::create_directories(made);
  ASSERT_TRUE(platform_test::MakePicture(made / "shirt.jpg", 900, 600, "jpeg", 0x6A9FD8, 0xF2F2F2));
  ASSERT_TRUE(platform_test::MakePicture(made / "label.png", 200, 120, "png", 0x88C070, 0x3A7D2C));
  ASSERT_TRUE(platform_test::MakePicture(made / "cover.png", 320, 180, "png", 0x2B2F36, 0xD9A441));
  ASSERT_TRUE(platform_test::MakePicture(made / "cup.png", 120, 120, "png", 0xF4E3C1, 0xB5651D));
  ASSERT_TRUE(bubble_test::RunFfmpeg({"-f", "lavfi", "-i", "sine=frequency=440:duration=1", (made / "v.wav").string()}));
  ASSERT_TRUE(bubble_test::RunFfmpeg({"-f", "lavfi", "-i", "testsrc=size=160x90:rate=10", "-t", "1", "-c:v", "mpeg4",
                                      (made / "clip.mp4").string()}));
  PlantMediaFile("/upload/pic/shirt.jpg", made / "shirt.jpg");
  PlantMediaFile("/upload/pic/label.png", made / "label.png");
  PlantMediaFile("/upload/voice/v1.wav", made / "v.wav");
  PlantMediaFile("/upload/video/clip.mp4", made / "clip.mp4");
  PlantMediaFile("/upload/video/cover.png", made / "cover.png");
  PlantMedia("/upload/video/broken.mp4", "not a video");
  PlantMediaFile("/upload/goods/cup.png", made / "cup.png");
  std::ofstream(UserFolder() / "质检报告.pdf") << "%PDF-1.4";
  // The customer's video was played before: its copy for the player is there.
  fs::create_directories(UserFolder() / "Vedio");
  const fs::path played = media::AviPathFor(ui::MediaLocalPath(UserFolder() / "Vedio", "/upload/video/clip.mp4"));
  ASSERT_TRUE(bubble_test::RunFfmpeg({"-i", (made / "clip.mp4").string(), played.string()}));

  const std::string image = UserFolder().string() + "/Image/";
  Say(1, false, L"p1", "{\"filePath\":\"" + image + "shirt.jpg\",\"fileUrl\":\"/upload/pic/shirt.jpg\"}", 0);
  Say(1, true, L"p2", "{\"filePath\":\"" + image + "label.png\",\"fileUrl\":\"/upload/pic/label.png\"}", 1);
  Say(3, false, L"a1", R"({"url":"/upload/voice/v1.wav","time":12})", 2);
  Say(3, true, L"a2", R"({"url":"/upload/voice/v1.wav","time":"7.5"})", 3);
  Say(4, false, L"v1",
      R"({"vedioUrl":"/upload/video/clip.mp4","getVedioBitmapUrl":"/upload/video/cover.png","vedioSize":"75"})", 4);
  ASSERT_TRUE(WaitForMedia());
  // The customer's video is ready to play; the agent's is loading. Its mark
  // shows for a fixed time, which the fetching below may outlast on a busy
  // machine: it is checked as the bubble comes.
  Say(4, true, L"v2",
      R"({"vedioUrl":"/upload/video/broken.mp4","getVedioBitmapUrl":"/upload/video/cover.png","vedioSize":"3"})", 5);
  EXPECT_TRUE(Part(window_->list->FindBubble(L"v2"), L"prog_loding")->IsVisible());
  Say(5, false, L"f1",
      "{\"fileName\":\"2026年第二季度商品质检报告与售后服务说明（最终版）.docx\",\"fileSize\":\"2.4MB\",\"filePath\":\"\"}", 6);
  Say(5, true, L"f2",
      "{\"fileName\":\"质检报告.pdf\",\"fileSize\":\"18KB\",\"filePath\":\"" + UserFolder().string() + "/质检报告.pdf\"}",
      7);
  Say(8, false, L"o1",
      R"({"orderNo":"202605031024","goodImg":"/upload/goods/cup.png","goodTitle":"陶瓷马克杯 350ml 手绘款","orderAmount":"39.90","orderStatus":3})",
      8);
  Say(8, true, L"o2", R"({"orderNo":"202605030007","goodImg":"/upload/goods/none.png","goodTitle":"纯棉衬衫 L码","orderAmount":"129.00","orderStatus":5})",
      9);
  ASSERT_TRUE(WaitForMedia());
  Layout();

  ui::BubbleItem* video_ready = window_->list->FindBubble(L"v1");
  EXPECT_TRUE(Part(video_ready, L"prog_hovered")->IsVisible());

  const fs::path shot = fs::temp_directory_path() / "orv_media_bubbles.png";
  ui::TestDriver driver(window_);
  ASSERT_TRUE(driver.SavePng(shot));
  cairo_surface_t* png = cairo_image_surface_create_from_png(shot.c_str());
  ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
  // Voice clips: white on the customer's side, light blue on the agent's.
  for (const auto& [id, colour] : {std::pair<const wchar_t*, std::uint32_t>{L"a1", 0xFFFFFF}, {L"a2", 0xD4E6FD}}) {
    ui::BubbleItem* voice = window_->list->FindBubble(id);
    const ui::UiRect box = voice->bubble_box()->GetPos();
    EXPECT_EQ(PixelAt(png, ui::CPoint(box.left + box.GetWidth() / 2, box.top + 4)), colour);
  }
  // The reduced shirt: its blue body shows inside the picture bubble.
  ui::BubbleItem* shirt = window_->list->FindBubble(L"p1");
  const ui::UiRect pic = Part(shirt, L"image")->GetPos();
  EXPECT_EQ(pic.GetWidth(), 270);
  EXPECT_EQ(pic.GetHeight(), 180);
  EXPECT_TRUE(platform_test::Near(PixelAt(png, ui::CPoint(pic.left + 135, pic.top + 150)), 0x6A9FD8));
  cairo_surface_destroy(png);

  if (std::getenv("ORV_UPDATE_SCREENSHOTS")) {
    fs::copy_file(shot, fs::path(ORV_SOURCE_DIR) / "docs/screenshots/media-bubbles.png",
                  fs::copy_options::overwrite_existing);
  }
}

}  // namespace
