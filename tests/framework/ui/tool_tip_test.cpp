/*
 * Tests where a tool tip is placed and how long it lives. ToolTip::Place is checked on its own as
 * a function of row, control, tip size and client rectangle. The fixture tests open a skin of
 * rows, rest the pointer on a control through TestDriver and pump until the tip shows, then read
 * the painted pixels back. They check the theme's colours and that the tip is not a solid dark
 * box, and that any other input hides the tip and repaints where it was.
 */
#include "framework/ui/tool_tip.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "framework/ui/box.h"
#include "framework/ui/global_manager.h"
#include "framework/ui/test_driver.h"
#include "framework/ui/window.h"
#include "ui_test_util.h"

namespace {

using ui::CSize;
using ui::UiRect;
using ui_test::KitTest;

// Worked cases: with room above, the row top 100 minus a gap of 4 gives a bottom of 96, and 96 -
// 24 gives a top of 72. Below, the row bottom 50 + 4 gives 54 to 78. A tip at 280 + 40 would pass
// the client's 300, so it moves left to 260..300. A 400-wide tip starts at 0 and still runs past
// the right edge.
TEST(ToolTipPlaceTest, AboveTheRowElseBelowItNeverOverIt) {
  const UiRect client(0, 0, 300, 300);
  struct Case {
    const char* name;
    UiRect row, control;
    CSize size;
    UiRect expected;
  } cases[] = {
      {"room above", UiRect(20, 100, 280, 140), UiRect(250, 112, 266, 128), CSize(40, 24), UiRect(250, 72, 290, 96)},
      {"pushed left to stay inside", UiRect(20, 100, 280, 140), UiRect(280, 112, 296, 128), CSize(40, 24),
       UiRect(260, 72, 300, 96)},
      {"no room above: below", UiRect(20, 10, 280, 50), UiRect(250, 22, 266, 38), CSize(40, 24),
       UiRect(250, 54, 290, 78)},
      {"no room either way", UiRect(0, 10, 300, 290), UiRect(10, 20, 30, 40), CSize(40, 24), UiRect(10, 0, 50, 24)},
      {"wider than the window", UiRect(20, 100, 280, 140), UiRect(250, 112, 266, 128), CSize(400, 24),
       UiRect(0, 72, 400, 96)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UiRect r = ui::ToolTip::Place(c.row, c.control, c.size, client);
    EXPECT_EQ(r, c.expected);
    // Only rows shorter than 200 leave room above or below in a 300-high client; the 280-high
    // row's expected tip overlaps it, so the overlap check skips that case.
    if (c.row.GetHeight() < 200) {
      EXPECT_FALSE(r.Intersects(c.row));
    }
  }
}

// 0xRRGGBB of a painted client point.
DWORD PixelAt(ui::Window* w, ui::CPoint pt) {
  // Each call repaints the whole window, and the mask drops the alpha byte, so the scan further
  // down paints once per pixel it reads.
  w->PaintNow();
  cairo_surface_t* s = w->GetSurface();
  cairo_surface_flush(s);
  const unsigned char* row = cairo_image_surface_get_data(s) + pt.y * cairo_image_surface_get_stride(s);
  return reinterpret_cast<const uint32_t*>(row)[pt.x] & 0xFFFFFF;
}

// SetUp lays the window out but does not paint it; every test starts with no tip shown, because
// one appears only after the pointer rests.
class ToolTipTest : public KitTest {
 public:
  void SetUp() override {
    KitTest::SetUp();
    window_ = ui_test::OpenSkin("skins/tooltip.xml", 320, 300);
    driver_ = std::make_unique<ui::TestDriver>(window_);
    window_->UpdateLayout();
  }
  void Hover(const wchar_t* name) { driver_->MoveMouse(driver_->CenterOf(driver_->Find(name))); }
  // False when RunUntil gives up before the tip shows.
  bool WaitShown() {
    return ui::TestDriver::RunUntil([&] { return window_->GetToolTip().IsShown(); });
  }
  ui::Window* window_ = nullptr;
  std::unique_ptr<ui::TestDriver> driver_;
};

TEST_F(ToolTipTest, ShowsInTheThemesStyleAboveTheHoveredRow) {
  Hover(L"del1");
  EXPECT_FALSE(window_->GetToolTip().IsShown());  // only after a rest
  ASSERT_TRUE(WaitShown());
  const ui::ToolTip& tip = window_->GetToolTip();
  EXPECT_EQ(tip.GetText(), L"删除");
  UiRect r = tip.GetRect();
  EXPECT_FALSE(r.Intersects(driver_->Find(L"row1")->GetPos()));  // the row under the pointer
  EXPECT_FALSE(r.Intersects(driver_->Find(L"row2")->GetPos()));  // the next row
  UiRect client = window_->GetClientRect();
  EXPECT_TRUE(r.left >= client.left && r.top >= client.top && r.right <= client.right && r.bottom <= client.bottom);

  // A light box with a thin border in the theme's colours, dark text inside.
  const DWORD light = ui::GlobalManager::GetTextColor(L"bk_panel") & 0xFFFFFF;
  const DWORD border = ui::GlobalManager::GetTextColor(L"edit_border") & 0xFFFFFF;
  // The middle row avoids the corners: the outer columns are the border, and a point 3 pixels in
  // lies on the light ground.
  int mid = (r.top + r.bottom) / 2;
  EXPECT_EQ(PixelAt(window_, ui::CPoint(r.left, mid)), border);
  EXPECT_EQ(PixelAt(window_, ui::CPoint(r.right - 1, mid)), border);
  EXPECT_EQ(PixelAt(window_, ui::CPoint(r.left + 3, mid)), light);
  EXPECT_EQ(PixelAt(window_, ui::CPoint(r.right - 4, r.top + 2)), light);
  int dark = 0;
  // Scans inside the one-pixel border and counts pixels with every channel below 0x80 as text.
  for (int y = r.top + 1; y < r.bottom - 1; ++y) {
    for (int x = r.left + 1; x < r.right - 1; ++x) {
      DWORD p = PixelAt(window_, ui::CPoint(x, y));
      if (((p >> 16) & 0xFF) < 0x80 && ((p >> 8) & 0xFF) < 0x80 && (p & 0xFF) < 0x80) ++dark;
    }
  }
  // More than 20 dark pixels shows that text was drawn; fewer than a third of the area rules out a
  // dark fill.
  EXPECT_GT(dark, 20);
  // No black box: almost all of the tip is light.
  EXPECT_LT(dark, r.GetWidth() * r.GetHeight() / 3);
}

TEST_F(ToolTipTest, GoesWithAnyOtherInputAndNeverShowsForAGoneControl) {
  struct Case {
    const char* name;
    std::function<void(ToolTipTest*)> act;
  } cases[] = {
      {"pointer onto a control without a tip", [](ToolTipTest* t) { t->Hover(L"plain"); }},
      {"pointer leaves the window", [](ToolTipTest* t) { t->window_->SendMessage(WM_MOUSELEAVE); }},
      {"a press", [](ToolTipTest* t) { t->driver_->Click(L"del1"); }},
      {"a key", [](ToolTipTest* t) { t->driver_->Key(VK_DOWN); }},
      {"the row removed", [](ToolTipTest* t) {
         auto* list = static_cast<ui::Box*>(t->driver_->Find(L"list"));
         list->Remove(t->driver_->Find(L"row1"));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Destroying the window and opening a new one keeps each case from inheriting the last one's
    // hover or removed row.
    TearDown();
    SetUp();
    Hover(L"del1");
    ASSERT_TRUE(WaitShown());
    // Kept so the repaint can be checked at the tip's left border after it hides.
    UiRect was = window_->GetToolTip().GetRect();
    c.act(this);
    EXPECT_FALSE(window_->GetToolTip().IsShown());
    // The window is painted again where the tip was.
    EXPECT_NE(PixelAt(window_, ui::CPoint(was.left, (was.top + was.bottom) / 2)),
              ui::GlobalManager::GetTextColor(L"edit_border") & 0xFFFFFF);
  }
  // A control that goes while the pointer rests on it never gets its tip.
  TearDown();
  SetUp();
  Hover(L"del2");
  static_cast<ui::Box*>(driver_->Find(L"list"))->Remove(driver_->Find(L"row2"));
  // The predicate never holds, so this waits the full two delays, longer than any rest that could
  // show the tip.
  ui::TestDriver::RunUntil([] { return false; }, ui::ToolTip::kDelay * 2);
  EXPECT_FALSE(window_->GetToolTip().IsShown());
}

}  // namespace
