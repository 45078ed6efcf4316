// The chat-history button on a real display: the X server's click opens
// the history of the open chat over the main window, which takes no clicks
// until the history's close box is clicked.

#include <gtest/gtest.h>

#include "chat_content/record_form.h"
#include "framework/ui/list_box.h"
#include "main_window/main_wnd_xvfb_test_util.h"

namespace {

using main_wnd_test::ClickAt;
using main_wnd_test::Viewable;
using std::chrono::milliseconds;

class MainWndHistoryGtkTest : public main_wnd_test::MainWndGtkFixture {};

ui::RecordForm* OpenHistory() {
  for (ui::Window* w : ui::GetAllWindows()) {
    if (auto* form = dynamic_cast<ui::RecordForm*>(w)) {
      if (!form->IsClosing()) return form;
    }
  }
  return nullptr;
}

TEST_F(MainWndHistoryGtkTest, TheHistoryButtonOpensItFakeModalOverTheMainWindow) {
  StoreContacts(2);
  ui::MainWnd* wnd = SignIn();
  ASSERT_NE(wnd, nullptr);
  ASSERT_TRUE(ui::TestDriver::RunUntil([wnd] { return wnd->GetHost()->GetNativeId() != 0; }));
  auto* all = static_cast<ui::ListBox*>(driver_->Find(L"user_list_item"));
  ASSERT_NE(all, nullptr);
  wnd->SetSelectedRow(all->FindSubControl(L"20001"));
  ASSERT_TRUE(wnd->SwitchSession());
  ui::TestDriver::RunUntil([] { return false; }, milliseconds(300));  // mapped and drawn

  ASSERT_TRUE(ClickAt(wnd, driver_->Find(L"btn_msg_record")));
  ASSERT_TRUE(ui::TestDriver::RunUntil([] { return OpenHistory() && Viewable(OpenHistory()); }));
  ui::RecordForm* form = OpenHistory();
  EXPECT_FALSE(wnd->IsWindowEnabled());
  // Another click on the button does not open a second one.
  ASSERT_TRUE(ClickAt(wnd, driver_->Find(L"btn_msg_record")));
  ui::TestDriver::RunUntil([] { return false; }, milliseconds(300));
  EXPECT_EQ(main_wnd_test::CountWindows(L"CChatRecordWndUI"), 1);

  ASSERT_TRUE(ClickAt(form, ui::TestDriver(form).Find(L"closebtn")));
  ASSERT_TRUE(ui::TestDriver::RunUntil([] { return main_wnd_test::CountWindows(L"CChatRecordWndUI") == 0; }));
  EXPECT_TRUE(wnd->IsWindowEnabled());
}

}  // namespace
