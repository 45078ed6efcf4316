// The chat-history window of the open chat: its newest page oldest first,
// and the search over the customer's whole stored chat.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "chat_content/con_list.h"
#include "chat_content/record_form.h"
#include "chat_content/record_text.h"
#include "core/app_context.h"
#include "core/user_date_db.h"
#include "framework/ui/list_box.h"
#include "framework/ui/rich_edit.h"
#include "main_window/main_wnd_test_util.h"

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
    ui::UserDateDB* db = AppContext::Instance().userDateDB;
    for (int n = first; n < first + count; ++n) {
      ui::RecordRow row;
      const bool incoming = n % 2 == 1;
      row.fromId = incoming ? "20001" : "10001";
      row.destId = incoming ? "10001" : "20001";
      row.fromName = incoming ? "顾客" : "客服";
      row.MsgId = "h" + std::to_string(n);
      row.msgType = notice_every > 0 && n % notice_every == 0 ? 101 : 0;
      row.content = "第 " + std::to_string(n) + " 条";
      row.timeStamp = 1765000000000LL + n * 60000LL;
      ASSERT_TRUE(db->InsertRecord(row));
    }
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
  SaveShot(form, "chat-history.png");

  form->Close();
  ui::TestDriver::Pump();
  EXPECT_TRUE(wnd_->IsWindowEnabled());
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
