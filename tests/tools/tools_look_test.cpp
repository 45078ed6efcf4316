// Pictures of the agent tools' windows with demo content, as the agent
// sees them (ORV_UPDATE_SCREENSHOTS=1 copies them into docs/screenshots).

#include <gtest/gtest.h>

#include <cstdlib>

#include "core/user_date_db.h"
#include "framework/ui/rich_edit.h"
#include "tools/automatic_reply.h"
#include "tools/common_phrases_form.h"
#include "tools/edit_phrase_dialog.h"
#include "tools/edit_reply_dialog.h"
#include "tools/online_state_wnd.h"
#include "tools/phrase_file.h"
#include "tools/phrases_wnd.h"
#include "tools/reply_wnd.h"
#include "tools/to_do_wnd.h"
#include "tools/tools_test_util.h"

namespace {

class ToolsLookTest : public tools_test::ToolWindowTest {
 protected:
  void SetUp() override {
    ToolWindowTest::SetUp();
    // Each phrase ends in CRLF; the automatic-reply file gets three phrases and the common-phrases
    // file five.
    WritePhraseFile(PhraseFile::AutomaticReplyPath(),
                    "您好，客服暂时不在，稍后回复您。\r\n已收到您的消息，马上为您处理。\r\n下单后48小时内发货。\r\n");
    WritePhraseFile(PhraseFile::CommonPhrasesPath(),
                    "您好，请问有什么可以帮您？\r\n请稍等，我帮您查一下。\r\n感谢您的耐心等待。\r\n"
                    "订单已为您加急处理，请留意物流信息。\r\n还有其他问题可以随时联系我们哦。\r\n");
    // The first rule's id and texts are the ones EditReplyDialog is opened with further down, so
    // that picture shows a stored rule.
    db_->InsertAutoReply({1, L"下班 KTV", L"我们的营业时间是早上九点到晚上十点。"});
    db_->InsertAutoReply({2, L"价格 price", L"商品价格以详情页为准，下单前可领取优惠券。"});
    db_->InsertAutoReply({3, L"发货", L"下单后48小时内发货，偏远地区顺延。"});
  }
  // Lays the window out, saves its picture and checks it is not blank.
  static void Shoot(ui::Window* wnd, const char* name) {
    // A fatal assertion in this static helper returns only from Shoot, so the test goes on to its
    // next step after a null window.
    ASSERT_NE(wnd, nullptr);
    ui::TestDriver::Pump();
    ui::TestDriver driver(wnd);
    // The picture is written to the temporary folder first, so a run without the variable never
    // touches the source tree.
    const std::filesystem::path shot = std::filesystem::temp_directory_path() / (std::string("orv_") + name);
    ASSERT_TRUE(driver.SavePng(shot));
    // A file of 800 bytes or less is taken as a blank picture.
    EXPECT_GT(std::filesystem::file_size(shot), 800u) << name;
    // Only the variable's presence is tested, so any value, even "0", turns copying on.
    if (std::getenv("ORV_UPDATE_SCREENSHOTS")) {
      // Without overwrite_existing, copy_file would throw once the picture is already in the tree.
      std::filesystem::copy_file(shot, std::filesystem::path(ORV_SOURCE_DIR) / "docs/screenshots" / name,
                                 std::filesystem::copy_options::overwrite_existing);
    }
  }
};

TEST_F(ToolsLookTest, AutomaticReplyWindowAndItsEditors) {
  ui::AutomaticReply* wnd = ui::AutomaticReply::Open(host_->GetHWND(), host_->GetHWND());
  Shoot(wnd, "automatic-reply-phrases.png");
  ui::TestDriver(wnd).Click(L"auto_reply_list");
  Shoot(wnd, "automatic-reply-rules.png");
  // If either cast fails, first is null and the ASSERT stops the test before any dereference.
  auto* rules = dynamic_cast<ui::Box*>(wnd->FindControl(L"list_auto_reply"));
  auto* first = rules ? dynamic_cast<ui::Box*>(rules->GetItemAt(0)) : nullptr;
  ASSERT_NE(first, nullptr);
  // The menu opened from the first row's reply_set is shot and then closed, as is each editor
  // after it. Only one window of each class is then open when FindWindow picks the newest one.
  ui::TestDriver(wnd).Click(first->FindSubControl(L"reply_set"));
  ui::TestDriver::Pump();
  Shoot(tools_test::FindWindow(L"MenuWnd"), "rule-menu.png");
  tools_test::FindWindow(L"MenuWnd")->Close();
  ui::TestDriver::Pump();
  Shoot(ui::ReplyWnd::Open(wnd->GetHWND()), "new-reply.png");
  tools_test::FindWindow(L"ReplyWnd")->Close();
  ui::TestDriver::Pump();
  Shoot(ui::PhrasesWnd::Open(wnd->GetHWND(), host_->GetHWND()), "new-phrase.png");
  tools_test::FindWindow(L"PhrasesWnd")->Close();
  ui::TestDriver::Pump();
  Shoot(ui::EditReplyDialog::Open(wnd->GetHWND(), 1, L"下班 KTV", L"我们的营业时间是早上九点到晚上十点。"),
        "edit-reply.png");
  tools_test::FindWindow(L"EditReplyDialog")->Close();
  ui::TestDriver::Pump();
  Shoot(ui::EditPhraseDialog::Open(wnd->GetHWND(), L"已收到您的消息，马上为您处理。"), "edit-phrase.png");
}

TEST_F(ToolsLookTest, CommonPhrasesPresenceAndToDoEditor) {
  Shoot(ui::CommonPhrasesForm::Open(host_->GetHWND()), "common-phrases.png");
  tools_test::FindWindow(L"CommonPhrasesWnd")->Close();
  ui::TestDriver::Pump();

  // Online and then busy give two pictures of the same popup.
  ui::OnlineStateWnd* popup = ui::OnlineStateWnd::Open(host_->GetHWND());
  ASSERT_NE(popup, nullptr);
  ui::TestDriver(popup).Click(L"btn_online");
  Shoot(popup, "online-state.png");
  ui::TestDriver(popup).Click(L"btn_busy");
  Shoot(popup, "online-state-busy-masked.png");
  // The test expects an AutomaticReply window to exist by now, since this line calls Close on
  // whatever FindWindow returns.
  tools_test::FindWindow(L"AutomaticReply")->Close();
  popup->Close();
  ui::TestDriver::Pump();

  ui::ToDoWnd* todo = ui::ToDoWnd::OpenNew(host_->GetHWND(), L"20001");
  Shoot(todo, "to-do-editor.png");
  todo->Close();
  ui::TestDriver::Pump();
  // Item 1 is not in the database here; the editor shows the text it is handed.
  Shoot(ui::ToDoWnd::OpenEdit(host_->GetHWND(), L"20001", 1, L"客户要求周五前补发赠品，并附上发票。"),
        "to-do-editor-edit.png");
}

}  // namespace
