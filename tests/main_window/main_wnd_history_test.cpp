// The chat-history window of the open chat: its newest page oldest first,
// and the search over the customer's whole stored chat.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "chat_content/con_list.h"
#include "chat_content/record_content_item.h"
#include "chat_content/record_form.h"
#include "chat_content/record_text.h"
#include "chat_content/path_text.h"
#include "core/path_util.h"
#include "core/app_context.h"
#include "core/user_date_db.h"
#include "framework/ui/list_box.h"
#include "framework/ui/rich_edit.h"
#include "main_window/main_wnd_test_util.h"
#include "media/image_preview_host.h"
#include "media/image_view_form.h"
#include "platform/picture_test_util.h"

namespace {

using main_wnd_test::MainWndTest;

class MainWndHistoryTest : public MainWndTest {
 protected:
  void SetUp() override {
    MainWndTest::SetUp();
    StoreContacts(2);
    wnd_ = SignIn();
  }
  // Records 1..count with customer 20001, alternating direction, a notice
  // as every given one.
  void StoreChat(int count, int notice_every = 0, int first = 1) {
    for (int n = first; n < first + count; ++n) {
      const int kind = notice_every > 0 && n % notice_every == 0 ? 101 : 0;
      StoreRecord(n, kind, "第 " + std::to_string(n) + " 条");
    }
  }
  // Record n ("h" + n, a minute after n - 1), the customer's when n is odd.
  static void StoreRecord(int n, int kind, const std::string& content) {
    ui::RecordRow row;
    const bool incoming = n % 2 == 1;
    row.fromId = incoming ? "20001" : "10001";
    row.destId = incoming ? "10001" : "20001";
    row.fromName = incoming ? "顾客" : "客服";
    row.MsgId = "h" + std::to_string(n);
    row.msgType = kind;
    row.content = content;
    row.timeStamp = 1765000000000LL + n * 60000LL;
    ASSERT_TRUE(AppContext::Instance().userDateDB->InsertRecord(row));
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
  static std::vector<std::wstring> Names(ui::Box* list) {
    std::vector<std::wstring> names;
    for (std::size_t i = 0; i < list->GetCount(); ++i) names.push_back(list->GetItemAt(i)->GetName());
    return names;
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
  const std::filesystem::path cover = user / "Vedio" / "unbox.png";
  std::filesystem::create_directories(picture.parent_path());
  std::filesystem::create_directories(cover.parent_path());
  ASSERT_TRUE(platform_test::MakePicture(picture, 210, 140, "png", 0x4C9BE8, 0xF2B134));
  ASSERT_TRUE(platform_test::MakePicture(cover, 320, 180, "png", 0x2B2F36, 0x6A7380));
  StoreRecord(1, 0, "您好，请问这款保温杯有现货吗？");
  StoreRecord(2, 0, "有的，今天下单明天发货。");
  // The file icons, head and placeholder pictures as the build lays them
  // out beside the programs, copied beside this test's own: the build's
  // installation is never written to.
  const std::filesystem::path built = ORV_INSTALL_TREE;
  for (const char* part : {"res", "resources/themes/default/SysFile/Image"}) {
    std::error_code error;
    std::filesystem::create_directories(GetExeDir() / part, error);
    std::filesystem::copy(built / part, GetExeDir() / part,
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing,
                          error);
    ASSERT_FALSE(error) << (built / part) << ": " << error.message();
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
  ASSERT_EQ(Names(found), std::vector<std::wstring>{L"h3"});
  // Typed "%" and "_" are letters like any other.
  static_cast<ui::RichEdit*>(driver.Find(L"searchIn"))->SetText(L"%");
  EXPECT_EQ(found->GetCount(), 0u);
  static_cast<ui::RichEdit*>(driver.Find(L"searchIn"))->SetText(L"第 3 ");
  ASSERT_EQ(found->GetCount(), 1u);
  form->PaintNow();
  SaveShot(form, "chat-history-search.png");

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

}  // namespace
