/*
 * Checks how clicks, selection and focus events reach handlers in skin windows driven by
 * TestDriver. Tests bind handlers on a button, its ancestors or options, send clicks or raw mouse
 * messages, and compare the recorded order or counts. Several cover a handler that destroys the
 * window or removes controls in the middle of dispatch, and weak callbacks bound to a closed
 * window. Windows a test destroys are pumped so their last messages run.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/base/thread_manager.h"
#include "framework/ui/box.h"
#include "framework/ui/button.h"
#include "framework/ui/check_box.h"
#include "framework/ui/list_box.h"
#include "framework/ui/list_container_element.h"
#include "framework/ui/option.h"
#include "framework/ui/test_driver.h"
#include "ui_test_util.h"

namespace {

using ui_test::KitTest;

class EventDispatch : public KitTest {};

TEST_F(EventDispatch, OwnHandlersRunBeforeAncestorsEarlierBindingsFirstAndFalseStops) {
  auto* w = ui_test::OpenSkin("skins/events.xml");
  ui::TestDriver driver(w);
  std::vector<std::string> order;
  auto* root = static_cast<ui::Box*>(driver.Find(L"root"));
  auto* outer = static_cast<ui::Box*>(driver.Find(L"outer"));
  ui::Control* btn = driver.Find(L"btn");
  // kEventAll sees every event on root, so the type check keeps only clicks in the record.
  root->AttachBubbledEvent(ui::kEventAll, [&](ui::EventArgs* a) {
    if (a->Type == ui::kEventClick) order.push_back("root-all");
    return true;
  });
  root->AttachBubbledEvent(ui::kEventClick, [&](ui::EventArgs*) { order.push_back("root-click"); return true; });
  outer->AttachBubbledEvent(ui::kEventClick, [&](ui::EventArgs*) { order.push_back("outer"); return true; });
  btn->AttachClick([&](ui::EventArgs* a) {
    EXPECT_EQ(a->pSender, btn);
    EXPECT_EQ(a->Type, 41);
    order.push_back("own-1");
    return true;
  });
  btn->AttachClick([&](ui::EventArgs*) { order.push_back("own-2"); return true; });
  ASSERT_TRUE(driver.Click(L"btn"));
  // Own handlers run in binding order, then the event bubbles to outer and then root, where the
  // handler for the exact type runs before the kEventAll one.
  EXPECT_EQ(order, (std::vector<std::string>{"own-1", "own-2", "outer", "root-click", "root-all"}));

  // A handler returning false ends the event where it is.
  order.clear();
  // Added after the first outer handler, so that one still runs, and this one then stops the walk
  // before root.
  outer->AttachBubbledEvent(ui::kEventClick, [&](ui::EventArgs*) { order.push_back("outer-stop"); return false; });
  driver.Click(L"btn");
  EXPECT_EQ(order, (std::vector<std::string>{"own-1", "own-2", "outer", "outer-stop"}));
}

TEST_F(EventDispatch, HandlerThatClosesItsWindowEndsTheWalk) {
  auto* w = ui_test::OpenSkin("skins/events.xml");
  ui::TestDriver driver(w);
  bool root_ran = false;
  static_cast<ui::Box*>(driver.Find(L"root"))->AttachBubbledEvent(ui::kEventClick, [&](ui::EventArgs*) {
    root_ran = true;
    return true;
  });
  // The handle is kept before the click because w is gone afterwards; IsWindow then checks the
  // handle alone.
  HWND hwnd = w->GetHWND();
  driver.Find(L"btn")->AttachClick([&](ui::EventArgs*) {
    w->Destroy();
    return true;
  });
  driver.Click(L"btn");
  // Destroying the window inside the handler must stop the bubbling, so root's handler is skipped.
  EXPECT_FALSE(root_ran);
  EXPECT_FALSE(ui::IsWindow(hwnd));
  ui::TestDriver::Pump();  // the final message deletes the window
}

TEST_F(EventDispatch, WeakHandlersOfAGoneWindowNeverRun) {
  auto* w = ui_test::OpenSkin("skins/events.xml");
  auto* other = ui_test::OpenSkin("skins/events.xml");
  ui::TestDriver driver(other);
  int calls = 0;
  // A handler of window w bound on a control of the other window.
  driver.Find(L"btn")->AttachClick(w->ToWeakCallback([&](ui::EventArgs*) {
    ++calls;
    return true;
  }));
  auto task = w->ToWeakCallback([&]() { ++calls; });
  w->Close();
  ui::TestDriver::Pump();
  // Posted after the window went: dropped when it runs.
  nbase::ThreadManager::PostTask(nbase::kThreadUI, task);
  driver.Click(L"btn");
  ui::TestDriver::Pump();
  EXPECT_EQ(calls, 0);
}

TEST_F(EventDispatch, DisabledControlsGetNoClicks) {
  auto* w = ui_test::OpenSkin("skins/events.xml");
  ui::TestDriver driver(w);
  int clicks = 0;
  driver.Find(L"btn")->AttachClick([&](ui::EventArgs*) { ++clicks; return true; });
  // While the button is disabled the click never reaches the handler; enabling it again restores
  // delivery.
  driver.Find(L"btn")->SetEnabled(false);
  driver.Click(L"btn");
  EXPECT_EQ(clicks, 0);
  driver.Find(L"btn")->SetEnabled(true);
  driver.Click(L"btn");
  EXPECT_EQ(clicks, 1);
}

TEST_F(EventDispatch, CheckBoxAndOptionGroupsRaiseSelectAndUnselect) {
  auto* w = ui_test::OpenSkin("skins/events.xml");
  ui::TestDriver driver(w);
  std::vector<std::wstring> events;
  auto record = [&](ui::EventArgs* a) {
    events.push_back(a->pSender->GetName() + (a->Type == ui::kEventSelect ? L"+" : L"-"));
    return true;
  };
  for (const wchar_t* name : {L"check", L"opt_a", L"opt_b"}) {
    driver.Find(name)->AttachSelect(record);
    driver.Find(name)->AttachUnSelect(record);
  }
  // Two clicks toggle the check box. Selecting opt_b first unselects opt_a of the same group, and
  // a second click on the selected option raises nothing.
  driver.Click(L"check");
  driver.Click(L"check");
  driver.Click(L"opt_b");
  driver.Click(L"opt_b");  // an option in a group stays selected
  EXPECT_EQ(events, (std::vector<std::wstring>{L"check+", L"check-", L"opt_a-", L"opt_b+"}));
  // Changing the state without events, as windows do for linked labels.
  events.clear();
  // Passing false as the second argument changes the state without raising events.
  static_cast<ui::CheckBox*>(driver.Find(L"check"))->Selected(true, false);
  EXPECT_TRUE(events.empty());
  EXPECT_TRUE(static_cast<ui::CheckBox*>(driver.Find(L"check"))->IsSelected());
}

TEST_F(EventDispatch, CaptionCloseButtonClosesAndTheWindowDeletesItself) {
  auto* w = ui_test::OpenSkin("skins/events.xml");
  HWND hwnd = w->GetHWND();
  // A temporary driver is enough for one click.
  ui::TestDriver(w).Click(L"closebtn");
  EXPECT_TRUE(ui::IsWindow(hwnd));  // WM_CLOSE is posted
  ui::TestDriver::Pump();
  EXPECT_FALSE(ui::IsWindow(hwnd));
}

}  // namespace

namespace {

TEST_F(EventDispatch, PressOnAControlThatTheFocusChangeRemovedIsDropped) {
  // The control losing the focus removes the one being pressed (a list
  // rebuilt when a search box is left): the press must not reach it.
  struct Case {
    const char* name;
    UINT down;
    WPARAM buttons;
  } cases[] = {
      {"left button", WM_LBUTTONDOWN, MK_LBUTTON},
      {"right button", WM_RBUTTONDOWN, MK_RBUTTON},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* w = ui_test::OpenSkin("skins/events.xml");
    ui::TestDriver driver(w);
    auto* outer = static_cast<ui::Box*>(driver.Find(L"outer"));
    ui::Control* btn = driver.Find(L"btn");
    ui::Control* check = driver.Find(L"check");
    ui::CPoint at = driver.CenterOf(btn);
    check->SetFocus();
    ASSERT_TRUE(driver.Focused(L"check"));
    // Pressing the button moves the focus away from check, and this kill-focus handler removes the
    // very button being pressed.
    check->AttachKillFocus([&](ui::EventArgs*) {
      outer->Remove(btn);
      return true;
    });
    // down + 1 is the matching button-up message for both WM_LBUTTONDOWN and WM_RBUTTONDOWN.
    w->SendMessage(c.down, c.buttons, MAKELPARAM(at.x, at.y));
    w->SendMessage(c.down + 1, 0, MAKELPARAM(at.x, at.y));
    // Find no longer sees the button, and check has lost the focus.
    EXPECT_EQ(driver.Find(L"btn"), nullptr);
    EXPECT_FALSE(driver.Focused(L"check"));
    // Each case gets a fresh window, destroyed and pumped before the next.
    w->Destroy();
    ui::TestDriver::Pump();
  }
}

}  // namespace

namespace {

TEST_F(EventDispatch, SelectionSurvivesHandlersThatRemoveOtherControls) {
  auto* w = ui_test::OpenSkin("skins/events.xml");
  ui::TestDriver driver(w);
  auto* root = static_cast<ui::Box*>(driver.Find(L"root"));

  // A list row that takes the focus while the focused control's handler
  // empties the list.
  auto* list = new ui::ListBox;
  list->SetFixedHeight(60);
  root->Add(list);
  for (int i = 0; i < 3; ++i) {
    auto* row = new ui::ListContainerElement;
    row->SetFixedHeight(20);
    list->Add(row);
  }
  ui::Control* check = driver.Find(L"check");
  check->SetFocus();
  check->AttachKillFocus([&](ui::EventArgs*) {
    list->RemoveAll();
    return true;
  });
  // Selecting with focus moves it off check, whose handler empties the list in the middle of the
  // selection. The list must end empty with no current selection instead of pointing at a removed
  // row.
  list->SelectItem(1, true, true);
  EXPECT_EQ(list->GetCount(), 0u);
  EXPECT_EQ(list->GetCurSel(), -1);

  // An option of the group whose unselect handler removes another one.
  auto* opt_a = static_cast<ui::Option*>(driver.Find(L"opt_a"));
  auto* opt_b = static_cast<ui::Option*>(driver.Find(L"opt_b"));
  auto* opt_c = new ui::Option;
  opt_c->SetName(L"opt_c");
  opt_c->SetGroup(L"g");
  opt_c->SetFixedWidth(60, true, false);
  static_cast<ui::Box*>(opt_a->GetParent())->Add(opt_c);
  ASSERT_TRUE(opt_a->IsSelected());
  // opt_c has joined group g. Selecting it unselects opt_a, whose handler then removes opt_b from
  // the same group while the group is still being updated.
  opt_a->AttachEvent(ui::kEventUnSelect, [&](ui::EventArgs*) {
    static_cast<ui::Box*>(opt_b->GetParent())->Remove(opt_b);
    return true;
  });
  opt_c->Selected(true, true);
  EXPECT_TRUE(opt_c->IsSelected());
  EXPECT_FALSE(opt_a->IsSelected());
  EXPECT_EQ(driver.Find(L"opt_b"), nullptr);
}

}  // namespace
