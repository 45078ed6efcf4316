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
  w->PaintNow();
  cairo_surface_t* s = w->GetSurface();
  cairo_surface_flush(s);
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
    EXPECT_EQ(PixelAt(w, LeftEdge(driver.Find(L"frame"))), s.frame);
    EXPECT_EQ(PixelAt(w, LeftEdge(driver.Find(L"framed_edit"))), s.framed_edit);
  }
}

}  // namespace
