// What every bubble shares: read label, head picture, status clicks, the
// menu and the name it is found by.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "chat_content/bubble_item.h"
#include "chat_content/bubble_notice.h"
#include "chat_content/bubble_text.h"
#include "chat_content/bubble_tip.h"
#include "chat_content/bubble_test_util.h"
#include "core/app_context.h"
#include "framework/base/string_util.h"
#include "framework/ui/menu.h"
#include "framework/ui/rich_edit.h"
#include "framework/ui/test_driver.h"

namespace {

using bubble_test::ChatListTest;
using bubble_test::Message;

// Fixture that installs a signed-in agent with user id 1001 and its own head picture, so that own
// messages can be told apart from a customer's.
class BubbleItemTest : public ChatListTest {
 protected:
  void SetUp() override {
    ChatListTest::SetUp();
    agent_.userId = L"1001";
    agent_.headPath = L"/agent/head.png";
    // The context points at this fixture's member, so TearDown must clear it before the fixture
    // goes away.
    AppContext::Instance().userInfo = &agent_;
  }
  void TearDown() override {
    // Menus are closed before the chat list is torn down, so no open menu outlives its bubble.
    CloseMenus();
    ChatListTest::TearDown();
    AppContext::Instance().userInfo = nullptr;
  }

  // Collects every open menu window that is not already closing; a menu in its closing state does
  // not count as open.
  static std::vector<nim_comp::CMenuWnd*> Menus() {
    std::vector<nim_comp::CMenuWnd*> menus;
    for (ui::Window* w : ui::GetAllWindows()) {
      if (auto* menu = dynamic_cast<nim_comp::CMenuWnd*>(w); menu && !menu->IsClosing()) menus.push_back(menu);
    }
    return menus;
  }
  static void CloseMenus() {
    for (nim_comp::CMenuWnd* menu : Menus()) menu->Destroy();
    // The pump lets the destroyed windows finish going away before the next check.
    ui::TestDriver::Pump();
  }
  // The names of the menu's items that are shown, separators included.
  static std::vector<std::wstring> ShownItems(nim_comp::CMenuWnd* menu) {
    std::vector<std::wstring> shown;
    // The names are in the menu's own order, separators (the v_ names) included, so the result can
    // be compared as a whole list.
    for (const wchar_t* name : {L"copy", L"v_copy", L"todo", L"v_todo", L"save_as", L"v_save_as", L"filel", L"v_filel",
                                L"transform", L"recall", L"v_recall", L"retweet", L"delete"}) {
      ui::Control* item = menu->FindControl(name);
      // A name the menu skin lacks fails the test here and is skipped in the result.
      EXPECT_NE(item, nullptr) << "menu skin lacks " << nbase::UTF16ToUTF8(name);
      if (item && item->IsVisible()) shown.push_back(name);
    }
    return shown;
  }

  UserInfo agent_;
};

TEST_F(BubbleItemTest, ReadLabelShowsOnlyOnOwnMessagesWithReceipt) {
  struct Case {
    const char* name;
    bool own;
    bool receipt;
    bool read;
    const wchar_t* label;  // as the skin has it when empty
    // Whether the label gets the systemcolorg text colour; in these cases that happens only
    // together with a read label.
    bool recoloured;
  };
  const Case cases[] = {
      {"own, read", true, true, true, L"已读", true},
      {"own, not read", true, true, false, L"未读", true},
      {"own without receipt", true, false, true, L"", false},
      {"customer's", false, true, true, L"", false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui::MessageInfo message = Message(0, c.own, L"read" + std::to_wstring(n++));
    message.receipt = c.receipt;
    message.isRead = c.read;
    ui::BubbleItem* bubble = Show(message);
    ASSERT_NE(bubble, nullptr);
    ASSERT_NE(bubble->status_reload(), nullptr);
    EXPECT_EQ(bubble->status_reload()->GetText(), c.label);
    // Only an own message with a receipt gets label text and the recolouring; every other case
    // leaves the label empty.
    EXPECT_EQ(bubble->status_reload()->GetStateTextColor(ui::kControlStateNormal) == L"systemcolorg", c.recoloured);
  }
}

TEST_F(BubbleItemTest, HeadPictureIsTheAgentsOnOwnMessagesElseTheSendersOrTheDefault) {
  struct Case {
    const char* name;
    bool own;
    const wchar_t* head;
    std::wstring shown;
  };
  // An own message always shows the agent's head picture, even when the message names another one.
  // A customer without a picture gets the default head image.
  const Case cases[] = {
      {"own message holding another picture", true, L"/someone/else.png", L"/agent/head.png"},
      {"customer with a picture", false, L"/customer/head.png", L"/customer/head.png"},
      {"customer without one", false, L"", ui::DefaultBubbleHeadImage()},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui::MessageInfo message = Message(0, c.own, L"head" + std::to_wstring(n++));
    message.headImage = c.head;
    ui::BubbleItem* bubble = Show(message);
    ASSERT_NE(bubble, nullptr);
    EXPECT_EQ(bubble->msg_header_button()->GetBkImage(), c.shown);
    EXPECT_EQ(bubble->sender_name()->GetText(), message.senderName);
  }
  EXPECT_NE(ui::DefaultBubbleHeadImage().find(L"SysFile/Image/default.jpg"), std::wstring::npos);
}

TEST_F(BubbleItemTest, StatusClicksSendTheirCodesAndStillReachTheList) {
  ui::BubbleItem* bubble = Show(Message(0, true, L"m1"));
  ASSERT_NE(bubble, nullptr);
  // Resend and read count start hidden; they are made visible so the later mouse click through the
  // window can reach the resend mark.
  bubble->status_resend()->SetVisible(true);
  bubble->status_read_count()->SetVisible(true);
  Layout();
  ui::TestDriver driver(window_);
  struct Case {
    const wchar_t* control;
    int code;  // -1: none
  };
  const Case cases[] = {
      {L"status_resend", ui::kBubbleResendClick},
      {L"status_reload", ui::kBubbleReadLabelClick},
      {L"msg_header_button", ui::kBubbleHeadClick},
      {L"status_read_count", ui::kBubbleReadCountClick},
      {L"sender_name", -1},
  };
  // Each control sends at most one code, and the sender name sends none. Every click still reaches
  // the list's own click record under the control's name.
  for (const Case& c : cases) {
    SCOPED_TRACE(nbase::UTF16ToUTF8(c.control));
    window_->notified.clear();
    window_->clicked.clear();
    ui::Control* control = bubble->FindSubControl(c.control);
    ASSERT_NE(control, nullptr);
    // A click as the bubble's children raise it.
    control->SendEvent(ui::kEventClick);
    if (c.code < 0) {
      EXPECT_TRUE(window_->notified.empty());
    } else {
      EXPECT_EQ(window_->notified, std::vector<int>{c.code});
    }
    EXPECT_EQ(window_->clicked, std::vector<std::wstring>{c.control});
  }
  // And with the mouse, through the window.
  window_->notified.clear();
  ASSERT_TRUE(driver.Click(bubble->status_resend()));
  EXPECT_EQ(window_->notified, std::vector<int>{ui::kBubbleResendClick});
}

// Returns the names of a box's children in order.
std::vector<std::wstring> ChildNames(const ui::Box* box) {
  std::vector<std::wstring> names;
  for (const ui::Control* child : box->GetItems()) names.push_back(child->GetName());
  return names;
}

TEST_F(BubbleItemTest, StatusMarksAreMadeWhenFirstWantedAtTheirPlaceInTheRow) {
  // Received messages lay out the marks in this order, and own messages lay them out in reverse.
  const std::vector<std::wstring> left = {L"status_reload",      L"status_read_count", L"status_receipt",
                                          L"play_status",        L"status_load_failed", L"status_loading",
                                          L"status_send_failed", L"status_sending",     L"status_resend"};
  const std::vector<std::wstring> right(left.rbegin(), left.rend());
  struct Case {
    const char* name;
    int kind;
    bool own;
    bool receipt;
    std::vector<std::wstring> strip;  // the marks in the row's order
    std::vector<std::wstring> made;   // made by filling the bubble
  };
  // Filling a bubble makes only the read label, and only for an own message with a receipt; kind
  // 102 (the tip) follows that rule too. A received message with a receipt makes no mark.
  const Case cases[] = {
      {"received text", 0, false, true, left, {}},
      {"own text without a read label", 0, true, false, right, {}},
      {"own text with a read label", 0, true, true, right, {L"status_reload"}},
      {"tip", 102, true, true, right, {L"status_reload"}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui::MessageInfo message = Message(c.kind, c.own, L"m" + std::to_wstring(++n));
    message.receipt = c.receipt;
    ui::BubbleItem* bubble = Show(message);
    ASSERT_NE(bubble, nullptr);
    Layout();
    for (const std::wstring& mark : c.strip) {
      const bool made = std::find(c.made.begin(), c.made.end(), mark) != c.made.end();
      EXPECT_EQ(bubble->FindSubControl(mark) != nullptr, made) << nbase::UTF16ToUTF8(mark);
    }
    const ui::UiRect content = bubble->bubble_box()->GetPos();
    // Asked in an order of their own, each comes hidden (the read label as
    // the row's skin has it) and takes its place in the row.
    std::vector<ui::Control*> marks = {bubble->status_resend(),      bubble->play_status(),
                                       bubble->status_sending(),     bubble->status_load_failed(),
                                       bubble->status_read_count(),  bubble->status_loading(),
                                       bubble->status_receipt(),     bubble->status_send_failed()};
    // Each mark the bubble is asked for is made hidden and can then be found by name inside the
    // bubble.
    for (ui::Control* mark : marks) {
      ASSERT_NE(mark, nullptr);
      EXPECT_FALSE(mark->IsVisible()) << mark->GetUTF8Name();
      EXPECT_EQ(bubble->FindSubControl(mark->GetName()), mark);
    }
    ASSERT_NE(bubble->status_reload(), nullptr);
    EXPECT_EQ(bubble->status_resend(), marks.front()) << "asked again, the same mark";
    // Whatever order they were asked in, the marks sit in the row in the fixed left or right
    // order.
    EXPECT_EQ(ChildNames(bubble->status_resend()->GetParent()), c.strip);
    // Hidden marks take no room: the content stays where it was.
    Layout();
    // Making hidden marks does not move the content.
    EXPECT_EQ(bubble->bubble_box()->GetPos(), content);
  }
}

TEST_F(BubbleItemTest, MenuOffersTheItemsOfEachBubble) {
  ui::BubbleItem* text = Show(Message(0, false, L"t"));
  ASSERT_NE(text, nullptr);
  struct Case {
    const char* name;
    bool copy, todo, save_as, folder;
    std::vector<std::wstring> shown;
  };
  const Case cases[] = {
      {"text", true, true, false, false, {L"copy", L"v_copy", L"todo", L"v_todo", L"delete"}},
      {"picture", true, false, true, true, {L"copy", L"v_copy", L"save_as", L"v_save_as", L"filel", L"v_filel", L"delete"}},
      {"local video", false, false, false, false, {L"delete"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The four flags switch copy, to-do, save-as and open-folder, each with its separator; delete
    // is shown in every case.
    auto* menu = dynamic_cast<nim_comp::CMenuWnd*>(text->ShowMenu(c.copy, c.todo, c.save_as, c.folder));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(ShownItems(menu), c.shown);
    CloseMenus();
  }
}

TEST_F(BubbleItemTest, RightClickOnATextOpensItsMenuAndTipsAndNoticesHaveNone) {
  Show(Message(0, true, L"text"));
  Show(Message(102, false, L"tip"));
  Show(Message(101, false, L"notice"));
  Layout();
  ui::TestDriver driver(window_);
  auto* text = dynamic_cast<ui::BubbleText*>(window_->list->FindBubble(L"text"));
  ASSERT_NE(text, nullptr);
  // Every text bubble's rich edit is named "text": right click this one by its place.
  const ui::CPoint pt = driver.CenterOf(text->GetTextEdit());
  ASSERT_EQ(window_->FindControl(pt), text->GetTextEdit());
  // A right button down and up sent to the window opens the menu, which needs a pump to appear.
  window_->SendMessage(WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(pt.x, pt.y));
  window_->SendMessage(WM_RBUTTONUP, 0, MAKELPARAM(pt.x, pt.y));
  ui::TestDriver::Pump();
  ASSERT_EQ(Menus().size(), 1u);
  EXPECT_EQ(ShownItems(Menus()[0]), (std::vector<std::wstring>{L"copy", L"v_copy", L"todo", L"v_todo", L"delete"}));
  CloseMenus();

  for (const wchar_t* id : {L"tip", L"notice"}) {
    SCOPED_TRACE(nbase::UTF16ToUTF8(id));
    ui::BubbleItem* bubble = window_->list->FindBubble(id);
    ASSERT_NE(bubble, nullptr);
    ui::Control* content = bubble->bubble_box()->GetItemAt(0);
    ASSERT_NE(content, nullptr);
    // A menu event on a tip's or a notice's content opens no menu.
    content->SendEvent(ui::kEventMouseMenu);
    EXPECT_TRUE(Menus().empty());
  }
}

TEST_F(BubbleItemTest, MenuChoicesSendTheirCodes) {
  auto* text = dynamic_cast<ui::BubbleText*>(Show(Message(0, false, L"t")));
  ASSERT_NE(text, nullptr);
  struct Case {
    const wchar_t* item;
    int code;
  };
  const Case cases[] = {{L"copy", ui::kBubbleCopyText}, {L"todo", ui::kBubbleAddToDo}, {L"delete", ui::kBubbleDelete}};
  for (const Case& c : cases) {
    SCOPED_TRACE(nbase::UTF16ToUTF8(c.item));
    window_->notified.clear();
    auto* menu = dynamic_cast<nim_comp::CMenuWnd*>(text->ShowMenu(true, true, false, false));
    ASSERT_NE(menu, nullptr);
    ui::TestDriver menu_driver(menu);
    ui::TestDriver::Pump();
    // Clicking an item sends exactly one code and closes the menu; CloseMenus then cleans up if
    // the menu stayed open.
    ASSERT_TRUE(menu_driver.Click(c.item));
    ui::TestDriver::Pump();
    EXPECT_EQ(window_->notified, std::vector<int>{c.code});
    // The menu goes away after a choice.
    EXPECT_TRUE(Menus().empty());
    CloseMenus();
  }
}

TEST_F(BubbleItemTest, AMenuChoiceAfterTheBubbleIsGoneDoesNothing) {
  auto* text = dynamic_cast<ui::BubbleText*>(Show(Message(0, false, L"t")));
  ASSERT_NE(text, nullptr);
  auto* menu = dynamic_cast<nim_comp::CMenuWnd*>(text->ShowMenu(true, true, false, false));
  ASSERT_NE(menu, nullptr);
  // Removing every bubble while its menu is still open means the later choice has no bubble to act
  // for, so no code is sent.
  window_->list->RemoveAll();
  window_->notified.clear();
  ui::TestDriver menu_driver(menu);
  ui::TestDriver::Pump();
  menu_driver.Click(L"delete");
  ui::TestDriver::Pump();
  EXPECT_TRUE(window_->notified.empty());
}

TEST_F(BubbleItemTest, ABubbleIsFoundByItsMessageIdRightAfterFilling) {
  // Only kind 0 is shown as own. Each bubble can be found both by name and through FindBubble by
  // its message id as soon as Show returns.
  for (int kind : {0, 101, 102}) {
    SCOPED_TRACE(kind);
    const std::wstring id = L"3f2a-" + std::to_wstring(kind);
    ui::BubbleItem* bubble = Show(Message(kind, kind == 0, id));
    ASSERT_NE(bubble, nullptr);
    EXPECT_EQ(window_->list->FindSubControl(id), bubble);
    EXPECT_EQ(window_->list->FindBubble(id), bubble);
    // The bubble points at the message stored in the fixture's messages_, not at a copy of it.
    EXPECT_EQ(bubble->GetMessage(), &messages_.back());
  }
}

}  // namespace
