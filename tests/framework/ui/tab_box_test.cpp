// A tab box's pages: cross-fading when the selection changes, and centred
// horizontally when asked.

#include <cairo.h>
#include <gtest/gtest.h>

#include <memory>

#include "framework/ui/tab_box.h"
#include "framework/ui/test_driver.h"
#include "ui_test_util.h"

namespace {

using ui_test::KitTest;

class TabBoxTest : public KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    window_ = ui_test::OpenSkin("skins/tab_pages.xml", 400, 300);
    driver_ = std::make_unique<ui::TestDriver>(window_);
    window_->PaintNow();
    tabs_ = dynamic_cast<ui::TabBox*>(driver_->Find(L"tabs"));
    ASSERT_NE(tabs_, nullptr);
  }
  // The colour painted at a client point, as 0xRRGGBB.
  uint32_t PixelAt(ui::CPoint pt) {
    window_->PaintNow();
    cairo_surface_t* s = window_->GetSurface();
    cairo_surface_flush(s);
    const unsigned char* row = cairo_image_surface_get_data(s) + pt.y * cairo_image_surface_get_stride(s);
    return reinterpret_cast<const uint32_t*>(row)[pt.x] & 0xFFFFFF;
  }

  ui_test::SkinWindow* window_ = nullptr;
  std::unique_ptr<ui::TestDriver> driver_;
  ui::TabBox* tabs_ = nullptr;
};

TEST_F(TabBoxTest, NarrowPagesStandInTheMiddleWhenAsked) {
  ui::Control* red = driver_->Find(L"red");
  ui::Control* blue = driver_->Find(L"blue");
  ui::Control* wide = driver_->Find(L"wide");
  EXPECT_EQ(red->GetPos().left, 10);
  tabs_->SetCenterPagesHorizontally(true);
  window_->PaintNow();
  // 280 wide within the padding, the page 200: 40 on either side.
  EXPECT_EQ(red->GetPos().left, 50);
  EXPECT_EQ(red->GetPos().GetWidth(), 200);
  tabs_->SelectItem(1);
  window_->PaintNow();
  EXPECT_EQ(blue->GetPos().left, 50);
  // A page as wide as the box keeps its place.
  tabs_->SelectItem(2);
  window_->PaintNow();
  EXPECT_EQ(wide->GetPos().left, 10);
  EXPECT_EQ(wide->GetPos().GetWidth(), 280);
  // A new width centres again, and the pixels follow.
  tabs_->SetFixedWidth(360);
  tabs_->SelectItem(0);
  window_->PaintNow();
  EXPECT_EQ(red->GetPos().left, 80);
  EXPECT_EQ(PixelAt(ui::CPoint(79, 50)), 0xFFFFFFu);
  EXPECT_EQ(PixelAt(ui::CPoint(80, 50)), 0xFF0000u);
  tabs_->SetCenterPagesHorizontally(false);
  window_->PaintNow();
  EXPECT_EQ(red->GetPos().left, 10);
}

TEST_F(TabBoxTest, PagesSwitchAtOnceWithoutFade) {
  tabs_->SelectItem(1);
  EXPECT_FALSE(tabs_->IsFading());
  EXPECT_FALSE(driver_->Find(L"red")->IsVisible());
  EXPECT_TRUE(driver_->Find(L"blue")->IsVisible());
  EXPECT_EQ(PixelAt(ui::CPoint(60, 50)), 0x0000FFu);
}

TEST_F(TabBoxTest, FadeBlendsTheFormerPageIntoTheNewOne) {
  tabs_->SelectItem(1);
  tabs_->SetFadeSwitch(true);
  ASSERT_TRUE(tabs_->SelectItem(0));
  EXPECT_EQ(tabs_->GetCurSel(), 0);
  ASSERT_TRUE(tabs_->IsFading());
  // Both pages show while the former fades; the pixel mixes them by the
  // fade's opacity at the moment it is painted.
  EXPECT_TRUE(driver_->Find(L"blue")->IsVisible());
  int alpha = tabs_->GetFadeAlpha();
  ASSERT_LT(alpha, 255);
  uint32_t mixed = PixelAt(ui::CPoint(60, 50));
  // Blue at 255 - alpha over the white ground, then red at alpha over that.
  double former = (255 - alpha) / 255.0, next = alpha / 255.0;
  double g = 255 * (1 - former) * (1 - next), r = g + 255 * next, b = 255 * (1 - next);
  EXPECT_NEAR(static_cast<int>((mixed >> 16) & 0xFF), r, 3);
  EXPECT_NEAR(static_cast<int>((mixed >> 8) & 0xFF), g, 3);
  EXPECT_NEAR(static_cast<int>(mixed & 0xFF), b, 3);
  // The new page takes the input at once, though the fading one lies
  // above it.
  EXPECT_EQ(window_->FindControl(ui::CPoint(60, 50)), driver_->Find(L"red"));

  ASSERT_TRUE(ui::TestDriver::RunUntil([&] { return !tabs_->IsFading(); }));
  EXPECT_EQ(tabs_->GetFadeAlpha(), 255);
  EXPECT_FALSE(driver_->Find(L"blue")->IsVisible());
  EXPECT_EQ(PixelAt(ui::CPoint(60, 50)), 0xFF0000u);
}

TEST_F(TabBoxTest, FadeEndsWithAnotherSelectionOrItsPage) {
  tabs_->SetFadeSwitch(true);
  tabs_->SelectItem(1);
  ASSERT_TRUE(tabs_->IsFading());
  // A second switch ends the first fade: only the page it leaves fades.
  tabs_->SelectItem(2);
  EXPECT_FALSE(driver_->Find(L"red")->IsVisible());
  EXPECT_TRUE(driver_->Find(L"blue")->IsVisible());
  EXPECT_TRUE(tabs_->IsFading());
  // Removing the fading page ends its fade.
  tabs_->Remove(driver_->Find(L"blue"));
  EXPECT_FALSE(tabs_->IsFading());
  EXPECT_EQ(tabs_->GetCurSel(), 1);
  EXPECT_TRUE(driver_->Find(L"wide")->IsVisible());
  ui::TestDriver::RunUntil([] { return false; }, std::chrono::milliseconds(300));
  EXPECT_EQ(PixelAt(ui::CPoint(60, 50)), 0x00FF00u);
}

TEST_F(TabBoxTest, BoxOutsideAWindowSwitchesAtOnce) {
  ui::TabBox box;
  box.SetFadeSwitch(true);
  box.Add(new ui::Control);
  box.Add(new ui::Control);
  EXPECT_TRUE(box.SelectItem(1));
  EXPECT_FALSE(box.IsFading());
  EXPECT_FALSE(box.GetItemAt(0)->IsVisible());
}

}  // namespace
