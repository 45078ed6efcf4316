/*
 * Checks what a control paints and what it reports before, while and after optional state is set.
 * PixelAt renders the window and reads one pixel back from its cairo surface, and LeftEdge picks
 * the point on a control's left border. The focus test compares these pixels against the skin's
 * normal and focus colours after each click. The extras test walks a plain control and a fully set
 * one through the getters, then clears the set one.
 */
#include "framework/ui/control.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <string>

#include "framework/ui/global_manager.h"
#include "framework/ui/test_driver.h"
#include "ui_test_util.h"

namespace {

using ui_test::KitTest;

// The colour painted at a client point, as 0xRRGGBB.
DWORD PixelAt(ui::Window* w, ui::CPoint pt) {
  // Paints and then flushes, so the pixel read reflects the current focus state and not an earlier
  // frame.
  w->PaintNow();
  cairo_surface_t* s = w->GetSurface();
  cairo_surface_flush(s);
  // Rows are stride bytes apart, which can exceed width times four. Each pixel is a 32-bit word
  // whose low 24 bits are red, green and blue, and the mask drops the top byte.
  const unsigned char* row = cairo_image_surface_get_data(s) + pt.y * cairo_image_surface_get_stride(s);
  return reinterpret_cast<const uint32_t*>(row)[pt.x] & 0xFFFFFF;
}

// The middle of the left edge of a control: where its border is drawn.
ui::CPoint LeftEdge(ui::Control* c) {
  const ui::UiRect& r = c->GetPos();
  return ui::CPoint(r.left, (r.top + r.bottom) / 2);
}

class ControlTest : public KitTest {};

TEST_F(ControlTest, AFramedEditShowsTheFocusColourWhileItOrItsEditHasTheFocus) {
  ui::Window* w = ui_test::OpenSkin("skins/focus.xml");
  ui::TestDriver driver(w);
  w->UpdateLayout();
  const DWORD normal = ui::GlobalManager::GetTextColor(L"edit_border") & 0xFFFFFF;
  const DWORD focus = ui::GlobalManager::GetTextColor(L"bluecolor") & 0xFFFFFF;
  // If the two colours were equal, every step would pass whatever the focus did.
  ASSERT_NE(normal, focus);
  struct Step {
    const char* name;
    const wchar_t* click;  // null: the focus goes from code to nothing
    DWORD frame;
    DWORD framed_edit;
  } steps[] = {
      {"a button focused", L"ok", normal, normal},
      {"the edit inside the frame", L"edit", focus, normal},
      {"the edit with its own frame", L"framed_edit", normal, focus},
      {"back inside the frame", L"edit", focus, normal},
      {"nothing focused", nullptr, normal, normal},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    if (s.click) driver.Click(s.click);
    else w->KillFocus();
    // The frame shows the focus colour only while the edit inside it is focused, and the framed
    // edit only while it is focused itself.
    EXPECT_EQ(PixelAt(w, LeftEdge(driver.Find(L"frame"))), s.frame);
    EXPECT_EQ(PixelAt(w, LeftEdge(driver.Find(L"framed_edit"))), s.framed_edit);
  }
}

}  // namespace

namespace {

// An empty user-data type; the test only checks that the same pointer comes back.
struct Marker : ui::UserDataBase {};

// What a control carries only when set must read as its default before,
// as set after, and as the default again once cleared: most controls of a
// long chat never set any of it.
TEST(ControlExtrasTest, RarelySetStateReadsAsSetAndAsDefaultOtherwise) {
  ui::Control plain;
  // Defaults are empty strings, -1 minimums, 9999999 maximums, no user data and no click handlers
  // at all (null, not an empty list).
  EXPECT_EQ(plain.GetDataID(), L"");
  EXPECT_EQ(plain.GetToolTipText(), L"");
  EXPECT_EQ(plain.GetBkColor(), L"");
  EXPECT_EQ(plain.GetBkImage(), L"");
  EXPECT_EQ(plain.GetStateImage(ui::kControlStateHot), L"");
  EXPECT_EQ(plain.GetMinWidth(), -1);
  EXPECT_EQ(plain.GetMaxWidth(), 9999999);
  EXPECT_EQ(plain.GetMinHeight(), -1);
  EXPECT_EQ(plain.GetMaxHeight(), 9999999);
  EXPECT_EQ(plain.GetUserDataBase(), nullptr);
  EXPECT_EQ(plain.HandlersFor(ui::kEventClick, false), nullptr);
  EXPECT_FALSE(plain.IsGifPlaying());
  // Clearing what was never set leaves it unset.
  plain.SetBkColor(L"");
  plain.SetBkImage(L"");
  plain.SetDataID(L"");
  plain.SetToolTipText(L"");
  plain.DetachEvent(ui::kEventClick);
  EXPECT_EQ(plain.GetBkColor(), L"");

  ui::Control set;
  set.SetAttribute(L"dataid", L"row");
  set.SetAttribute(L"tooltiptext", L"提示");
  set.SetAttribute(L"bkcolor", L"white");
  set.SetAttribute(L"bkimage", L"file='a.png' corner='1,2,3,4'");
  set.SetAttribute(L"hotimage", L"b.png");
  set.SetAttribute(L"foreimage", L"c.png");
  set.SetAttribute(L"minwidth", L"10");
  set.SetAttribute(L"maxheight", L"20");
  auto* marker = new Marker;
  set.SetUserDataBase(marker);
  set.AttachClick([](ui::EventArgs*) { return true; });
  EXPECT_EQ(set.GetDataID(), L"row");
  EXPECT_EQ(set.GetUTF8DataID(), "row");
  EXPECT_EQ(set.GetToolTipText(), L"提示");
  EXPECT_EQ(set.GetBkColor(), L"white");
  EXPECT_EQ(set.GetBkImage(), L"file='a.png' corner='1,2,3,4'");
  EXPECT_EQ(set.GetStateImage(ui::kControlStateHot), L"b.png");
  EXPECT_EQ(set.GetForeStateImage(ui::kControlStateNormal), L"c.png");
  // Only a positive minimum and maximum are required, not the raw 10 and 20.
  EXPECT_GT(set.GetMinWidth(), 0);
  EXPECT_GT(set.GetMaxHeight(), 0);
  EXPECT_EQ(set.GetMaxWidth(), 9999999);
  EXPECT_EQ(set.GetUserDataBase(), marker);
  ASSERT_NE(set.HandlersFor(ui::kEventClick, false), nullptr);
  EXPECT_EQ(set.HandlersFor(ui::kEventClick, false)->size(), 1u);

  // Empty strings, null and detaching each bring the value back to reading as its default.
  set.SetBkColor(L"");
  set.SetBkImage(L"");
  set.SetStateImage(ui::kControlStateHot, L"");
  set.SetDataID(L"");
  set.SetUserDataBase(nullptr);
  set.DetachEvent(ui::kEventClick);
  EXPECT_EQ(set.GetBkColor(), L"");
  EXPECT_EQ(set.GetBkImage(), L"");
  EXPECT_EQ(set.GetStateImage(ui::kControlStateHot), L"");
  EXPECT_EQ(set.GetDataID(), L"");
  EXPECT_EQ(set.GetUserDataBase(), nullptr);
  EXPECT_EQ(set.HandlersFor(ui::kEventClick, false), nullptr);
}

}  // namespace
