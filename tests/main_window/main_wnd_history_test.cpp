// The chat-history window of the open chat: its newest page oldest first,
// and the search over the customer's whole stored chat.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>

#include "chat_content/bubble_media_road.h"
#include "chat_content/bubble_media_files.h"
#include "chat_content/con_list.h"
#include "chat_content/emoji_table.h"
#include "chat_content/record_content_item.h"
#include "chat_content/record_form.h"
#include "chat_content/record_search.h"
#include "chat_content/record_text.h"
#include "chat_content/path_text.h"
#include "core/path_util.h"
#include "core/app_context.h"
#include "core/user_date_db.h"
#include "framework/base/sanitizer_slowdown.h"
#include "framework/ui/list_box.h"
#include "framework/ui/rich_edit.h"
#include "framework/ui/rich_edit_document.h"
#include "framework/ui/surface_test_util.h"
#include "main_window/history_test_util.h"
#include "main_window/main_wnd_test_util.h"
#include "media/image_preview_host.h"
#include "media/image_view_form.h"
#include "platform/picture_test_util.h"

namespace {

// A part of the build's installation copied into the test's own, which
// the program reads as its installation folder.
void CopyFromBuiltInstallation(const char* part) {
  const std::filesystem::path built = ORV_INSTALL_TREE;
  std::error_code error;
  std::filesystem::create_directories(GetExeDir() / part, error);
  std::filesystem::copy(built / part, GetExeDir() / part,
                        std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing,
                        error);
  ASSERT_FALSE(error) << (built / part) << ": " << error.message();
}

using history_test::Names;
using history_test::StoreChat;
using history_test::StoreRecord;
using main_wnd_test::MainWndTest;

// Holds the history search's worker until it goes, so a test can act while
// a search is waiting there.
class HeldSearchRoad {
 public:
  HeldSearchRoad() {
    std::shared_future<void> open = gate_.get_future().share();
    ui::PostToBubbleRoad(ui::BubbleRoad::kSearch, [open] { open.wait(); });
  }
  ~HeldSearchRoad() { Release(); }
  void Release() {
    if (released_) return;
    released_ = true;
    gate_.set_value();
  }

 private:
  std::promise<void> gate_;
  bool released_ = false;
};

// Every search handed to the worker has answered, and the answer is in.
bool SearchesSettled() {
  if (!ui::WaitBubbleRoadsIdle(std::chrono::seconds(60 * nbase::kSanitizerSlowdown))) return false;
  ui::TestDriver::Pump();
  return true;
}

class MainWndHistoryTest : public MainWndTest {
 protected:
  void SetUp() override {
    MainWndTest::SetUp();
    StoreContacts(2);
    wnd_ = SignIn();
  }
  ui::RecordForm* OpenHistory() {
    auto* all = static_cast<ui::ListBox*>(driver_->Find(L"user_list_item"));
    wnd_->SetSelectedRow(all->FindSubControl(L"20001"));
    if (!wnd_->OpenHistoryWindow()) return nullptr;
    for (ui::Window* w : ui::GetAllWindows()) {
      if (auto* form = dynamic_cast<ui::RecordForm*>(w)) {
        if (!form->IsClosing()) return form;
      }
    }
    return nullptr;
  }
  static void SaveShot(ui::Window* window, const char* name) {
    if (!std::getenv("ORV_UPDATE_SCREENSHOTS")) return;
    std::filesystem::create_directories(ORV_SOURCE_DIR "/docs/screenshots");
    window->PaintNow();
    ASSERT_TRUE(ui::TestDriver(window).SavePng(std::string(ORV_SOURCE_DIR "/docs/screenshots/") + name));
  }
  // Waits until the window's search has shown what it found.
  static bool Answered(ui::RecordForm* form) {
    return ui::TestDriver::RunUntil([form] { return !form->GetSearch()->Pending(); },
                                    std::chrono::seconds(30 * nbase::kSanitizerSlowdown));
  }
};

TEST_F(MainWndHistoryTest, ShowsTheTenNewestOldestFirstScrolledToTheEndOverADisabledMainWindow) {
  ASSERT_NE(wnd_, nullptr);
  StoreChat(25, 24);
  ui::RecordForm* form = OpenHistory();
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->GetWindowClassName(), L"CChatRecordWndUI");
  EXPECT_FALSE(wnd_->IsWindowEnabled());
  form->PaintNow();
  ui::ConList* list = form->GetRecordList();
  // h16..h25 with the notice h24 left out.
  EXPECT_EQ(Names(list), (std::vector<std::wstring>{L"h16", L"h17", L"h18", L"h19", L"h20", L"h21", L"h22", L"h23",
                                                    L"h25"}));
  auto* first = dynamic_cast<ui::RecordText*>(list->GetItemAt(0));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->GetTextEdit()->GetText(), L"第 16 条");
  EXPECT_EQ(first->sender_name()->GetText(), L"客服");
  EXPECT_TRUE(first->msg_time()->IsVisible());
  EXPECT_EQ(list->GetScrollPos().cy, list->GetScrollRange().cy);

  form->Close();
  ui::TestDriver::Pump();
  EXPECT_TRUE(wnd_->IsWindowEnabled());
}

TEST_F(MainWndHistoryTest, EveryKindShowsAsItsBubbleWouldInOneColumn) {
  ASSERT_NE(wnd_, nullptr);
  const std::filesystem::path user = GetUserDataPath();
  const std::filesystem::path picture = user / "Image" / "shop.png";
  const std::filesystem::path cover = ui::MediaLocalPath(user / "Vedio", "/upload/video/unbox.png");
  std::filesystem::create_directories(picture.parent_path());
  std::filesystem::create_directories(cover.parent_path());
  ASSERT_TRUE(platform_test::MakePicture(picture, 210, 140, "png", 0x4C9BE8, 0xF2B134));
  ASSERT_TRUE(platform_test::MakePicture(cover, 320, 180, "png", 0x2B2F36, 0x6A7380));
  StoreRecord(1, 0, "您好，请问这款保温杯有现货吗？");
  StoreRecord(2, 0, "有的，今天下单明天发货。");
  // The file icons, head and placeholder pictures as the build lays them
  // out beside the programs, copied beside this test's own: the build's
  // installation is never written to.
  for (const char* part : {"res", "resources/themes/default/SysFile/Image"}) {
    ASSERT_NO_FATAL_FAILURE(CopyFromBuiltInstallation(part));
  }
  StoreRecord(3, 1, "{\"filePath\":\"" + picture.string() + "\"}");
  StoreRecord(4, 3, R"({"url":"/upload/voice/none.amr","time":"8"})");
  StoreRecord(5, 4,
              R"({"vedioUrl":"/upload/video/unbox.mp4","getVedioBitmapUrl":"/upload/video/unbox.png",)"
              R"("vedioSize":"12"})");
  StoreRecord(6, 5, R"({"fileName":"发票.pdf","fileSize":"320KB","filePath":""})");
  StoreRecord(7, 8,
              R"({"orderNo":"202612010001000","goodTitle":"不锈钢保温杯 500ml","orderAmount":"89.00",)"
              R"("orderStatus":2})");
  StoreRecord(8, 0, "收到，谢谢！");
  ui::RecordForm* form = OpenHistory();
  ASSERT_NE(form, nullptr);
  ui::ConList* list = form->GetRecordList();
  ASSERT_EQ(list->GetCount(), 8u);
  auto* image = dynamic_cast<ui::RecordImage*>(list->GetItemAt(2));
  auto* video = dynamic_cast<ui::RecordVideoLocal*>(list->GetItemAt(4));
  ASSERT_NE(image, nullptr);
  EXPECT_NE(dynamic_cast<ui::RecordAudio*>(list->GetItemAt(3)), nullptr);
  ASSERT_NE(video, nullptr);
  EXPECT_NE(dynamic_cast<ui::RecordFile*>(list->GetItemAt(5)), nullptr);
  EXPECT_NE(dynamic_cast<ui::RecordOrder*>(list->GetItemAt(6)), nullptr);
  // The picture's reduced copy and the video's cover come from the roads.
  ui::Control* cover_image = video->FindSubControl(L"image");
  ASSERT_TRUE(ui::TestDriver::RunUntil(
      [&] { return image->GetContent().IsShown() && !cover_image->GetBkImage().empty(); },
      std::chrono::seconds(30)));
  ui::TestDriver::Pump();
  EXPECT_EQ(image->FindSubControl(L"image")->GetFixedWidth(), 210);
  // Taller than it opens, so that the shot holds every kind.
  const ui::UiRect pos = form->GetWindowPos();
  form->SetPos(ui::UiRect(pos.left, 0, pos.right, 1000));
  form->PaintNow();
  list->SetScrollPos(ui::CSize(0, list->GetScrollRange().cy));
  form->PaintNow();
  SaveShot(form, "chat-history.png");

  // A click on the picture opens the viewer on the stored picture.
  ASSERT_TRUE(ui::TestDriver(form).Click(image->FindSubControl(L"image")));
  ImageViewForm* viewer = ImagePreviewHost::Instance()->GetForm();
  ASSERT_NE(viewer, nullptr);
  EXPECT_TRUE(viewer->IsWindowVisible());
  EXPECT_EQ(image->GetContent().GetLocalPath(), ui::TextFromPath(picture));
  viewer->Destroy();
  form->Close();
  ui::TestDriver::Pump();
}

TEST_F(MainWndHistoryTest, NoOpenChatOpensNothingAndAnEmptyChatAnEmptyWindow) {
  ASSERT_NE(wnd_, nullptr);
  wnd_->SetSelectedRow(nullptr);
  EXPECT_FALSE(wnd_->OpenHistoryWindow());
  wnd_->SendMessage(WM_SYSKEYDOWN, 'R', 0);
  EXPECT_EQ(main_wnd_test::CountWindows(L"CChatRecordWndUI"), 0);
  ui::RecordForm* form = OpenHistory();
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->GetRecordList()->GetCount(), 0u);
  form->Close();
  ui::TestDriver::Pump();
}

TEST_F(MainWndHistoryTest, ASearchHitBeyondTheFirstPageIsPagedInAndScrolledToTheTop) {
  ASSERT_NE(wnd_, nullptr);
  StoreChat(40);
  ui::RecordForm* form = OpenHistory();
  ASSERT_NE(form, nullptr);
  ui::TestDriver driver(form);
  form->PaintNow();
  ASSERT_TRUE(driver.Click(L"searchIn"));
  EXPECT_FALSE(form->GetRecordList()->IsVisible());
  EXPECT_TRUE(driver.Visible(L"clean"));
  driver.Type(L"第 3 ");
  ui::ListBox* found = form->GetSearchList();
  ASSERT_TRUE(Answered(form));
  ASSERT_EQ(Names(found), std::vector<std::wstring>{L"h3"});
  // Typed "%" and "_" are letters like any other.
  static_cast<ui::RichEdit*>(driver.Find(L"searchIn"))->SetText(L"%");
  ASSERT_TRUE(Answered(form));
  EXPECT_EQ(found->GetCount(), 0u);
  static_cast<ui::RichEdit*>(driver.Find(L"searchIn"))->SetText(L"第 3 ");
  ASSERT_TRUE(Answered(form));
  ASSERT_EQ(found->GetCount(), 1u);
  form->PaintNow();

  ASSERT_TRUE(driver.Click(found->GetItemAt(0)));
  ui::TestDriver::Pump();
  form->PaintNow();
  ui::ConList* list = form->GetRecordList();
  EXPECT_TRUE(list->IsVisible());
  EXPECT_EQ(driver.Text(L"searchIn"), L"搜索");
  ui::Control* item = list->FindSubControl(L"h3");
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(list->GetItemAt(0)->GetName(), L"h1");  // pages down to the oldest holding it
  EXPECT_EQ(item->GetPos().top, list->GetPos().top + list->GetPadding().top);
  form->Close();
  ui::TestDriver::Pump();
}

TEST_F(MainWndHistoryTest, TheSearchRunsOffTheUiThreadAndShowsOnlyTheNewestText) {
  ASSERT_NE(wnd_, nullptr);
  StoreChat(40);
  ui::RecordForm* form = OpenHistory();
  ASSERT_NE(form, nullptr);
  ui::TestDriver driver(form);
  form->PaintNow();
  ASSERT_TRUE(driver.Click(L"searchIn"));
  ui::ListBox* found = form->GetSearchList();
  {
    HeldSearchRoad held;
    driver.Type(L"第 1");
    ASSERT_TRUE(ui::TestDriver::RunUntil([form] { return form->GetSearch()->Running(); },
                                         std::chrono::seconds(30 * nbase::kSanitizerSlowdown)));
    // The window goes on taking keys while its search waits on the worker.
    EXPECT_EQ(found->GetCount(), 0u);
    driver.Type(L"2");
    EXPECT_EQ(driver.Text(L"searchIn"), L"第 12");
  }
  ASSERT_TRUE(Answered(form));
  ASSERT_TRUE(SearchesSettled());
  EXPECT_EQ(Names(found), std::vector<std::wstring>{L"h12"});

  // A search cleared before it answers shows nothing, and the records come back.
  {
    HeldSearchRoad held;
    static_cast<ui::RichEdit*>(driver.Find(L"searchIn"))->SetText(L"第 2");
    ASSERT_TRUE(ui::TestDriver::RunUntil([form] { return form->GetSearch()->Running(); },
                                         std::chrono::seconds(30 * nbase::kSanitizerSlowdown)));
    ASSERT_TRUE(driver.Click(L"clean"));
  }
  ASSERT_TRUE(SearchesSettled());
  EXPECT_EQ(found->GetCount(), 0u);
  EXPECT_FALSE(found->IsVisible());
  EXPECT_TRUE(form->GetRecordList()->IsVisible());
  form->Close();
  ui::TestDriver::Pump();
}

TEST_F(MainWndHistoryTest, ASearchAnsweringAfterItsWindowClosedIsDropped) {
  ASSERT_NE(wnd_, nullptr);
  StoreChat(40);
  ui::RecordForm* form = OpenHistory();
  ASSERT_NE(form, nullptr);
  ui::TestDriver driver(form);
  form->PaintNow();
  ASSERT_TRUE(driver.Click(L"searchIn"));
  HeldSearchRoad held;
  driver.Type(L"第 1");
  ASSERT_TRUE(ui::TestDriver::RunUntil([form] { return form->GetSearch()->Running(); },
                                       std::chrono::seconds(30 * nbase::kSanitizerSlowdown)));
  form->Close();
  ui::TestDriver::Pump();
  EXPECT_EQ(main_wnd_test::CountWindows(L"CChatRecordWndUI"), 0);
  held.Release();
  ASSERT_TRUE(SearchesSettled());
  // The main window is back, and a new history window starts without results.
  EXPECT_TRUE(wnd_->IsWindowEnabled());
  form = OpenHistory();
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->GetSearchList()->GetCount(), 0u);
  EXPECT_FALSE(form->GetSearch()->Pending());
  form->Close();
  ui::TestDriver::Pump();
}

// What the search finds reads as the chat shows it: faces as pictures, not
// their codes; the match coloured; the typed text in the text colour and
// the hint at rest grey.
TEST_F(MainWndHistoryTest, FoundTextsShowFacesAsTheChatDoesAndTheTypedTextInTheTextColour) {
  ASSERT_NE(wnd_, nullptr);
  // The faces as the build lays them out, copied beside this test's own
  // programs: the build's installation is never written to.
  ASSERT_NO_FATAL_FAILURE(CopyFromBuiltInstallation("res"));
  ui::LoadEmojiTable();
  StoreRecord(1, 0, "这件衬衫有L码吗f[004]");
  StoreRecord(2, 0, "有的f[001]f[005] 今天下单可以吗，明天就能发货");
  StoreRecord(3, 0, "可以吗f[002]");
  StoreRecord(4, 0,
              "好的，那我现在下单，麻烦尽快发货哦f[004]，另外请问可以开发票吗？抬头写公司的全称，税号我稍后发给你"
              "f[001]f[001]f[001]f[001]f[001]，谢谢f[004]");
  StoreRecord(5, 5, R"({"fileName":"可以吗f[003].pdf","fileSize":"20KB","filePath":""})");
  ui::RecordForm* form = OpenHistory();
  ASSERT_NE(form, nullptr);
  ui::TestDriver driver(form);
  form->PaintNow();
  auto* box = static_cast<ui::RichEdit*>(driver.Find(L"searchIn"));
  auto ink = [&] {
    form->PaintNow();
    ui::UiRect text = box->GetPos();
    text.right = std::min(text.right, box->GetCaretRect().left - 1);
    return ui_test::DarkestIn(form, text);
  };
  EXPECT_GE(ink(), 0x90);
  ASSERT_TRUE(driver.Click(L"searchIn"));
  driver.Type(L"可以");
  EXPECT_LE(ink(), 0x60);
  ASSERT_TRUE(Answered(form));
  ui::ListBox* found = form->GetSearchList();
  ASSERT_EQ(Names(found), (std::vector<std::wstring>{L"h5", L"h4", L"h3", L"h2"}));
  const struct {
    std::size_t row;
    std::wstring text;  // faces as U+FFFC
    std::size_t faces;
  } rows[] = {
      {1, L"好的，那我现在下单，麻烦尽快发货哦\uFFFC，另外请问可以开发票吗？抬头写公司的全称，税号我稍后发给你"
          L"\uFFFC\uFFFC\uFFFC\uFFFC\uFFFC，谢谢\uFFFC", 7},
      {2, L"可以吗\uFFFC", 1},
      {3, L"有的\uFFFC\uFFFC 今天下单可以吗，明天就能发货", 2},
      {0, L"可以吗f[003].pdf", 0},  // a file's name is no chat text
  };
  form->PaintNow();
  for (const auto& r : rows) {
    SCOPED_TRACE(r.row);
    auto* shown = dynamic_cast<ui::RichEdit*>(found->GetItemAt(r.row)->FindSubControl(L"found_text"));
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->GetText(), r.text);
    EXPECT_EQ(shown->GetDocument().GetObjectCount(), r.faces);
  }
  // The match is blue in the row that shows it whole.
  auto* third = found->GetItemAt(2)->FindSubControl(L"found_text");
  EXPECT_GT(ui_test::CountColourIn(form, third->GetPos(), 0x0000FF), 10);
  SaveShot(form, "chat-history-search.png");

  ASSERT_TRUE(driver.Click(L"clean"));
  EXPECT_EQ(box->GetText(), L"搜索");
  EXPECT_GE(ink(), 0x90);
  form->Close();
  ui::TestDriver::Pump();
}

// Wheeled up at its top, the record list reads the next older page in
// above what it shows: every record once and none left out, whichever road
// read the pages before, a page of notices alone passed over, the agent's
// place kept, and the oldest page ends the paging.
struct PagingCase {
  const char* name;
  int records;
  std::vector<int> notices;  // records stored as notices, which show nothing
  const wchar_t* found;      // a search whose one result is opened first, or none
  std::vector<int> firsts;   // the oldest record shown before the first turn, then after each page
};

void PrintTo(const PagingCase& c, std::ostream* os) { *os << c.name; }

class MainWndHistoryPagingTest : public MainWndHistoryTest, public ::testing::WithParamInterface<PagingCase> {};

TEST_P(MainWndHistoryPagingTest, TheWheelAtTheTopPagesOlderRecordsInUntilTheOldest) {
  ASSERT_NE(wnd_, nullptr);
  const PagingCase& c = GetParam();
  StoreChat(c.records, c.notices);
  ui::RecordForm* form = OpenHistory();
  ASSERT_NE(form, nullptr);
  ui::TestDriver driver(form);
  form->PaintNow();
  ui::ConList* list = form->GetRecordList();
  if (c.found) {
    ASSERT_TRUE(driver.Click(L"searchIn"));
    driver.Type(c.found);
    ASSERT_TRUE(Answered(form));
    ASSERT_EQ(form->GetSearchList()->GetCount(), 1u);
    form->PaintNow();
    ASSERT_TRUE(driver.Click(form->GetSearchList()->GetItemAt(0)));
    ui::TestDriver::Pump();
    form->PaintNow();
  }
  EXPECT_EQ(Names(list), history_test::Shown(c.firsts.front(), c.records, c.notices));
  for (std::size_t page = 1; page < c.firsts.size(); ++page) {
    SCOPED_TRACE(page);
    // Turns below the top only scroll.
    const std::size_t count = list->GetCount();
    for (int turn = 0; turn < 200 && list->GetScrollPos().cy > 0; ++turn) {
      ASSERT_TRUE(driver.Wheel(L"recordlist", WHEEL_DELTA));
      form->PaintNow();
      ASSERT_EQ(list->GetCount(), count);
    }
    ASSERT_EQ(list->GetScrollPos().cy, 0);
    ui::Control* old_first = list->GetItemAt(0);
    ASSERT_TRUE(driver.Wheel(L"recordlist", WHEEL_DELTA));
    form->PaintNow();
    EXPECT_EQ(Names(list), history_test::Shown(c.firsts[page], c.records, c.notices));
    // The agent goes on reading where they were: the record that was first
    // is still in view.
    const ui::UiRect view = list->GetPos();
    EXPECT_LT(old_first->GetPos().top, view.bottom);
    EXPECT_GT(old_first->GetPos().bottom, view.top);
  }
  // Nothing is older: more turns at the top change nothing.
  const std::vector<std::wstring> all = Names(list);
  list->SetScrollPos(ui::CSize(0, 0));
  for (int turn = 0; turn < 3; ++turn) ASSERT_TRUE(driver.Wheel(L"recordlist", WHEEL_DELTA));
  form->PaintNow();
  EXPECT_EQ(Names(list), all);
  EXPECT_EQ(list->GetScrollPos().cy, 0);
  form->Close();
  ui::TestDriver::Pump();
}

INSTANTIATE_TEST_SUITE_P(
    Chats, MainWndHistoryPagingTest,
    ::testing::Values(PagingCase{"AShortOldestPageWithNoticesLeftOut", 25, {12, 24}, nullptr, {16, 6, 1}},
                      PagingCase{"AFullOldestPage", 20, {}, nullptr, {11, 1}},
                      PagingCase{"APageOfNoticesAlone", 30, {11, 12, 13, 14, 15, 16, 17, 18, 19, 20}, nullptr, {21, 1}},
                      PagingCase{"AfterASearchResultPagedItsPageIn", 40, {}, L"第 13 ", {11, 1}}),
    [](const ::testing::TestParamInfo<PagingCase>& info) { return std::string(info.param.name); });

}  // namespace
