// The presence picker: each state's page and the host's button; busy and
// away open the automatic-reply window over the masked popup.

#include <gtest/gtest.h>

#include "framework/ui/tab_box.h"
#include "tools/automatic_reply.h"
#include "tools/online_state.h"
#include "tools/online_state_wnd.h"
#include "tools/tools_test_util.h"

namespace {

using tools_test::CountWindows;

// Reuses the tool-window host, which records each state it is given in states.
class OnlineStateWndTest : public tools_test::ToolWindowTest {};

// The state number doubles as the page index the tab box must show.
TEST_F(OnlineStateWndTest, EachStateShowsItsPageAndBusyAndAwayOpenTheAutomaticReplyWindow) {
  const struct {
    const wchar_t* button;
    int state;
    bool opens;
  } cases[] = {
      {L"btn_online", 0, false},
      {L"btn_busy", 1, true},
      {L"btn_away", 2, true},
      {L"btn_offline", 3, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.state);
    // Cleared each round so the check below sees only this pick.
    host_->states.clear();
    ui::OnlineStateWnd* popup = ui::OnlineStateWnd::Open(host_->GetHWND());
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->GetWindowText(), L"在线状态");
    EXPECT_TRUE(popup->IsModalFake());
    ui::TestDriver driver(popup);
    ui::TestDriver::Pump();
    // The mask is hidden until a pick opens the automatic-reply window.
    EXPECT_FALSE(driver.Visible(L"mask_layer"));
    ASSERT_TRUE(driver.Click(c.button));
    ui::TestDriver::Pump();
    EXPECT_EQ(host_->states, std::vector<int>{c.state});
    EXPECT_EQ(dynamic_cast<ui::TabBox*>(driver.Find(L"online_list_tabbox"))->GetCurSel(), c.state);
    EXPECT_EQ(CountWindows(L"AutomaticReply"), c.opens ? 1 : 0);
    EXPECT_EQ(driver.Visible(L"mask_layer"), c.opens);
    // For busy and away, the reply window is owned by the popup and disables it. Closing it must
    // enable the popup again and hide the mask.
    if (c.opens) {
      auto* reply = tools_test::FindWindow(L"AutomaticReply");
      EXPECT_EQ(reply->GetOwner(), popup->GetHWND());
      EXPECT_TRUE(reply->IsModalFake());
      EXPECT_FALSE(popup->IsWindowEnabled());
      reply->Close();
      ui::TestDriver::Pump();
      EXPECT_TRUE(popup->IsWindowEnabled());
      EXPECT_FALSE(driver.Visible(L"mask_layer")) << "the mask goes with the automatic-reply window";
    }
    // A pick never closes the popup. It is closed here so the next round counts exactly one again.
    EXPECT_EQ(CountWindows(L"online_state_wnd"), 1) << "the popup stays open after a pick";
    popup->Close();
    ui::TestDriver::Pump();
  }
}

// Once the automatic-reply window has gone nothing is left over the popup:
// its close box and Esc close it, and the main window takes input again.
TEST_F(OnlineStateWndTest, AfterTheAutomaticReplyWindowThePopupClosesAndGivesTheMainWindowBack) {
  for (const bool by_esc : {false, true}) {
    SCOPED_TRACE(by_esc ? "Esc" : "close box");
    ui::OnlineStateWnd* popup = ui::OnlineStateWnd::Open(host_->GetHWND());
    ASSERT_NE(popup, nullptr);
    ui::TestDriver driver(popup);
    ui::TestDriver::Pump();
    ASSERT_TRUE(driver.Click(L"btn_busy"));
    ui::TestDriver::Pump();
    auto* reply = tools_test::FindWindow(L"AutomaticReply");
    ASSERT_NE(reply, nullptr);
    // While it is open the popup is masked and takes no key.
    driver.Key(VK_ESCAPE);
    ui::TestDriver::Pump();
    EXPECT_EQ(CountWindows(L"online_state_wnd"), 1);
    EXPECT_EQ(CountWindows(L"AutomaticReply"), 1);

    ASSERT_TRUE(ui::TestDriver(reply).Click(L"closebtn"));
    ui::TestDriver::Pump();
    ASSERT_EQ(CountWindows(L"AutomaticReply"), 0);
    EXPECT_FALSE(driver.Visible(L"mask_layer"));
    // The host stays disabled after the reply window goes, because the popup over it is still
    // open.
    EXPECT_FALSE(host_->IsWindowEnabled());
    if (by_esc) {
      driver.Key(VK_ESCAPE);
    } else {
      ASSERT_TRUE(driver.Click(L"closebtn"));
    }
    ui::TestDriver::Pump();
    EXPECT_EQ(CountWindows(L"online_state_wnd"), 0);
    EXPECT_TRUE(host_->IsWindowEnabled());
    // Only the busy pick was reported; closing the popup reports no state.
    EXPECT_EQ(host_->states, std::vector<int>{kOnlineStateBusy});
    host_->states.clear();
  }
}

TEST_F(OnlineStateWndTest, OtherControlsChangeNothing) {
  ui::OnlineStateWnd* popup = ui::OnlineStateWnd::Open(host_->GetHWND());
  ASSERT_NE(popup, nullptr);
  ui::TestDriver driver(popup);
  ui::TestDriver::Pump();
  // Clicking the tab box itself is not a pick.
  driver.Click(L"online_list_tabbox");
  EXPECT_TRUE(host_->states.empty());
  EXPECT_EQ(CountWindows(L"AutomaticReply"), 0);
}

TEST(OnlineStateLook, TableOfTextsAndImages) {
  EXPECT_EQ(std::wstring(FindOnlineStateLook(kOnlineStateBusy)->text), L"忙碌");
  EXPECT_EQ(std::wstring(FindOnlineStateLook(kOnlineStateAway)->image), L"file='online\\on_away.png' dest='10,9,35,34'");
  // -1 and 4, just outside the four states, both give null.
  EXPECT_EQ(FindOnlineStateLook(-1), nullptr);
  EXPECT_EQ(FindOnlineStateLook(4), nullptr);
}

}  // namespace
