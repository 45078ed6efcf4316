// The picture bubble fed from the service's media: the shown sizes, the
// copies in the thumbnail folder, animated pictures, EXIF orientation, the
// expired picture, and the viewer on a click.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chat_content/bubble_image.h"
#include "chat_content/bubble_media_files.h"
#include "chat_content/media_bubble_test_util.h"
#include "chat_content/path_text.h"
#include "framework/base/string_util.h"
#include "framework/ui/image_cache.h"
#include "framework/ui/test_driver.h"
#include "media/image_preview_host.h"
#include "media/image_view_form.h"
#include "media/ui_image_view.h"
#include "platform/picture_test_util.h"
#include "tools/goods_picture.h"

namespace {

namespace fs = std::filesystem;
using bubble_test::Message;

// Fixture for the picture bubble: each picture is either planted on the fake media server and
// fetched by URL, or already on disk and named only by its local path.
class BubbleImageTest : public bubble_test::MediaBubbleTest {
 protected:
  // Destroys any viewer a click opened, before the base teardown, so the next test starts with no
  // viewer form.
  void TearDown() override {
    if (ImageViewForm* form = ImagePreviewHost::Instance()->GetForm()) form->Destroy();
    MediaBubbleTest::TearDown();
  }
  // A received picture: not on disk yet, fetched from the media server.
  ui::BubbleImage* ShowPicture(const std::wstring& id, bool own, const std::string& name) {
    // The local path is where the fetched picture should land, under the user folder's Image
    // folder; fileUrl is the server path the bubble asks for, and Plant serves a file at that same
    // path.
    const fs::path local = UserFolder() / "Image" / name;
    const std::string json = "{\"filePath\":\"" + local.string() + "\",\"fileUrl\":\"/upload/pic/" + name + "\"}";
    // Layout right after Show gives the new bubble a position before the test waits for the media.
    auto* bubble = dynamic_cast<ui::BubbleImage*>(Show(Message(1, own, id, nbase::UTF8ToUTF16(json))));
    Layout();
    return bubble;
  }
  // Makes the file at `made` answer requests for /upload/pic/<name> on the media server.
  fs::path Plant(const std::string& name, const fs::path& made) { return PlantMediaFile("/upload/pic/" + name, made); }
  // Source pictures are made in the user folder's root with a made_ prefix, so they never clash
  // with the fetched copy under Image.
  fs::path Made(const std::string& name) const { return UserFolder() / ("made_" + name); }
};

// Pictures larger than 270 x 180 are reduced by the smaller of the two ratios: 1000 x 500 gives
// min(0.27, 0.36) = 0.27, so 270 x 135; 300 x 600 gives min(0.9, 0.3) = 0.3, so 90 x 180. Pictures
// that already fit keep their size.
TEST_F(BubbleImageTest, PicturesAreShownAtTheirSizeInside270By180) {
  struct Case {
    const char* name;
    int w, h;
    int shown_w, shown_h;
    // Whether the thumbnail is a byte-for-byte copy of the picture: true exactly for the pictures
    // that need no reduction.
    bool copied;
    // Whether the image control gets a fore image (a frame); per the table, only the 60 x 40
    // picture goes without one.
    bool frame;
  } cases[] = {
      {"wide.png", 1000, 500, 270, 135, false, true},  {"tall.png", 300, 600, 90, 180, false, true},
      {"fits.png", 200, 100, 200, 100, true, true},    {"tiny.png", 60, 40, 60, 40, true, false},
      {"flat.png", 100, 40, 100, 40, true, true},
  };
  std::vector<ui::BubbleImage*> bubbles;
  for (const Case& c : cases) {
    ASSERT_TRUE(platform_test::MakePicture(Made(c.name), c.w, c.h, "png"));
    Plant(c.name, Made(c.name));
    // Even indexes are shown as own messages and odd ones as received, which is the alternation
    // the data ID check below relies on.
    bubbles.push_back(ShowPicture(nbase::UTF8ToUTF16(c.name), bubbles.size() % 2 == 0, c.name));
    // Until the picture is fetched and its thumbnail made, the content control stays disabled.
    EXPECT_FALSE(bubbles.back()->bubble_box()->GetItemAt(0)->IsEnabled()) << "disabled until shown";
  }
  ASSERT_TRUE(WaitForMedia());
  for (std::size_t i = 0; i < bubbles.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    ui::BubbleImage* bubble = bubbles[i];
    ASSERT_TRUE(bubble->IsShown());
    ui::Control* image = Part(bubble, L"image");
    EXPECT_EQ(image->GetFixedWidth(), c.shown_w);
    EXPECT_EQ(image->GetFixedHeight(), c.shown_h);
    // The control draws the thumbnail, not the fetched picture itself.
    EXPECT_EQ(image->GetBkImage(), bubble->GetThumbPath());
    EXPECT_EQ(image->GetDataID(), i % 2 == 0 ? L"1001" : L"2001") << "the sender";
    ui::Control* content = bubble->bubble_box()->GetItemAt(0);
    EXPECT_TRUE(content->IsEnabled());
    // The content control's data ID is the picture's local path in its text form, which is what
    // the menu actions work on.
    EXPECT_EQ(content->GetDataID(), ui::TextFromPath(UserFolder() / "Image" / c.name));
    const fs::path thumb = ui::PathFromText(bubble->GetThumbPath());
    EXPECT_EQ(thumb.parent_path(), UserFolder() / "Thumb");
    if (c.copied) {
      EXPECT_EQ(platform_test::ReadBytes(thumb), platform_test::ReadBytes(Made(c.name)));
    } else {
      // A reduced thumbnail is a new image, so it is checked by its decoded size rather than by
      // its bytes.
      auto data = ui::ImageCache::Instance().Load(thumb);
      ASSERT_NE(data, nullptr);
      EXPECT_EQ(data->width, c.shown_w);
      EXPECT_EQ(data->height, c.shown_h);
    }
    EXPECT_EQ(image->GetForeStateImage(ui::kControlStateNormal).empty(), !c.frame);
  }
}

// The first bubble plays the GIF straight from the fetched file at its own 120 x 80 size. A second
// bubble for the same file shows a still thumbnail in the full 270 x 180 box instead. The media
// request count of one shows that the second bubble used the file already on disk.
TEST_F(BubbleImageTest, AnAnimatedPictureMovesTheFirstTimeAndIsAStillCropAfter) {
  ASSERT_TRUE(platform_test::MakeAnimatedGif(Made("anim.gif"), 120, 80, 5));
  Plant("anim.gif", Made("anim.gif"));
  ui::BubbleImage* first = ShowPicture(L"g1", false, "anim.gif");
  ASSERT_TRUE(WaitForMedia());
  ui::Control* image = Part(first, L"image");
  EXPECT_EQ(image->GetBkImage(), ui::TextFromPath(UserFolder() / "Image" / "anim.gif"));
  EXPECT_EQ(image->GetFixedWidth(), 120);
  EXPECT_EQ(image->GetFixedHeight(), 80);
  // A second layout is needed before the GIF starts playing.
  Layout();
  EXPECT_TRUE(image->IsGifPlaying());

  ui::BubbleImage* again = ShowPicture(L"g2", true, "anim.gif");
  ASSERT_TRUE(WaitForMedia());
  ui::Control* still = Part(again, L"image");
  EXPECT_EQ(still->GetBkImage(), again->GetThumbPath());
  EXPECT_EQ(still->GetFixedWidth(), 270);
  EXPECT_EQ(still->GetFixedHeight(), 180);
  EXPECT_EQ(MediaRequests("/upload/pic/anim.gif"), 1u);
}

// Three folder names of 120 letters each push the path past 400 characters. The message carries
// only a filePath, so nothing is fetched; the 200 x 100 picture fits the box and its thumbnail is
// a plain copy.
TEST_F(BubbleImageTest, APictureDeepInLongFolderNamesIsCopiedLikeAnyOther) {
  fs::path local = UserFolder() / "Image";
  for (int i = 0; i < 3; ++i) local /= std::string(120, static_cast<char>('a' + i));
  local /= "small.png";
  ASSERT_GT(local.string().size(), 400u);
  fs::create_directories(local.parent_path());
  ASSERT_TRUE(platform_test::MakePicture(local, 200, 100, "png"));
  auto* bubble = dynamic_cast<ui::BubbleImage*>(
      Show(Message(1, true, L"deep", nbase::UTF8ToUTF16("{\"filePath\":\"" + local.string() + "\"}"))));
  ASSERT_TRUE(WaitForMedia());
  ASSERT_TRUE(bubble->IsShown());
  EXPECT_EQ(platform_test::ReadBytes(ui::PathFromText(bubble->GetThumbPath())), platform_test::ReadBytes(local));
  EXPECT_EQ(Part(bubble, L"image")->GetFixedWidth(), 200);
}

// The picture is fetched under a temporary name beside its own, and its
// thumbnail's name (ThumbPathFor) holds a digest besides the picture's name:
// a picture named as long as a file system holds is still shown.
TEST_F(BubbleImageTest, APictureWithTheLongestNameGetsItsThumbnail) {
  std::string name;
  for (int i = 0; i < 83; ++i) name += "图";
  name += "ab.png";
  ASSERT_EQ(name.size(), 255u);
  ASSERT_TRUE(platform_test::MakePicture(Made("long.png"), 1000, 500, "png"));
  Plant(name, Made("long.png"));
  ui::BubbleImage* bubble = ShowPicture(L"long", false, name);
  ASSERT_TRUE(WaitForMedia());
  ASSERT_TRUE(bubble->IsShown());
  // The fetched file ends up under its full name, so the temporary download name was renamed over
  // it.
  EXPECT_TRUE(fs::is_regular_file(UserFolder() / "Image" / fs::u8path(name)));
  const fs::path thumb = ui::PathFromText(bubble->GetThumbPath());
  EXPECT_EQ(thumb.parent_path(), UserFolder() / "Thumb");
  EXPECT_TRUE(fs::is_regular_file(thumb));
  EXPECT_EQ(Part(bubble, L"image")->GetFixedWidth(), 270);
}

// Replacing the Thumb folder with a regular file makes every thumbnail write under it fail.
TEST_F(BubbleImageTest, AThumbnailThatCannotBeWrittenShowsTheLoadFailedMark) {
  // A file where the thumbnail folder should be.
  fs::remove_all(UserFolder() / "Thumb");
  platform_test::WriteBytes(UserFolder() / "Thumb", "not a folder");
  ASSERT_TRUE(platform_test::MakePicture(Made("w.png"), 1000, 500, "png"));
  Plant("w.png", Made("w.png"));
  ui::BubbleImage* bubble = ShowPicture(L"w", false, "w.png");
  ASSERT_TRUE(WaitForMedia());
  EXPECT_FALSE(bubble->IsShown());
  EXPECT_TRUE(bubble->status_load_failed()->IsVisible());
  EXPECT_FALSE(bubble->bubble_box()->GetItemAt(0)->IsEnabled());
  // Called directly, MakePictureThumb reports the failure as not ok and not_written, which sets it
  // apart from a picture that cannot be read.
  const ui::PictureThumb made = ui::MakePictureThumb(UserFolder() / "Image" / "w.png", UserFolder() / "Thumb" / "x.jpg");
  EXPECT_FALSE(made.ok);
  EXPECT_TRUE(made.not_written);
}

TEST_F(BubbleImageTest, APhotoTakenSidewaysIsShownUpright) {
  ASSERT_TRUE(platform_test::MakePicture(Made("side.jpg"), 400, 200, "jpeg"));
  platform_test::AddExifOrientation(Made("side.jpg"), 6);
  Plant("side.jpg", Made("side.jpg"));
  ui::BubbleImage* bubble = ShowPicture(L"e", false, "side.jpg");
  ASSERT_TRUE(WaitForMedia());
  ui::Control* image = Part(bubble, L"image");
  // 200 x 400 upright, reduced into the box.
  EXPECT_EQ(image->GetFixedWidth(), 90);
  EXPECT_EQ(image->GetFixedHeight(), 180);
}

TEST_F(BubbleImageTest, APictureThatCannotBeHadShowsTheExpiredPictureAndOpensIt) {
  // The fault makes the media server answer this picture's path with a 500 status and a JSON body,
  // so the fetch fails.
  peer::ScriptedFault fault;
  fault.fault = peer::ReplyFault::kStatus500Json;
  fault.media = true;
  fault.path_prefix = "/lumora/upload/pic/broken.png";
  peer_.state().AddFault(fault);
  ui::BubbleImage* failed = ShowPicture(L"f", false, "broken.png");
  // This JSON is cut off after the key, so the message has no usable path at all.
  ui::BubbleImage* malformed =
      dynamic_cast<ui::BubbleImage*>(Show(Message(2, false, L"m", L"{\"filePath\":")));
  ASSERT_TRUE(WaitForMedia());
  // Faults are cleared once the media has settled, so they cannot reach later requests.
  peer_.state().ClearFaults();
  for (ui::BubbleImage* bubble : {failed, malformed}) {
    ASSERT_NE(bubble, nullptr);
    // Both bubbles count as shown because the expired picture is put in place of the missing one.
    EXPECT_TRUE(bubble->IsShown());
    EXPECT_FALSE(fs::exists(UserFolder() / "Image" / "broken.png"));
  }
  // The expired picture stands in for the picture on the screen only:
  // what the menu acts on is still the missing picture.
  EXPECT_EQ(failed->GetLocalPath(), ui::TextFromPath(UserFolder() / "Image" / "broken.png"));
  EXPECT_EQ(failed->bubble_box()->GetItemAt(0)->GetDataID(), failed->GetLocalPath());
  // A message that cannot be parsed leaves the bubble with an empty local path.
  EXPECT_EQ(malformed->GetLocalPath(), L"");
  ClickOn(Part(failed, L"image"));
  ImageViewForm* form = ImagePreviewHost::Instance()->GetForm();
  ASSERT_NE(form, nullptr) << "the viewer opens on the expired picture";
}

// The picture is already on disk, and garbage is written at the thumbnail path ThumbPathFor gives
// for it. The bubble takes that existing thumbnail, fails to decode it, and shows the load-failed
// mark while the read label stays hidden.
TEST_F(BubbleImageTest, AnUnreadableThumbnailShowsTheLoadFailedMark) {
  const fs::path local = UserFolder() / "Image" / "kept.png";
  fs::create_directories(local.parent_path());
  ASSERT_TRUE(platform_test::MakePicture(local, 100, 80, "png"));
  platform_test::WriteBytes(ui::ThumbPathFor(UserFolder() / "Thumb", local), "not a picture");
  auto* bubble = dynamic_cast<ui::BubbleImage*>(
      Show(Message(1, true, L"k", nbase::UTF8ToUTF16("{\"filePath\":\"" + local.string() + "\"}"))));
  ASSERT_TRUE(WaitForMedia());
  EXPECT_FALSE(bubble->IsShown());
  EXPECT_TRUE(bubble->status_load_failed()->IsVisible());
  EXPECT_FALSE(bubble->status_reload()->IsVisible());
  EXPECT_FALSE(bubble->bubble_box()->GetItemAt(0)->IsEnabled());
}

TEST_F(BubbleImageTest, TheMenuOffersCopySaveAsFolderAndDeleteWithTheirCodes) {
  ASSERT_TRUE(platform_test::MakePicture(Made("m.png"), 100, 80, "png"));
  Plant("m.png", Made("m.png"));
  ui::BubbleImage* bubble = ShowPicture(L"m", false, "m.png");
  ASSERT_TRUE(WaitForMedia());
  // Each menu item name is paired with the code the window should be notified with; filel is the
  // item that opens the picture's folder.
  const std::pair<const wchar_t*, int> choices[] = {{L"copy", ui::kBubbleCopyPicture},
                                                    {L"filel", ui::kBubbleOpenPictureFolder},
                                                    {L"save_as", ui::kBubbleSavePictureAs},
                                                    {L"delete", ui::kBubbleDelete}};
  for (const auto& [item, code] : choices) {
    SCOPED_TRACE(nbase::UTF16ToUTF8(item));
    // The menu is reopened for each choice, and it always shows the same items and separators in
    // the same order.
    EXPECT_EQ(OpenMenuOn(Part(bubble, L"image")),
              (std::vector<std::wstring>{L"copy", L"v_copy", L"save_as", L"v_save_as", L"filel", L"v_filel", L"delete"}));
    // Notifications are cleared first, so only the chosen item's code is left to compare.
    window_->notified.clear();
    ASSERT_TRUE(ChooseMenuItem(item));
    EXPECT_EQ(window_->notified, std::vector<int>{code});
  }
}

}  // namespace

namespace {

// The viewer steps through the pictures of the chat it was opened from, in
// the chat's order, past bubbles of other kinds: the arrows and the arrow
// keys go to the neighbours, the counter shows the place, and at either end
// that arrow is off. A later picture opened alone (a goods picture) has no
// neighbours.
TEST_F(BubbleImageTest, TheViewerStepsThroughTheChatsPictures) {
  // Widths of 100 + i keep each planted picture distinct. Every third picture is an own message.
  // After pictures 1, 5 and 9 a text bubble is added, and the viewer has to skip it.
  constexpr int kPictures = 12;
  std::vector<ui::BubbleImage*> pictures;
  for (int i = 0; i < kPictures; ++i) {
    const std::string name = "step" + std::to_string(i) + ".png";
    ASSERT_TRUE(platform_test::MakePicture(Made(name), 100 + i, 80, "png"));
    Plant(name, Made(name));
    pictures.push_back(ShowPicture(nbase::UTF8ToUTF16(name), i % 3 == 0, name));
    if (i % 4 == 1) Show(Message(0, i % 2 == 0, L"text" + std::to_wstring(i), L"看看这张"));
  }
  ASSERT_TRUE(WaitForMedia());
  Layout();
  // The list keeps to its newest bubble; the reader goes back up to the
  // third picture.
  window_->list->EnsureVisible(pictures[2]);
  ClickOn(Part(pictures[2], L"image"));
  ImageViewForm* form = ImagePreviewHost::Instance()->GetForm();
  ASSERT_NE(form, nullptr);
  ui::TestDriver viewer(form);
  // The path the viewer is showing now.
  auto shown = [&] { return static_cast<UiImageView*>(form->FindControl(L"image_view"))->GetPath(); };
  // At index i the counter reads i + 1 / 12, the previous arrow is on only when i > 0, and the
  // next arrow only when i + 1 < 12.
  auto expect_at = [&](int index) {
    SCOPED_TRACE(index);
    EXPECT_EQ(shown(), pictures[static_cast<std::size_t>(index)]->GetLocalPath());
    EXPECT_EQ(viewer.Text(L"num_info"), std::to_wstring(index + 1) + L" / " + std::to_wstring(kPictures));
    EXPECT_TRUE(viewer.Visible(L"num_tip_bg"));
    EXPECT_EQ(viewer.Enabled(L"preimage_btn"), index > 0);
    EXPECT_EQ(viewer.Enabled(L"nextimage_btn"), index + 1 < kPictures);
  };
  expect_at(2);
  // Forward to the end by the button and the key in turn; one more changes nothing.
  for (int i = 3; i < kPictures; ++i) {
    // Even steps use the button and odd steps the right arrow key, so both paths are covered on
    // the way to index 11.
    if (i % 2 == 0) ASSERT_TRUE(viewer.Click(L"nextimage_btn"));
    else viewer.Key(VK_RIGHT);
    expect_at(i);
  }
  // At the last picture the key is ignored and the place stays at 11.
  viewer.Key(VK_RIGHT);
  expect_at(kPictures - 1);
  // Back to the first.
  for (int i = kPictures - 2; i >= 0; --i) {
    // Going back from index 10 to 0, the button and the left key alternate by the same rule.
    if (i % 2 == 0) ASSERT_TRUE(viewer.Click(L"preimage_btn"));
    else viewer.Key(VK_LEFT);
    expect_at(i);
  }
  viewer.Key(VK_LEFT);
  expect_at(0);

  // A picture shown on its own has no list to walk.
  ImagePreviewHost::Instance()->Show(pictures[5]->GetLocalPath(), true, false, L"");
  EXPECT_FALSE(viewer.Enabled(L"preimage_btn"));
  EXPECT_FALSE(viewer.Enabled(L"nextimage_btn"));
  EXPECT_FALSE(viewer.Visible(L"num_tip_bg"));
}

}  // namespace
