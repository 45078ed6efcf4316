// The chat list's end while a picture takes its height: the picture's
// bubble is as high as a bubble without a picture until its reduced copy
// is made on the fetch road, after the list went to its end. A chat opened
// on a picture and a picture the agent sends end inside the list once the
// picture shows; a reader who scrolled up stays where they were.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "chat_content/bubble_image.h"
#include "chat_content/bubble_media_road.h"
#include "chat_content/con_list.h"
#include "chat_content/rich_edit_objects.h"
#include "core/path_util.h"
#include "core/user_date_db.h"
#include "framework/base/string_util.h"
#include "framework/ui/list_box.h"
#include "framework/ui/rich_edit.h"
#include "main_window/pipeline_test_util.h"
#include "platform/picture_test_util.h"

namespace {

namespace fs = std::filesystem;

class MainWndChatEndTest : public pipeline_test::PipelineTest {
 protected:
  // 20001's chat as an earlier run stored it, oldest first: that many
  // received messages, enough to fill the list more than once, all texts
  // but the one at picture_at (none at -1), a picture with the id
  // "picture" that has no reduced copy yet.
  void StoreChat(int count, int picture_at) {
    StoreContacts(2);
    const fs::path picture = GetUserDataPath(L"10001") / "Image" / "shirt.png";
    fs::create_directories(picture.parent_path());
    ASSERT_TRUE(platform_test::MakePicture(picture, 900, 600, "png"));
    ui::UserDateDB db;
    db.SetAgentId(L"10001");
    for (int i = 0; i < count; ++i) {
      ui::RecordRow row;
      row.fromId = "20001";
      row.fromName = "顾客";
      row.destId = pipeline_test::kAgent;
      row.isRead = true;
      row.Date = "26-12-01";
      row.Time = "10:00";
      row.timeStamp = 1764600000000 + i;
      if (i == picture_at) {
        row.MsgId = "picture";
        row.msgType = 1;
        row.content = R"({"filePath":")" + picture.u8string() + "\"}";
      } else {
        row.MsgId = "text-" + std::to_string(i);
        row.msgType = 0;
        row.content = "第 " + std::to_string(i) + " 条：这件衬衫还有L码吗？我平时穿M码，想问问你们的建议";
      }
      ASSERT_TRUE(db.InsertRecord(row));
    }
  }

  // Opens the customer's chat with a click on its row in the list of all
  // sessions, and lays the window out.
  void OpenByClick(const std::wstring& customer) {
    wnd_->SelectTab(L"user_list");
    auto* all = dynamic_cast<ui::ListBox*>(driver_->Find(L"user_list_item"));
    ASSERT_NE(all, nullptr);
    ui::Control* row = all->FindSubControl(customer);
    ASSERT_NE(row, nullptr);
    ASSERT_TRUE(driver_->Click(row));
    ASSERT_EQ(wnd_->GetOpenSessionId(), customer);
    wnd_->PaintNow();
  }
  // 20001's chat, opened from another one: the chat list is laid out at its
  // size already, as it is for every chat but the first opened.
  void OpenFromAnotherChat() {
    OpenByClick(L"20002");
    OpenByClick(L"20001");
  }

  // Waits until the picture shows and the window has laid it out.
  static void WaitUntilShown(ui::BubbleImage* bubble, ui::Window* window) {
    ASSERT_TRUE(ui::TestDriver::RunUntil([bubble] {
      ui::WaitBubbleRoadsIdle(std::chrono::milliseconds(10));
      return bubble->IsShown();
    }, main_wnd_test::kHangGuard));
    window->PaintNow();
  }

  // The list at its end and the whole bubble inside what the list shows.
  static void ExpectAtTheEndShowing(ui::ConList* list, ui::BubbleImage* bubble) {
    EXPECT_GT(list->GetScrollRange().cy, 0) << "the chat is taller than the list";
    EXPECT_EQ(list->GetScrollPos().cy, list->GetScrollRange().cy);
    const ui::UiRect view = list->GetPos();
    const ui::UiRect shown = bubble->GetPos();
    EXPECT_LE(shown.bottom, view.bottom - list->GetPadding().bottom)
        << "bubble " << shown.top << ".." << shown.bottom << ", list " << view.top << ".." << view.bottom;
    EXPECT_GE(shown.top, view.top);
  }

  static ui::BubbleImage* LastPicture(ui::ConList* list) {
    return list->GetCount() ? dynamic_cast<ui::BubbleImage*>(list->GetItemAt(list->GetCount() - 1)) : nullptr;
  }
};

TEST_F(MainWndChatEndTest, AChatOpenedOnAPictureEndsBelowThePictureOnceItShows) {
  StoreChat(15, 14);
  SignInWith(0);
  OpenFromAnotherChat();
  ui::ConList* list = wnd_->GetChatList();
  auto* picture = dynamic_cast<ui::BubbleImage*>(list->FindBubble(L"picture"));
  ASSERT_NE(picture, nullptr);
  ASSERT_EQ(LastPicture(list), picture);
  WaitUntilShown(picture, wnd_);
  ExpectAtTheEndShowing(list, picture);
  ASSERT_TRUE(driver_->SavePng(fs::temp_directory_path() / "orv_chat_end_opened_on_picture.png"));
}

TEST_F(MainWndChatEndTest, APictureTheAgentSendsEndsInsideTheListOnceItShows) {
  StoreChat(14, -1);
  SignInWith(0);
  OpenFromAnotherChat();
  ui::ConList* list = wnd_->GetChatList();
  ASSERT_TRUE(Settle());
  wnd_->PaintNow();
  ASSERT_EQ(list->GetScrollPos().cy, list->GetScrollRange().cy);

  const fs::path shot = GetUserDataPath(L"10001") / "Image" / "sent.png";
  fs::create_directories(shot.parent_path());
  ASSERT_TRUE(platform_test::MakePicture(shot, 800, 1000, "png"));
  auto* input = dynamic_cast<ui::RichEdit*>(driver_->Find(L"input_edit"));
  ASSERT_NE(input, nullptr);
  ASSERT_TRUE(ui::InsertImage(input, nbase::UTF8ToUTF16(shot.u8string())));
  ASSERT_TRUE(driver_->Click(L"btn_send"));
  ASSERT_TRUE(ui::TestDriver::RunUntil([list] { return LastPicture(list) != nullptr; }, main_wnd_test::kHangGuard));
  ui::BubbleImage* sent = LastPicture(list);
  WaitUntilShown(sent, wnd_);
  ExpectAtTheEndShowing(list, sent);
  ASSERT_TRUE(driver_->SavePng(fs::temp_directory_path() / "orv_chat_end_sent_picture.png"));
  ASSERT_TRUE(Settle());
}

TEST_F(MainWndChatEndTest, AReaderWhoScrolledUpStaysWhereTheyWereWhenAPictureAboveShows) {
  StoreChat(20, 11);
  SignInWith(0);
  OpenFromAnotherChat();
  ui::ConList* list = wnd_->GetChatList();
  auto* picture = dynamic_cast<ui::BubbleImage*>(list->FindBubble(L"picture"));
  ASSERT_NE(picture, nullptr);
  ASSERT_FALSE(picture->IsShown()) << "its reduced copy is made on the fetch road";
  // Up from the end by one turn of the wheel.
  ASSERT_TRUE(driver_->Wheel(L"chat_news_List", WHEEL_DELTA));
  const int read_at = list->GetScrollPos().cy;
  ASSERT_LT(read_at, list->GetScrollRange().cy);
  WaitUntilShown(picture, wnd_);
  EXPECT_EQ(list->GetScrollPos().cy, read_at);
  EXPECT_LT(list->GetScrollPos().cy, list->GetScrollRange().cy);
  ASSERT_TRUE(driver_->SavePng(fs::temp_directory_path() / "orv_chat_end_reader_scrolled_up.png"));
}

}  // namespace
