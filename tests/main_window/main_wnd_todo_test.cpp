// The to-do list beside the open chat, driven through the main window:
// rows sized by their text, the count badge, items made from messages, and
// an editor that is saved after the agent moved to another chat.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/app_context.h"
#include "core/user_date_db.h"
#include "framework/base/string_util.h"
#include "framework/ui/button.h"
#include "framework/ui/list_box.h"
#include "framework/ui/rich_edit.h"
#include "main_window/main_window_test_util.h"
#include "main_window/main_wnd_test_util.h"
#include "tools/to_do_list_item_ui.h"
#include "tools/to_do_wnd.h"

namespace {

using main_wnd_test::CountWindows;
using main_wnd_test::FindWindowOfClass;

constexpr const wchar_t* kItemButton = L"to_do_button";

class MainWndToDoTest : public main_wnd_test::MainWndChatTest {
 protected:
  // Signs in with three customers and opens the chat of the first.
  ui::MainWnd* SignInWithChat() {
    StoreContacts(3);
    ui::MainWnd* wnd = SignIn();
    ClearItems();
    if (wnd) OpenChatOf(L"20001");
    return wnd;
  }
  // The agent's database outlives a test: earlier tests' items go.
  static void ClearItems() {
    for (const wchar_t* fid : {L"20001", L"20002", L"20003"}) {
      std::vector<ui::ToDoItem> items;
      Db().SelectToDos(fid, items);
      for (const auto& item : items) Db().DeleteToDo(fid, item.id);
    }
    Db().DeleterecordByMsgId("todo-message");
  }
  // Opens the chat as a double click on the customer does.
  void OpenChatOf(const std::wstring& id) {
    ASSERT_EQ(wnd_->OpenChat(wnd_->FindSession(id)), 1);
    ui::TestDriver::Pump();
    ASSERT_EQ(wnd_->GetOpenSessionId(), id);
  }
  ui::ListBox* List() { return static_cast<ui::ListBox*>(driver_->Find(L"to_do_list")); }
  // The rows of the items, the closing row left out.
  std::vector<ui::ToDoListItemUI*> ItemRows() {
    std::vector<ui::ToDoListItemUI*> rows;
    for (std::size_t i = 0; i < List()->GetCount(); ++i) {
      if (auto* row = dynamic_cast<ui::ToDoListItemUI*>(List()->GetItemAt(i))) rows.push_back(row);
    }
    return rows;
  }
  static ui::UserDateDB& Db() { return ui::UserDateDB::Instance(); }
  std::wstring Text(const std::wstring& fid, int id) {
    std::wstring text;
    Db().GetToDoText(fid, id, text);
    return text;
  }
};

TEST_F(MainWndToDoTest, RowsAreSizedByTheirTextAndScaledWithTheDisplay) {
  ASSERT_NE(SignInWithChat(), nullptr);
  ASSERT_TRUE(Db().InsertToDo({1, L"20001", std::wstring(37, L'待')}));
  ASSERT_TRUE(Db().InsertToDo({2, L"20001", std::wstring(38, L'办')}));
  ASSERT_TRUE(Db().InsertToDo({3, L"20001", std::wstring(95, L'x')}));
  const struct {
    int scale;
    int heights[3];
  } cases[] = {{100, {40, 60, 120}}, {150, {60, 90, 180}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scale);
    main_window_test::ScopedScale scale(c.scale);
    wnd_->RefreshToDoList();
    const auto rows = ItemRows();
    ASSERT_EQ(rows.size(), 3u);
    for (int i = 0; i < 3; ++i) {
      ui::Control* box = rows[i]->FindSubControl(L"to_do_ment");
      EXPECT_EQ(box->GetFixedHeight(), c.heights[i]);
      EXPECT_EQ(box->GetDataID(), std::to_wstring(i + 1));
    }
  }
  EXPECT_EQ(ui::ToDoListItemUI::HeightForLength(56), 60);
  EXPECT_EQ(ui::ToDoListItemUI::HeightForLength(57), 80);
  EXPECT_EQ(ui::ToDoListItemUI::HeightForLength(94), 100);
  // A non-BMP character counts two units.
  EXPECT_EQ(nbase::Utf16Length(std::wstring(19, L'\U0001F600')), 38u);
}

TEST_F(MainWndToDoTest, BadgeCountsItemsAndTakesItsManyItemsBackgroundFrom11On) {
  ASSERT_NE(SignInWithChat(), nullptr);
  wnd_->RefreshToDoList();
  EXPECT_FALSE(driver_->Visible(L"to_do_tip")) << "no item: no badge";
  EXPECT_EQ(List()->GetCount(), 1u) << "only the closing row";
  ui::Control* tip = driver_->Find(L"to_do_tip");
  const std::wstring skin_background = tip->GetBkImage();
  for (int id = 1; id <= 10; ++id) ASSERT_TRUE(Db().InsertToDo({id, L"20001", L"item " + std::to_wstring(id)}));
  wnd_->RefreshToDoList();
  EXPECT_TRUE(driver_->Visible(L"to_do_tip"));
  EXPECT_EQ(tip->GetText(), L"10");
  EXPECT_EQ(tip->GetBkImage(), skin_background);
  ASSERT_TRUE(Db().InsertToDo({11, L"20001", L"item 11"}));
  wnd_->RefreshToDoList();
  EXPECT_EQ(tip->GetText(), L"11");
  EXPECT_EQ(tip->GetBkImage(), L"SysBtn\\tip2.png");

  // Completing an item from its menu brings the count below 11 again.
  wnd_->SetCurrentToDoId(4);
  wnd_->ShowToDoMenu();
  ui::TestDriver::Pump();
  auto* menu = FindWindowOfClass(L"MenuWnd");
  ASSERT_NE(menu, nullptr);
  ui::TestDriver(menu).Click(L"complete");
  ui::TestDriver::Pump();
  EXPECT_EQ(tip->GetText(), L"10");
  EXPECT_EQ(tip->GetBkImage(), skin_background) << "below 11 the skin's background comes back";
  EXPECT_EQ(Text(L"20001", 4), L"");
  EXPECT_EQ(ItemRows().size(), 10u);
}

TEST_F(MainWndToDoTest, AMessageBecomesItem4After1And3) {
  ASSERT_NE(SignInWithChat(), nullptr);
  ASSERT_TRUE(Db().InsertToDo({1, L"20001", L"one"}));
  ASSERT_TRUE(Db().InsertToDo({3, L"20001", L"three"}));
  ASSERT_TRUE(Db().InsertToDo({7, L"20002", L"another customer's"}));
  ui::RecordRow record;
  record.fromId = "20001";
  record.destId = "10001";
  record.MsgId = "todo-message";
  record.content = "请明天上午发货";
  record.msgType = 0;
  ASSERT_TRUE(Db().InsertRecord(record));
  EXPECT_FALSE(wnd_->AddMessageToToDo(L"todo-message"));
  EXPECT_EQ(Text(L"20001", 4), L"请明天上午发货");
  EXPECT_EQ(ItemRows().size(), 3u);
  EXPECT_EQ(driver_->Find(L"to_do_tip")->GetText(), L"3");
  // An unknown message makes nothing.
  wnd_->AddMessageToToDo(L"no-such-message");
  EXPECT_EQ(Text(L"20001", 5), L"");
}

// The editor is opened in one chat and saved in another: the item goes to
// the customer it was made for, the list shows the chat open now.
TEST_F(MainWndToDoTest, AnEditorSavedAfterAChatSwitchLeavesTheOpenChatsList) {
  ASSERT_NE(SignInWithChat(), nullptr);
  ASSERT_TRUE(Db().InsertToDo({1, L"20002", L"second customer's item"}));
  // The list's closing row opens the editor.
  ui::Control* create = List()->FindSubControl(L"create_to_do_item");
  ASSERT_NE(create, nullptr);
  driver_->Click(create);
  ui::TestDriver::Pump();
  ASSERT_EQ(CountWindows(L"ToDoWnd"), 1);
  auto* editor = dynamic_cast<ui::ToDoWnd*>(FindWindowOfClass(L"ToDoWnd"));
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->GetWindowText(), L"新增待办事项");
  EXPECT_EQ(editor->GetOwner(), wnd_->GetHWND());
  ui::TestDriver edit(editor);
  edit.Click(L"edit_new_todo");
  edit.Type(L"补发赠品");

  OpenChatOf(L"20002");
  ASSERT_EQ(ItemRows().size(), 1u);
  edit.Click(L"save");
  ui::TestDriver::Pump();
  EXPECT_EQ(Text(L"20001", 1), L"补发赠品");
  const auto rows = ItemRows();
  ASSERT_EQ(rows.size(), 1u) << "the open chat's list, not the editor's customer's";
  EXPECT_EQ(rows[0]->FindSubControl(L"to_do_item")->GetText(), L"second customer's item");
}

TEST_F(MainWndToDoTest, WithoutAnOpenChatNoEditorOpens) {
  StoreContacts(1);
  ASSERT_NE(SignIn(), nullptr);
  ClearItems();
  EXPECT_TRUE(wnd_->OnNewToDo());
  ui::TestDriver::Pump();
  EXPECT_EQ(CountWindows(L"ToDoWnd"), 0);
  EXPECT_FALSE(wnd_->AddMessageToToDo(L"any"));
}

TEST_F(MainWndToDoTest, ModifyOpensTheEditorWithTheItemsText) {
  ASSERT_NE(SignInWithChat(), nullptr);
  ASSERT_TRUE(Db().InsertToDo({2, L"20001", L"核对地址"}));
  wnd_->RefreshToDoList();
  wnd_->SetCurrentToDoId(2);
  wnd_->ShowToDoMenu();
  ui::TestDriver::Pump();
  ui::TestDriver(FindWindowOfClass(L"MenuWnd")).Click(L"modify");
  ui::TestDriver::Pump();
  auto* editor = dynamic_cast<ui::ToDoWnd*>(FindWindowOfClass(L"ToDoWnd"));
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->GetWindowText(), L"修改待办事项");
  ui::TestDriver edit(editor);
  EXPECT_EQ(edit.Text(L"edit_new_todo"), L"核对地址");
  dynamic_cast<ui::RichEdit*>(edit.Find(L"edit_new_todo"))->SetText(L"核对收货地址");
  edit.Click(L"save");
  ui::TestDriver::Pump();
  EXPECT_EQ(Text(L"20001", 2), L"核对收货地址");
  EXPECT_EQ(ItemRows()[0]->FindSubControl(L"to_do_item")->GetText(), L"核对收货地址");
}

// The agent right-clicks an item wherever the pointer is on it (its text,
// its dot, the box's edge, the row's gap above it, a button of its own):
// the menu opens for that item, and 完成 and 修改 act on it. The press goes
// to the window at the item's place, as the display's would.
TEST_F(MainWndToDoTest, ARightPressAnywhereOnAnItemOpensItsMenuAndBothItemsWork) {
  ASSERT_NE(SignInWithChat(), nullptr);
  ASSERT_TRUE(Db().InsertToDo({3, L"20001", L"回电话"}));
  ASSERT_TRUE(Db().InsertToDo({5, L"20001", L"核对地址"}));
  wnd_->RefreshToDoList();
  ASSERT_TRUE(driver_->Click(L"customer_info"));
  ASSERT_EQ(ItemRows().size(), 2u);
  // A row takes the press as a whole, except on a control that takes it
  // itself, as a button does: a skin may give an item one.
  for (ui::ToDoListItemUI* row : ItemRows()) {
    auto* button = new ui::Button;
    button->SetName(kItemButton);
    button->SetFixedWidth(24, false);
    static_cast<ui::Box*>(row->FindSubControl(L"to_do_ment"))->Add(button);
  }
  const ui::CPoint text_pt = driver_->CenterOf(ItemRows()[1]->FindSubControl(L"to_do_item"));
  const struct {
    const char* name;
    std::function<ui::CPoint(ui::Control* row)> at;
    const wchar_t* taken_by;  // the part that takes the press; null: the item
  } places[] = {
      {"the text", [this](ui::Control* row) { return driver_->CenterOf(row->FindSubControl(L"to_do_item")); }, nullptr},
      {"the dot",
       [this](ui::Control* row) {
         return driver_->CenterOf(static_cast<ui::Box*>(row->FindSubControl(L"to_do_ment"))->GetItemAt(0));
       },
       nullptr},
      {"the box's edge",
       [](ui::Control* row) {
         const ui::UiRect box = row->FindSubControl(L"to_do_ment")->GetPos();
         return ui::CPoint(box.left + 2, box.top + box.GetHeight() / 2);
       },
       nullptr},
      {"the row's gap", [](ui::Control* row) { return ui::CPoint(row->GetPos().left + 20, row->GetPos().top + 1); },
       nullptr},
      {"its button", [this](ui::Control* row) { return driver_->CenterOf(row->FindSubControl(kItemButton)); },
       kItemButton},
  };
  for (const auto& place : places) {
    for (int index : {0, 1}) {
      SCOPED_TRACE(std::string(place.name) + " of item " + std::to_string(index));
      ui::ToDoListItemUI* row = ItemRows()[index];
      const ui::CPoint pt = place.at(row);
      ASSERT_EQ(wnd_->FindControl(pt), place.taken_by ? row->FindSubControl(place.taken_by) : row);
      wnd_->SetCurrentToDoId(0);
      driver_->RightClickAt(pt);
      ui::TestDriver::Pump();
      EXPECT_EQ(wnd_->GetCurrentToDoId(), index == 0 ? 3 : 5);
      ASSERT_EQ(CountWindows(L"MenuWnd"), 1);
      FindWindowOfClass(L"MenuWnd")->Close();
      ASSERT_TRUE(ui::TestDriver::RunUntil([] { return CountWindows(L"MenuWnd") == 0; }));
    }
  }

  // 完成 on the second item removes it, from the store, the list and the badge.
  driver_->RightClickAt(text_pt);
  ui::TestDriver::Pump();
  ASSERT_EQ(CountWindows(L"MenuWnd"), 1);
  ui::TestDriver(FindWindowOfClass(L"MenuWnd")).Click(L"complete");
  ui::TestDriver::Pump();
  EXPECT_EQ(Text(L"20001", 5), L"");
  EXPECT_EQ(Text(L"20001", 3), L"回电话");
  ASSERT_EQ(ItemRows().size(), 1u);
  EXPECT_EQ(driver_->Text(L"to_do_tip"), L"1");

  // 修改 on the one left opens the editor with its text; saving changes it.
  driver_->RightClickAt(driver_->CenterOf(ItemRows()[0]->FindSubControl(L"to_do_item")));
  ui::TestDriver::Pump();
  ASSERT_EQ(CountWindows(L"MenuWnd"), 1);
  ui::TestDriver(FindWindowOfClass(L"MenuWnd")).Click(L"modify");
  ui::TestDriver::Pump();
  auto* editor = dynamic_cast<ui::ToDoWnd*>(FindWindowOfClass(L"ToDoWnd"));
  ASSERT_NE(editor, nullptr);
  ui::TestDriver edit(editor);
  EXPECT_EQ(edit.Text(L"edit_new_todo"), L"回电话");
  edit.Click(L"edit_new_todo");
  edit.Type(L"，再发短信");
  edit.Click(L"save");
  ui::TestDriver::Pump();
  EXPECT_EQ(Text(L"20001", 3), L"回电话，再发短信");
  ASSERT_EQ(ItemRows().size(), 1u);
  EXPECT_EQ(ItemRows()[0]->FindSubControl(L"to_do_item")->GetText(), L"回电话，再发短信");
  EXPECT_EQ(driver_->Text(L"to_do_tip"), L"1");
}

}  // namespace
