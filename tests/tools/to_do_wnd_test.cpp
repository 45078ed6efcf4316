// The to-do editor: hints that never eat typed text, saves that refuse the
// hint, a failed read that stores nothing, and the list rebuilt for the
// chat open at the time of the save.

#include <gtest/gtest.h>

#include "core/msg_box.h"
#include "framework/ui/rich_edit.h"
#include "tools/to_do_wnd.h"
#include "tools/tool_window.h"
#include "tools/tools_test_util.h"

namespace {

using tools_test::CountWindows;

class ToDoWndTest : public tools_test::ToolWindowTest {
 protected:
  std::wstring Text(const std::wstring& fid, int id) {
    std::wstring text;
    db_->GetToDoText(fid, id, text);
    return text;
  }
};

TEST_F(ToDoWndTest, NewItemKeepsTypedTextAcrossFocusAndRefusesTheHint) {
  host_->open_chat = L"c1";
  ui::ToDoWnd* wnd = ui::ToDoWnd::OpenNew(host_->GetHWND(), L"c1");
  ASSERT_NE(wnd, nullptr);
  EXPECT_EQ(wnd->GetWindowText(), L"新增待办事项");
  EXPECT_EQ(wnd->GetStyle(), ui::kToolWindowStyle);
  EXPECT_FALSE(wnd->IsModalFake());
  ui::TestDriver driver(wnd);
  ui::TestDriver::Pump();
  EXPECT_EQ(driver.Text(L"edit_new_todo"), L"请输入待办事项");

  driver.Click(L"save");
  ui::TestDriver::Pump();
  EXPECT_EQ(CountWindows(L"ToDoWnd"), 1) << "the hint is no item";
  EXPECT_EQ(Text(L"c1", 1), L"");

  TypeInto(driver, L"edit_new_todo", L"回电话");
  driver.Click(L"cancel");
  ui::TestDriver::Pump();
  ASSERT_EQ(CountWindows(L"ToDoWnd"), 0) << "cancel closes";

  wnd = ui::ToDoWnd::OpenNew(host_->GetHWND(), L"c1");
  ui::TestDriver again(wnd);
  ui::TestDriver::Pump();
  TypeInto(again, L"edit_new_todo", L"回电话");
  wnd->KillFocus();
  again.Click(L"edit_new_todo");
  EXPECT_EQ(again.Text(L"edit_new_todo"), L"回电话") << "a second focus keeps what was typed";
  again.Click(L"save");
  ui::TestDriver::Pump();
  EXPECT_EQ(Text(L"c1", 1), L"回电话");
  EXPECT_EQ(CountWindows(L"ToDoWnd"), 0);
  EXPECT_EQ(host_->refreshed_for, std::vector<std::wstring>{L"c1"});
}

TEST_F(ToDoWndTest, EditKeepsTheItemsTextOnEveryFocusAndAnEmptyEditChangesNothing) {
  ASSERT_TRUE(db_->InsertToDo({1, L"c1", L"发票"}));
  ui::ToDoWnd* wnd = ui::ToDoWnd::OpenEdit(host_->GetHWND(), L"c1", 1, L"发票");
  ASSERT_NE(wnd, nullptr);
  EXPECT_EQ(wnd->GetWindowText(), L"修改待办事项");
  ui::TestDriver driver(wnd);
  ui::TestDriver::Pump();
  for (int focus = 0; focus < 2; ++focus) {
    driver.Click(L"edit_new_todo");
    wnd->KillFocus();
  }
  EXPECT_EQ(driver.Text(L"edit_new_todo"), L"发票");
  driver.Click(L"edit_new_todo");

  auto* edit = dynamic_cast<ui::RichEdit*>(driver.Find(L"edit_new_todo"));
  edit->SetText(L"");
  driver.Click(L"save");  // the emptied box lost the focus first: it shows the hint
  ui::TestDriver::Pump();
  EXPECT_EQ(driver.Text(L"edit_new_todo"), L"请输入待办事项");
  EXPECT_EQ(Text(L"c1", 1), L"发票") << "neither empty text nor the hint is stored";
  EXPECT_EQ(CountWindows(L"ToDoWnd"), 1);

  edit->SetText(L"发票已开");
  driver.Click(L"save");
  ui::TestDriver::Pump();
  EXPECT_EQ(Text(L"c1", 1), L"发票已开");
  EXPECT_EQ(CountWindows(L"ToDoWnd"), 0);
}

// The editor was opened for one customer; the agent has moved on to
// another chat when it saves. The list shows the chat open now.
TEST_F(ToDoWndTest, SaveAfterAChatSwitchRefreshesTheOpenChat) {
  host_->open_chat = L"c1";
  ui::ToDoWnd* wnd = ui::ToDoWnd::OpenNew(host_->GetHWND(), L"c1");
  ui::TestDriver driver(wnd);
  ui::TestDriver::Pump();
  TypeInto(driver, L"edit_new_todo", L"退款");
  host_->open_chat = L"c2";
  driver.Click(L"save");
  ui::TestDriver::Pump();
  EXPECT_EQ(Text(L"c1", 1), L"退款") << "stored for the customer it was made for";
  EXPECT_EQ(host_->refreshed_for, std::vector<std::wstring>{L"c2"});
}

TEST_F(ToDoWndTest, AFailedReadStoresNothingAndSaysSo) {
  ASSERT_TRUE(db_->InsertToDo({1, L"c1", L"first"}));
  ui::ToDoWnd* wnd = ui::ToDoWnd::OpenNew(host_->GetHWND(), L"c1");
  ui::TestDriver driver(wnd);
  ui::TestDriver::Pump();
  TypeInto(driver, L"edit_new_todo", L"second");
  db_->Close();
  driver.Click(L"save");
  ui::TestDriver::Pump();
  EXPECT_EQ(CountWindows(L"MsgBox"), 1);
  // It stays until the agent has read it.
  tools_test::FindWindow(L"MsgBox")->SendMessage(WM_TIMER, nim_comp::MsgBox::kAutoCloseTimerId);
  ui::TestDriver::Pump();
  EXPECT_EQ(CountWindows(L"MsgBox"), 1);
  EXPECT_EQ(CountWindows(L"ToDoWnd"), 1);
  EXPECT_TRUE(host_->refreshed_for.empty());
  ASSERT_TRUE(db_->Open());
  EXPECT_EQ(Text(L"c1", 1), L"first");
}

}  // namespace
