// The main window's clicks as an agent makes them: the tab strips, the
// face picker, and the picture, file and video pickers with their limits.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <string>

#include "chat_content/content_element.h"
#include "chat_content/image_ole_object.h"
#include "chat_content/rich_edit_objects.h"
#include "framework/ui/headless_host.h"
#include "framework/ui/label.h"
#include "framework/ui/rich_edit.h"
#include "framework/ui/tab_box.h"
#include "main_wnd_test_util.h"
#include "peer/peer_png.h"
#include "platform/video_head_test_util.h"

namespace {

using main_wnd_test::MainWndTest;

class MainWndCommandsTest : public MainWndTest {
 protected:
  void SetUp() override {
    MainWndTest::SetUp();
    wnd_ = SignIn();
  }
  std::wstring TextColor(const wchar_t* name) {
    return static_cast<ui::Label*>(driver_->Find(name))->GetStateTextColor(ui::kControlStateNormal);
  }
  int Page(const wchar_t* box) { return static_cast<ui::TabBox*>(driver_->Find(box))->GetCurSel(); }
  ui::RichEdit* Input() { return static_cast<ui::RichEdit*>(driver_->Find(L"input_edit")); }
  // A file of that many bytes in the test's folder.
  // Size 0: a small picture.
  // The content, made size bytes long when a size is given.
  std::wstring MakeFile(const std::string& name, const std::string& content, std::uintmax_t size) {
    const std::filesystem::path path = std::filesystem::temp_directory_path() / ("orv_pick_" + name);
    std::ofstream out(path, std::ios::binary);
    out << content;
    out.close();
    if (size > 0) std::filesystem::resize_file(path, size);
    made_.push_back(path);
    return path.wstring();
  }
  void TearDown() override {
    for (const auto& p : made_) std::filesystem::remove(p);
    MainWndTest::TearDown();
  }
  std::vector<std::filesystem::path> made_;
};

TEST_F(MainWndCommandsTest, EachTabSelectsItsPageAndMarksItselfCurrent) {
  ASSERT_NE(wnd_, nullptr);
  struct Case {
    const wchar_t* tab;
    const wchar_t* box;
    int page;
    const wchar_t* other;  // another button of the same strip
    const wchar_t* current_color;
    bool picture;  // the current tab carries a picture under it
  } cases[] = {
      {L"tourist_list", L"user_list_tabbox", 1, L"user_list", L"bluecolor", true},
      {L"user_list", L"user_list_tabbox", 0, L"tourist_list", L"bluecolor", true},
      {L"trading_order", L"info_list_tabbox", 1, L"customer_info", L"white", false},
      {L"commodity_info", L"info_list_tabbox", 2, L"trading_order", L"white", false},
      {L"customer_info", L"info_list_tabbox", 0, L"commodity_info", L"white", false},
      {L"refund_order_list", L"order_list_tabbox", 3, L"all_order_list", L"bluecolor", true},
      {L"unshipped_order_list", L"order_list_tabbox", 2, L"refund_order_list", L"bluecolor", true},
      {L"unpid_order_list", L"order_list_tabbox", 1, L"unshipped_order_list", L"bluecolor", true},
      {L"all_order_list", L"order_list_tabbox", 0, L"unpid_order_list", L"bluecolor", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.tab, c.tab + std::wcslen(c.tab)));
    // The right panel's page must be on top for its order strip.
    if (std::wstring(c.box) == L"order_list_tabbox") wnd_->SelectTab(L"trading_order");
    wnd_->SelectTab(c.tab);
    EXPECT_EQ(Page(c.box), c.page);
    EXPECT_EQ(TextColor(c.tab), c.current_color);
    EXPECT_EQ(TextColor(c.other), L"darkcolor");
    EXPECT_EQ(driver_->Find(c.tab)->GetBkImage().empty(), !c.picture);
    EXPECT_TRUE(driver_->Find(c.other)->GetBkImage().empty());
  }
  EXPECT_EQ(wnd_->GetRightPanelTab(), 1);  // the order strip's cases showed the orders
  // As clicks, through the root's table.
  ASSERT_TRUE(driver_->Click(L"commodity_info"));
  EXPECT_EQ(Page(L"info_list_tabbox"), 2);
  EXPECT_EQ(wnd_->GetRightPanelTab(), 2);

  if (std::getenv("ORV_UPDATE_SCREENSHOTS")) {
    wnd_->SelectTab(L"tourist_list");
    wnd_->SelectTab(L"trading_order");
    wnd_->SelectTab(L"unpid_order_list");
    std::filesystem::create_directories(ORV_SOURCE_DIR "/docs/screenshots");
    ASSERT_TRUE(driver_->SavePng(ORV_SOURCE_DIR "/docs/screenshots/main-window-tabs.png"));
  }
}

TEST_F(MainWndCommandsTest, PickersInsertWhatFitsAndRefuseWhatIsTooBig) {
  ASSERT_NE(wnd_, nullptr);
  ui::HeadlessPlatform* host = ui::GetHeadlessPlatform();
  // The pickers as plain functions: GCC 12's vptr check (UBSan) miscompiles a
  // call through a member function pointer on the fixture's window and
  // reports or crashes on a sound object.
  using Picker = void (*)(ui::MainWnd&);
  const Picker pick_file = [](ui::MainWnd& wnd) { wnd.PickFile(); };
  const Picker pick_video = [](ui::MainWnd& wnd) { wnd.PickVideo(); };
  const Picker pick_picture = [](ui::MainWnd& wnd) { wnd.PickPicture(); };
  const std::string video_head = platform_test::VideoHead();
  const std::string disc = peer::EncodePng(24, 24, peer::DrawDisc(24, 200, 40, 40));
  struct Case {
    const char* name;
    Picker pick;
    std::string file;
    std::string content;
    std::uintmax_t size;     // 0: the content's own
    int kind;                // what goes into the box; 0: nothing
    const wchar_t* refusal;  // the box's text when refused
  } cases[] = {
      {"a file of exactly 50 MB", pick_file, "exact.bin", "", 52428800, ui::kOleKindFile, nullptr},
      {"a file one byte over", pick_file, "over.bin", "", 52428801, 0, L"文件过大!最大支持50MB文件传输!"},
      {"a video of exactly 50 MB", pick_video, "exact.mp4", video_head, 52428800, ui::kOleKindVideo, nullptr},
      {"a video one byte over", pick_video, "over.mp4", video_head, 52428801, 0, L"视频文件过大！最大支持50MB文件传输！"},
      // What the video picker chose is no video: it goes as the file it is.
      {"a text named as a video", pick_video, "notes.mp4", "不是视频", 0, ui::kOleKindFile, nullptr},
      {"a picture", pick_picture, "disc.png", disc, 0, ui::kOleKindPicture, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Input()->SetText(L"");
    const std::size_t boxes = host->GetMessageBoxCalls().size();
    host->PushFileDialogAnswer(MakeFile(c.file, c.content, c.size));
    c.pick(*wnd_);
    EXPECT_TRUE(driver_->Focused(L"input_edit"));
    ui::TestDriver::Pump();
    const std::vector<ui::ContentElement> elements = ui::GetRichEditElements(Input());
    ASSERT_EQ(elements.size(), c.kind ? 1u : 0u);
    if (c.kind) {
      EXPECT_EQ(elements[0].type, c.kind);
    }
    if (c.refusal) {
      ASSERT_EQ(host->GetMessageBoxCalls().size(), boxes + 1);
      EXPECT_EQ(host->GetMessageBoxCalls().back().text, c.refusal);
      EXPECT_EQ(host->GetMessageBoxCalls().back().caption, L"提示");
    } else {
      EXPECT_EQ(host->GetMessageBoxCalls().size(), boxes);
    }
  }
  const ui::FileDialogRequest& video = host->GetFileDialogCalls().at(2);
  EXPECT_EQ(video.title, L"请选择要发送的视频文件");
  ASSERT_EQ(video.filters.size(), 1u);
  EXPECT_EQ(video.filters[0].second, L"*.mp4;*.avi;*.mov;*.mkv;*.flv;*.wmv;*.mpeg;*.mpg;*.rmvb;*.3gp");
}

TEST_F(MainWndCommandsTest, ACancelledPickerStillShowsTheEndOfTheInputAndADisabledBoxTakesNoPicture) {
  ASSERT_NE(wnd_, nullptr);
  ui::HeadlessPlatform* host = ui::GetHeadlessPlatform();
  std::wstring lines;
  for (int i = 0; i < 40; ++i) lines += L"第 " + std::to_wstring(i) + L" 行\r";
  Input()->SetText(lines);
  Input()->SetScrollPos(ui::CSize(0, 0));
  wnd_->PaintNow();
  ASSERT_GT(Input()->GetScrollRange().cy, 0);
  wnd_->PickFile();  // no answer: cancelled
  ui::TestDriver::Pump();
  EXPECT_EQ(Input()->GetText(), lines);
  EXPECT_EQ(Input()->GetScrollPos().cy, Input()->GetScrollRange().cy);

  const std::size_t dialogs = host->GetFileDialogCalls().size();
  Input()->SetEnabled(false);
  wnd_->PickPicture();
  EXPECT_EQ(host->GetFileDialogCalls().size(), dialogs);
  // The file picker has no such test.
  wnd_->PickFile();
  EXPECT_EQ(host->GetFileDialogCalls().size(), dialogs + 1);
  ui::TestDriver::Pump();
}

TEST_F(MainWndCommandsTest, TheFaceButtonOpensOnePickerAboveItself) {
  ASSERT_NE(wnd_, nullptr);
  ASSERT_TRUE(driver_->Click(L"btn_face"));
  EXPECT_EQ(main_wnd_test::CountWindows(L"EmojiForm"), 1);
}

}  // namespace
