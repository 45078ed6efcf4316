// The table, pictures and skins the installation ships, as the client
// finds them beside the program, and pictures of the picker and the input
// box drawn from them (docs/screenshots when ORV_UPDATE_SCREENSHOTS is set).

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cwchar>
#include <string>
#include <filesystem>
#include <set>

#include "chat_content/chat_content_test_util.h"
#include "chat_content/path_text.h"
#include "chat_content/emoji_form.h"
#include "chat_content/emoji_table.h"
#include "chat_content/rich_edit_objects.h"
#include "framework/ui/box.h"
#include "framework/ui/image_cache.h"
#include "framework/ui/rich_edit.h"
#include "framework/ui/test_driver.h"
#include "framework/ui/window_impl_base.h"
#include "platform/app_folders.h"
#include "platform/video_head_test_util.h"

namespace {

namespace fs = std::filesystem;

// Points the client's program folder at the installed tree, so the table, pictures and skins come
// from what ships; the image cache is emptied before the table loads, so no picture loaded by an
// earlier test is reused.
class ShippedContentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    chat_test::StartKit();
    platform::OverrideExecutableFolder(ORV_INSTALL_TREE);
    ui::ImageCache::Instance().Clear();
    ui::LoadEmojiTable();
  }
  void TearDown() override {
    // Windows made with new in the tests are destroyed here, and Pump runs what that leaves
    // pending before the folder override is reset for later tests.
    for (ui::Window* w : ui::GetAllWindows()) w->Destroy();
    ui::TestDriver::Pump();
    platform::OverrideExecutableFolder({});
  }
  static fs::path Res() { return fs::path(ORV_INSTALL_TREE) / "res"; }
  // Keeps a picture for the documentation when asked to.
  static void Keep(const fs::path& shot, const char* name) {
    // Copies only when ORV_UPDATE_SCREENSHOTS is set, overwriting the picture in docs/screenshots.
    if (!std::getenv("ORV_UPDATE_SCREENSHOTS")) return;
    fs::copy_file(shot, fs::path(ORV_SOURCE_DIR) / "docs" / "screenshots" / name,
                  fs::copy_options::overwrite_existing);
  }
};

// A window whose only content is the skin input_box.xml from the test data, which holds the
// control input_edit.
class InputBoxWindow : public ui::WindowImplBase {
 public:
  std::wstring GetSkinFolder() override { return L""; }
  std::wstring GetSkinFile() override { return ui::TextFromPath(fs::path(ORV_TEST_DATA_DIR) / "input_box.xml"); }
  std::wstring GetWindowClassName() const override { return L"InputBoxWindow"; }
};

TEST_F(ShippedContentTest, EveryFaceHasAPictureAUniqueIdFromOneAndABracketedTag) {
  // At least 30 faces; each id must be 1 or more and unique, each tag unique with brackets around
  // at least one character, and each picture 48 wide.
  ASSERT_GE(ui::emojiList.size(), 30u);
  std::set<int> ids;
  std::set<std::wstring> tags;
  for (const ui::EmojiItem& face : ui::emojiList) {
    SCOPED_TRACE(face.ID);
    EXPECT_GE(face.ID, 1);  // 0 belongs to the stickers
    EXPECT_TRUE(ids.insert(face.ID).second);
    EXPECT_TRUE(tags.insert(face.Tag).second);
    ASSERT_GE(face.Tag.size(), 3u);
    EXPECT_EQ(face.Tag.front(), L'[');
    EXPECT_EQ(face.Tag.back(), L']');
    EXPECT_FALSE(face.chars.empty());
    auto picture = ui::ImageCache::Instance().Load(face.path);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width, 48);
  }
}

TEST_F(ShippedContentTest, StickerTabsCountThePicturesOfTheirSetsAndIconsExist) {
  // Not deleted here; TearDown destroys every window.
  auto* form = new ui::EmojiForm;
  form->ShowAt(100, 100);
  for (const wchar_t* set : {L"ajmd", L"lt", L"xxy"}) {
    SCOPED_TRACE(std::string(set, set + std::wcslen(set)));
    // The tab's DataID holds how many pictures its set has.
    int count = std::stoi(form->FindControl(std::wstring(L"sticker_op_") + set)->GetDataID());
    EXPECT_GT(count, 0);
    // Names run from 001 and are padded to three digits by %.3d: with a count of 3, lt001.png to
    // lt003.png must exist and lt004.png must not.
    for (int i = 1; i <= count + 1; ++i) {
      wchar_t name[32];
      std::swprintf(name, 32, L"%ls%.3d.png", set, i);
      EXPECT_EQ(fs::exists(Res() / "stickers" / set / name), i <= count) << i;
    }
  }
  for (const char* icon : {"file_doc.png", "file_ppt.png", "file_excel.png", "file_mp3.png", "file_html.png",
                           "file_txt.png", "file_pdf.png", "file_zip.png", "file_rar.png", "file_default.png"}) {
    EXPECT_TRUE(ui::ImageCache::Instance().Load(Res() / "icons" / icon)) << icon;
  }
  auto loading = ui::ImageCache::Instance().Load(Res() / "icons" / "loading.gif");
  ASSERT_TRUE(loading);
  // The loading icon must load as an animation.
  EXPECT_TRUE(loading->IsAnimated());
}

TEST_F(ShippedContentTest, PickerShowsTheFacesAndASetOfStickers) {
  auto* form = new ui::EmojiForm;
  form->ShowAt(100, 100);
  ui::TestDriver driver(form);
  form->PaintNow();
  fs::path faces = fs::temp_directory_path() / "orv_picker_faces.png";
  ASSERT_TRUE(driver.SavePng(faces));
  // The second shot shows the lt sticker page.
  ASSERT_TRUE(driver.Click(L"sticker_op_lt"));
  form->PaintNow();
  fs::path stickers = fs::temp_directory_path() / "orv_picker_stickers.png";
  ASSERT_TRUE(driver.SavePng(stickers));

  // Both pages side by side.
  cairo_surface_t* a = cairo_image_surface_create_from_png(faces.c_str());
  cairo_surface_t* b = cairo_image_surface_create_from_png(stickers.c_str());
  int w = cairo_image_surface_get_width(a), h = cairo_image_surface_get_height(a);
  // Room for both pages with 8 pixels at the sides and between them, and 12 above and below: with
  // pages 300 wide, the picture is 624 wide.
  cairo_surface_t* both = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 2 * w + 24, h + 24);
  cairo_t* cr = cairo_create(both);
  cairo_set_source_rgb(cr, 0.93, 0.94, 0.96);
  cairo_paint(cr);
  cairo_set_source_surface(cr, a, 8, 12);
  cairo_paint(cr);
  cairo_set_source_surface(cr, b, w + 16, 12);
  cairo_paint(cr);
  cairo_destroy(cr);
  fs::path shot = fs::temp_directory_path() / "orv_face_picker.png";
  EXPECT_EQ(cairo_surface_write_to_png(both, shot.c_str()), CAIRO_STATUS_SUCCESS);
  cairo_surface_destroy(both);
  cairo_surface_destroy(a);
  cairo_surface_destroy(b);
  Keep(shot, "face-picker.png");
}

TEST_F(ShippedContentTest, InputBoxShowsFacePictureFileAndVideo) {
  fs::path folder = fs::temp_directory_path() / "orv_input_objects";
  fs::create_directories(folder);
  chat_test::InstallFolder::WriteFile(folder / "报价单.pdf", "%PDF-1.4");
  chat_test::InstallFolder::WriteFile(folder / "开箱视频.mp4", platform_test::VideoHead());
  auto* window = new InputBoxWindow;
  // A 760 by 400 window, shown before the box is looked up and filled.
  window->Create(nullptr, L"input", WS_OVERLAPPEDWINDOW, 0, true, ui::UiRect(0, 0, 760, 400));
  window->ShowWindow(true, true);
  auto* box = dynamic_cast<ui::RichEdit*>(window->FindControl(L"input_edit"));
  ASSERT_TRUE(box);
  // The text puts one face in through its code f[004].
  EXPECT_EQ(ui::InsertTextWithEmoji(box, L"您好，这是您要的资料 f[004] "), 1);
  ASSERT_TRUE(ui::InsertImage(box, ui::TextFromPath(Res() / "stickers" / "xxy" / "xxy002.png")));
  ASSERT_TRUE(ui::InsertFile(box, ui::TextFromPath(folder / "报价单.pdf")));
  ASSERT_TRUE(ui::InsertVideo(box, ui::TextFromPath(folder / "开箱视频.mp4")));
  std::vector<ui::ContentElement> elements = ui::GetRichEditElements(box);
  ASSERT_EQ(elements.size(), 4u);
  // The first element gives back the typed text with the face as the same code; the picture, file
  // and video follow as three more elements.
  EXPECT_EQ(elements[0].text, L"您好，这是您要的资料 f[004] ");
  window->PaintNow();
  ui::TestDriver driver(window);
  fs::path shot = fs::temp_directory_path() / "orv_input_objects.png";
  ASSERT_TRUE(driver.SavePng(shot));
  Keep(shot, "input-objects.png");
  // The temporary folder with the pdf and the video is removed after the shot is saved.
  fs::remove_all(folder);
}

}  // namespace
