// The chat-history window on a real display: the X server's click opens
// the history of the open chat over the main window, which takes no clicks
// until the history's close box is clicked; the mouse wheel at the top of
// its records pages older ones in.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "chat_content/con_list.h"
#include "chat_content/record_form.h"
#include "framework/ui/list_box.h"
#include "main_window/history_test_util.h"
#include "main_window/main_wnd_xvfb_test_util.h"

namespace {

using main_wnd_test::ClickAt;
using main_wnd_test::Delivered;
using main_wnd_test::OnTheScreen;
using main_wnd_test::Viewable;
using main_wnd_test::Xdotool;

ui::RecordForm* OpenHistory() {
  for (ui::Window* w : ui::GetAllWindows()) {
    if (auto* form = dynamic_cast<ui::RecordForm*>(w)) {
      if (!form->IsClosing()) return form;
    }
  }
  return nullptr;
}

class MainWndHistoryGtkTest : public main_wnd_test::MainWndGtkFixture {
 protected:
  // The chat of 20001 opened, then its history by a click on the button.
  ui::RecordForm* OpenFromTheButton() {
    auto* all = static_cast<ui::ListBox*>(driver_->Find(L"user_list_item"));
    wnd_->SetSelectedRow(all->FindSubControl(L"20001"));
    if (!wnd_->SwitchSession() || !OnTheScreen(wnd_)) return nullptr;
    if (!ClickAt(wnd_, driver_->Find(L"btn_msg_record"))) return nullptr;
    if (!ui::TestDriver::RunUntil([] { return OpenHistory() != nullptr; })) return nullptr;
    return OnTheScreen(OpenHistory()) ? OpenHistory() : nullptr;
  }
};

TEST_F(MainWndHistoryGtkTest, TheHistoryButtonOpensItFakeModalOverTheMainWindow) {
  StoreContacts(2);
  ui::MainWnd* wnd = SignIn();
  ASSERT_NE(wnd, nullptr);
  ASSERT_TRUE(ui::TestDriver::RunUntil([wnd] { return wnd->GetHost()->GetNativeId() != 0; }));
  auto* all = static_cast<ui::ListBox*>(driver_->Find(L"user_list_item"));
  ASSERT_NE(all, nullptr);
  wnd->SetSelectedRow(all->FindSubControl(L"20001"));
  ASSERT_TRUE(wnd->SwitchSession());
  ASSERT_TRUE(OnTheScreen(wnd));

  ASSERT_TRUE(ClickAt(wnd, driver_->Find(L"btn_msg_record")));
  ASSERT_TRUE(ui::TestDriver::RunUntil([] { return OpenHistory() && Viewable(OpenHistory()); }));
  ui::RecordForm* form = OpenHistory();
  EXPECT_FALSE(wnd->IsWindowEnabled());
  // Another click on the button does not open a second one. The history
  // stands over the button: it moves aside, so that the click reaches the
  // main window. The pointer is still over the button (a move there with
  // --sync would wait for a motion that never comes).
  const ui::UiRect over = form->GetWindowPos();
  form->SetPos(ui::UiRect(0, 0, over.GetWidth(), over.GetHeight()));
  ASSERT_TRUE(main_wnd_test::Drawn(form));
  const ui::CPoint button = wnd->ClientToScreen(driver_->CenterOf(driver_->Find(L"btn_msg_record")));
  ASSERT_FALSE(form->GetWindowPos().IsPointIn(button));
  ASSERT_EQ(Xdotool("click 1"), 0);
  Delivered();
  EXPECT_EQ(main_wnd_test::CountWindows(L"CChatRecordWndUI"), 1);

  ASSERT_TRUE(ClickAt(form, ui::TestDriver(form).Find(L"closebtn")));
  ASSERT_TRUE(ui::TestDriver::RunUntil([] { return main_wnd_test::CountWindows(L"CChatRecordWndUI") == 0; }));
  EXPECT_TRUE(wnd->IsWindowEnabled());
}

// Turned towards the older records over the list, the real wheel first
// scrolls to the top of the newest page, then reads one older page in at
// each turn there, until the oldest record shows.
TEST_F(MainWndHistoryGtkTest, TheWheelAtTheTopOfTheRecordsPagesOlderOnesIn) {
  StoreContacts(2);
  wnd_ = SignIn();
  ASSERT_NE(wnd_, nullptr);
  ASSERT_TRUE(ui::TestDriver::RunUntil([this] { return wnd_->GetHost()->GetNativeId() != 0; }));
  history_test::StoreChat(25, {12, 24});
  ui::RecordForm* form = OpenFromTheButton();
  ASSERT_NE(form, nullptr);
  ui::ConList* list = form->GetRecordList();
  ASSERT_EQ(history_test::Names(list), history_test::Shown(16, 25, {12, 24}));

  const ui::CPoint over = form->ClientToScreen(ui::TestDriver(form).CenterOf(list));
  ASSERT_EQ(Xdotool("mousemove --sync " + std::to_string(over.x) + " " + std::to_string(over.y)), 0);
  const std::vector<std::wstring> all = history_test::Shown(1, 25, {12, 24});
  std::vector<std::size_t> counts = {list->GetCount()};
  for (int turn = 0; turn < 200 && history_test::Names(list) != all; ++turn) {
    const int pos = list->GetScrollPos().cy;
    const std::size_t count = list->GetCount();
    ASSERT_EQ(Xdotool("click 4"), 0);
    // Each turn scrolls or, at the top, brings a page in.
    ASSERT_TRUE(ui::TestDriver::RunUntil(
        [&] { return list->GetScrollPos().cy != pos || list->GetCount() != count; }));
    if (list->GetCount() != count) counts.push_back(list->GetCount());
  }
  EXPECT_EQ(history_test::Names(list), all);
  // h6..h15 without h12, then h1..h5.
  EXPECT_EQ(counts, (std::vector<std::size_t>{9, 18, 23}));
  form->PaintNow();
  ASSERT_TRUE(ui::TestDriver(form).SavePng(std::filesystem::temp_directory_path() / "orv_history_paged_back.png"));
  const std::string id = std::to_string(form->GetHost()->GetNativeId());
  const std::string shot = (std::filesystem::temp_directory_path() / "orv_history_paged_back_gtk.png").string();
  EXPECT_EQ(std::system(("import -window " + id + " " + shot + " >/dev/null 2>&1").c_str()), 0);
  ASSERT_TRUE(ClickAt(form, ui::TestDriver(form).Find(L"closebtn")));
  ASSERT_TRUE(ui::TestDriver::RunUntil([] { return main_wnd_test::CountWindows(L"CChatRecordWndUI") == 0; }));
}

}  // namespace
