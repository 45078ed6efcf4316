// The agent's tools on a real display. The automatic-reply window: mapped
// over the main window, centred on it, and fake-modal: the X server's clicks
// on the main window do nothing until the tool's close box is clicked. The
// presence popup under it closes once it has gone, and gives the main window
// back. The to-do list's menu opens at a right click on an item.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/user_date_db.h"
#include "framework/base/string_util.h"
#include "framework/ui/list_box.h"
#include "main_window/main_wnd_xvfb_test_util.h"
#include "tools/automatic_reply.h"
#include "tools/to_do_list_item_ui.h"
#include "tools/tools_road.h"

namespace {


using main_wnd_test::ClickAt;
using main_wnd_test::Viewable;

class MainWndToolsGtkTest : public main_wnd_test::MainWndGtkFixture {};

TEST_F(MainWndToolsGtkTest, TheAutomaticReplyWindowIsFakeModalOverTheMainWindow) {
  ui::MainWnd* wnd = SignIn();
  ASSERT_NE(wnd, nullptr);
  ASSERT_TRUE(main_wnd_test::OnTheScreen(wnd));
  ui::Control* input = driver_->Find(L"input_edit");
  wnd->KillFocus();

  ui::AutomaticReply* reply = ui::AutomaticReply::Open(wnd->GetHWND(), wnd->GetHWND());
  ASSERT_NE(reply, nullptr);
  ASSERT_TRUE(main_wnd_test::OnTheScreen(reply));
  EXPECT_TRUE(Viewable(wnd)) << "the main window stays shown under it";
  const ui::UiRect main = wnd->GetWindowPos();
  const ui::UiRect tool = reply->GetWindowPos();
  EXPECT_NEAR(tool.left + tool.GetWidth() / 2, main.left + main.GetWidth() / 2, 2);
  EXPECT_NEAR(tool.top + tool.GetHeight() / 2, main.top + main.GetHeight() / 2, 2);
  EXPECT_FALSE(wnd->IsWindowEnabled());
  if (std::getenv("ORV_UPDATE_SCREENSHOTS")) {
    const std::string shot = std::string(ORV_SOURCE_DIR) + "/docs/screenshots/automatic-reply-over-main-gtk.png";
    std::system(("import -window root -crop 1220x830+" + std::to_string(main.left) + "+" + std::to_string(main.top) +
                 " " + shot + " >/dev/null 2>&1")
                    .c_str());
  }

  // A click on the main window's input box, outside the tool, is refused.
  ASSERT_TRUE(ClickAt(wnd, input));
  main_wnd_test::Delivered();
  EXPECT_FALSE(driver_->Focused(L"input_edit"));

  // The tool's close box gives the main window back.
  ASSERT_TRUE(ClickAt(reply, ui::TestDriver(reply).Find(L"closebtn")));
  ASSERT_TRUE(ui::TestDriver::RunUntil([] { return main_wnd_test::CountWindows(L"AutomaticReply") == 0; }));
  EXPECT_TRUE(wnd->IsWindowEnabled());
  ASSERT_TRUE(ClickAt(wnd, input));
  EXPECT_TRUE(ui::TestDriver::RunUntil([this] { return driver_->Focused(L"input_edit"); }));
}

}  // namespace

namespace {

using main_wnd_test::Shoot;
using main_wnd_test::OnTheScreen;
using main_wnd_test::Xdotool;

// The presence popup opens 自动回复 over itself when the agent picks busy or
// away; once that window is closed the popup closes as any other (its close
// box, Esc) and gives the main window back.
class MainWndPresenceGtkTest : public main_wnd_test::MainWndGtkFixture {
 protected:
  void TearDown() override {
    if (wnd_) {
      ui::TestDriver::RunUntil([this] { return wnd_->PendingChatWork() == 0 && !ToolsRoadsBusy(); },
                               main_wnd_test::kHangGuard);
    }
    main_wnd_test::MainWndGtkFixture::TearDown();
  }
  // A real key, to the window under the pointer (no window manager gives
  // the focus here).
  static bool PressOver(ui::Window* wnd, ui::Control* control, const std::string& key) {
    const ui::CPoint pt = wnd->ClientToScreen(ui::TestDriver(wnd).CenterOf(control));
    return Xdotool("mousemove --sync " + std::to_string(pt.x) + " " + std::to_string(pt.y) + " key " + key) == 0;
  }
};

TEST_F(MainWndPresenceGtkTest, AfterAutomaticReplyClosesThePopupClosesAndTheMainWindowTakesClicks) {
  const struct {
    const wchar_t* state;
    const wchar_t* text;
    bool by_esc;  // else the popup's close box
    const wchar_t* row;
    const char* shot_open;
    const char* shot_closed;
  } cases[] = {
      {L"btn_busy", L"忙碌", false, L"20001", "online-state-busy-gtk.png", "online-state-busy-after-reply-gtk.png"},
      {L"btn_away", L"离开", true, L"20002", nullptr, nullptr},
  };
  StoreContacts(2);
  ui::MainWnd* wnd = SignIn();
  ASSERT_NE(wnd, nullptr);
  ASSERT_TRUE(OnTheScreen(wnd));
  ASSERT_TRUE(ui::TestDriver::RunUntil([this] { return !driver_->Visible(L"web_loding"); }));
  // The stored customers are listed under 全部会话.
  ASSERT_TRUE(ClickAt(wnd, driver_->Find(L"user_list")));
  ASSERT_TRUE(ui::TestDriver::RunUntil([this] { return driver_->Visible(L"20001"); }));
  for (const auto& c : cases) {
    SCOPED_TRACE(nbase::UTF16ToUTF8(c.text));
    ASSERT_TRUE(ClickAt(wnd, driver_->Find(L"btn_on_line")));
    ASSERT_TRUE(ui::TestDriver::RunUntil([] { return main_wnd_test::CountWindows(L"online_state_wnd") == 1; }));
    auto* popup = main_wnd_test::FindWindowOfClass(L"online_state_wnd");
    ASSERT_TRUE(OnTheScreen(popup));
    EXPECT_FALSE(wnd->IsWindowEnabled());
    ui::TestDriver picker(popup);

    ASSERT_TRUE(ClickAt(popup, picker.Find(c.state)));
    ASSERT_TRUE(ui::TestDriver::RunUntil([] { return main_wnd_test::CountWindows(L"AutomaticReply") == 1; }));
    auto* reply = main_wnd_test::FindWindowOfClass(L"AutomaticReply");
    ASSERT_TRUE(OnTheScreen(reply));
    EXPECT_TRUE(picker.Visible(L"mask_layer")) << "masked while 自动回复 is open";
    EXPECT_EQ(driver_->Text(L"btn_on_line"), c.text);
    if (c.shot_open) Shoot(wnd, c.shot_open);

    ASSERT_TRUE(ClickAt(reply, ui::TestDriver(reply).Find(L"closebtn")));
    ASSERT_TRUE(ui::TestDriver::RunUntil([] { return main_wnd_test::CountWindows(L"AutomaticReply") == 0; }));
    main_wnd_test::Delivered();
    EXPECT_TRUE(popup->IsWindowEnabled());
    ASSERT_TRUE(main_wnd_test::Drawn(popup));
    EXPECT_FALSE(picker.Visible(L"mask_layer")) << "the mask goes with 自动回复";
    if (c.shot_closed) Shoot(popup, c.shot_closed);

    if (c.by_esc) {
      ASSERT_TRUE(PressOver(popup, picker.Find(L"online_list_tabbox"), "Escape"));
    } else {
      ASSERT_TRUE(ClickAt(popup, picker.Find(L"closebtn")));
    }
    ASSERT_TRUE(ui::TestDriver::RunUntil([] { return main_wnd_test::CountWindows(L"online_state_wnd") == 0; }))
        << "the popup closes";
    EXPECT_TRUE(wnd->IsWindowEnabled());
    EXPECT_EQ(driver_->Text(L"btn_on_line"), c.text);

    // A click on a session row opens its chat.
    ASSERT_TRUE(driver_->Visible(c.row));
    ASSERT_TRUE(ClickAt(wnd, driver_->Find(c.row)));
    EXPECT_TRUE(ui::TestDriver::RunUntil([wnd, &c] { return wnd->GetOpenSessionId() == c.row; }))
        << "the chat opens";
  }
}

}  // namespace

namespace {

using main_wnd_test::ClickAt;
using main_wnd_test::Shoot;
using main_wnd_test::OnTheScreen;
using main_wnd_test::Xdotool;

// The to-do list under 待办事项 used with the X server's own right button:
// a press on an item's text opens its menu, and 完成 and 修改 chosen in it
// act on that item.
class MainWndToDoGtkTest : public main_wnd_test::MainWndGtkFixture {
 protected:
  static ui::UserDateDB& Db() { return ui::UserDateDB::Instance(); }
  std::vector<ui::ToDoListItemUI*> ItemRows() {
    std::vector<ui::ToDoListItemUI*> rows;
    auto* list = dynamic_cast<ui::ListBox*>(driver_->Find(L"to_do_list"));
    for (std::size_t i = 0; list && i < list->GetCount(); ++i) {
      if (auto* row = dynamic_cast<ui::ToDoListItemUI*>(list->GetItemAt(i))) rows.push_back(row);
    }
    return rows;
  }
  std::wstring Text(int id) {
    std::wstring text;
    Db().GetToDoText(L"20001", id, text);
    return text;
  }
  // A real right click on the item's text; the menu it opens, once shown.
  ui::Window* MenuOf(ui::ToDoListItemUI* row) {
    if (!ClickAt(wnd_, row->FindSubControl(L"to_do_item"), 3)) return nullptr;
    if (!ui::TestDriver::RunUntil([] { return main_wnd_test::CountWindows(L"MenuWnd") == 1; })) return nullptr;
    ui::Window* menu = main_wnd_test::FindWindowOfClass(L"MenuWnd");
    return OnTheScreen(menu) ? menu : nullptr;
  }
};

TEST_F(MainWndToDoGtkTest, ARightClickOnAnItemOpensItsMenuWhoseCompleteAndModifyWork) {
  StoreContacts(1);
  ui::MainWnd* wnd = SignIn();
  ASSERT_NE(wnd, nullptr);
  ASSERT_TRUE(OnTheScreen(wnd));
  std::vector<ui::ToDoItem> earlier;
  Db().SelectToDos(L"20001", earlier);
  for (const auto& item : earlier) Db().DeleteToDo(L"20001", item.id);
  ASSERT_TRUE(Db().InsertToDo({1, L"20001", L"call back"}));
  ASSERT_TRUE(Db().InsertToDo({2, L"20001", L"check the address"}));
  ASSERT_TRUE(ui::TestDriver::RunUntil([this] { return !driver_->Visible(L"web_loding"); }));
  ASSERT_TRUE(ClickAt(wnd, driver_->Find(L"user_list")));
  ASSERT_TRUE(ui::TestDriver::RunUntil([this] { return driver_->Visible(L"20001"); }));
  ASSERT_TRUE(ClickAt(wnd, driver_->Find(L"20001")));
  ASSERT_TRUE(ui::TestDriver::RunUntil([wnd] { return wnd->GetOpenSessionId() == L"20001"; }));
  ASSERT_TRUE(ui::TestDriver::RunUntil([this] { return ItemRows().size() == 2; }));
  EXPECT_EQ(driver_->Text(L"to_do_tip"), L"2");

  ui::Window* menu = MenuOf(ItemRows()[1]);
  ASSERT_NE(menu, nullptr) << "the right click opens the menu";
  EXPECT_EQ(wnd->GetCurrentToDoId(), 2);
  const ui::UiRect at = menu->GetWindowPos();
  const ui::CPoint text = wnd->ClientToScreen(driver_->CenterOf(ItemRows()[1]->FindSubControl(L"to_do_item")));
  EXPECT_NEAR(at.left, text.x, 2) << "at the pointer";
  Shoot(wnd, "to-do-menu-gtk.png");
  ASSERT_TRUE(ClickAt(menu, ui::TestDriver(menu).Find(L"complete")));
  ASSERT_TRUE(ui::TestDriver::RunUntil([this] { return ItemRows().size() == 1; })) << "完成 removes the item";
  EXPECT_EQ(Text(2), L"");
  EXPECT_EQ(Text(1), L"call back");
  EXPECT_EQ(driver_->Text(L"to_do_tip"), L"1");

  menu = MenuOf(ItemRows()[0]);
  ASSERT_NE(menu, nullptr);
  ASSERT_TRUE(ClickAt(menu, ui::TestDriver(menu).Find(L"modify")));
  ASSERT_TRUE(ui::TestDriver::RunUntil([] { return main_wnd_test::CountWindows(L"ToDoWnd") == 1; }));
  ui::Window* editor = main_wnd_test::FindWindowOfClass(L"ToDoWnd");
  ASSERT_TRUE(OnTheScreen(editor));
  ui::TestDriver edit(editor);
  EXPECT_EQ(edit.Text(L"edit_new_todo"), L"call back");
  ui::Control* box = edit.Find(L"edit_new_todo");
  ASSERT_TRUE(ClickAt(editor, box));
  ASSERT_TRUE(ui::TestDriver::RunUntil([box] { return box->IsFocused(); }));
  const ui::CPoint over = editor->ClientToScreen(edit.CenterOf(box));
  ASSERT_EQ(Xdotool("mousemove --sync " + std::to_string(over.x) + " " + std::to_string(over.y) +
                    " type --delay 30 ' today'"),
            0);
  ASSERT_TRUE(ui::TestDriver::RunUntil([&edit] { return edit.Text(L"edit_new_todo") == L"call back today"; }));
  ASSERT_TRUE(ClickAt(editor, edit.Find(L"save")));
  ASSERT_TRUE(ui::TestDriver::RunUntil([] { return main_wnd_test::CountWindows(L"ToDoWnd") == 0; }));
  EXPECT_EQ(Text(1), L"call back today");
  ASSERT_EQ(ItemRows().size(), 1u);
  EXPECT_EQ(ItemRows()[0]->FindSubControl(L"to_do_item")->GetText(), L"call back today");
  EXPECT_EQ(driver_->Text(L"to_do_tip"), L"1");
}

}  // namespace
