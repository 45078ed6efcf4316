// A box whose top edge the user drags: the height follows the pointer
// within the box's limits.

#include <gtest/gtest.h>

#include <memory>

#include "framework/ui/box.h"
#include "framework/ui/test_driver.h"
#include "ui_test_util.h"

namespace {

using ui_test::KitTest;

class BoxGripTest : public KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    window_ = ui_test::OpenSkin("skins/grip.xml", 400, 300);
    driver_ = std::make_unique<ui::TestDriver>(window_);
    window_->PaintNow();
    bar_ = static_cast<ui::Box*>(driver_->Find(L"bar"));
  }
  // Presses at a point of the bar's top strip (dy below its top edge) and
  // releases dy_move away.
  void DragTop(int dy, int move) {
    const ui::UiRect pos = bar_->GetPos();
    const ui::CPoint from(pos.left + 50, pos.top + dy);
    driver_->Drag(from, ui::CPoint(from.x, from.y + move));
    window_->PaintNow();
  }

  ui_test::SkinWindow* window_ = nullptr;
  std::unique_ptr<ui::TestDriver> driver_;
  ui::Box* bar_ = nullptr;
};

TEST_F(BoxGripTest, DraggingTheTopEdgeResizesWithinTheLimits) {
  ASSERT_NE(bar_, nullptr);
  ASSERT_EQ(bar_->GetPos().GetHeight(), 100);
  struct Case {
    const char* name;
    int press_dy;  // below the bar's top edge
    int move;      // negative is up
    int height;
  } cases[] = {
      {"up grows", 2, -50, 150},
      {"down shrinks", 0, 40, 110},
      {"past the maximum", 5, -500, 200},
      {"past the minimum", 3, 500, 60},
      {"below the strip is the children's", 6, -50, 60},
      {"up again", 1, -30, 90},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DragTop(c.press_dy, c.move);
    EXPECT_EQ(bar_->GetFixedHeight(), c.height);
    EXPECT_EQ(bar_->GetPos().GetHeight(), c.height);
    // The bottom edge stays; the box grows upwards.
    EXPECT_EQ(bar_->GetPos().bottom, 300);
    EXPECT_FALSE(bar_->IsGripDragging());
  }
  // Pressing the strip gives the box the focus, as the window's handlers
  // that follow the drag expect.
  EXPECT_EQ(window_->GetFocus(), bar_);
}

TEST_F(BoxGripTest, TheBoxGrowsNoHigherThanItsParentsContent) {
  ASSERT_NE(bar_, nullptr);
  bar_->SetMaxHeight(1000, false);
  DragTop(2, -1000);
  // The parent's content starts 10 below the window's top.
  EXPECT_EQ(bar_->GetFixedHeight(), 290);
  EXPECT_EQ(bar_->GetPos().top, 10);
}

TEST_F(BoxGripTest, MovesFollowOnlyWhileTheButtonIsDown) {
  ASSERT_NE(bar_, nullptr);
  const ui::UiRect pos = bar_->GetPos();
  const ui::CPoint grip(pos.left + 50, pos.top + 2);
  window_->SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(grip.x, grip.y));
  EXPECT_EQ(bar_->GetCursorType(), IDC_SIZENS);
  window_->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(grip.x, grip.y));
  window_->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(grip.x, grip.y - 20));
  EXPECT_EQ(bar_->GetFixedHeight(), 120);
  EXPECT_TRUE(bar_->IsGripDragging());
  // A move without the button ends the drag even when the release was lost.
  window_->SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(grip.x, grip.y - 40));
  EXPECT_FALSE(bar_->IsGripDragging());
  window_->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(grip.x, grip.y - 60));
  window_->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(grip.x, grip.y - 60));
  EXPECT_EQ(bar_->GetFixedHeight(), 120);
  // A box without a grip is an ordinary box.
  bar_->SetTopGrip(0);
  window_->PaintNow();
  const ui::UiRect now = bar_->GetPos();
  driver_->Drag(ui::CPoint(now.left + 50, now.top), ui::CPoint(now.left + 50, now.top - 30));
  EXPECT_EQ(bar_->GetFixedHeight(), 120);
}

}  // namespace
