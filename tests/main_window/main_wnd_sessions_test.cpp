// The session-list members of the main window, in its own skin.

#include <gtest/gtest.h>

#include "framework/ui/list_box.h"
#include "main_window/main_wnd_test_util.h"

namespace {

using main_wnd_test::MainWndTest;

TEST_F(MainWndTest, SessionListsFillTheSkinsListsFollowAMessageAndLeaveTheAgentOut) {
  StoreContacts(3);
  ui::MainWnd* wnd = SignIn();
  ASSERT_NE(wnd, nullptr);
  // The window's start filled the lists from the store.
  auto* all = static_cast<ui::ListBox*>(driver_->Find(L"user_list_item"));
  ASSERT_NE(all, nullptr);
  ASSERT_EQ(all->GetCount(), 3u);
  for (ui::Control* row : all->GetItems()) {
    EXPECT_EQ(row->GetDataID(), L"contactList");
    EXPECT_NE(wnd->FindSession(row->GetName()), nullptr);
  }
  EXPECT_EQ(all->FindSubControl(L"10001"), nullptr);
  EXPECT_EQ(wnd->GetSearchEntries().size(), 3u);
  ASSERT_NE(wnd->FindLoginRecord(L"10001"), nullptr);

  // Chatting sessions move with their messages.
  const std::wstring last = all->GetItemAt(2)->GetName();
  for (ui::Control* row : all->GetItems()) wnd->FindSession(row->GetName())->IsChat = true;
  wnd->UpdateSessionItems(wnd->FindSession(last));
  wnd->SortSessions();
  EXPECT_EQ(all->GetItemAt(0)->GetName(), last);
  EXPECT_EQ(wnd->GetSessions().front().Id, last);
}

}  // namespace
