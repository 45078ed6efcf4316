/*
 * Drives the gallery window through a TestDriver and checks typing, clicks, tabs, list edits,
 * scrolling, the row menu, the combo, the slider and the check box. It also checks that pictures
 * of several formats decode through the image cache and that each page's screenshot matches a
 * stored reference picture. The Gallery fixture opens and shows a new GalleryWindow before each
 * test and wraps it in a driver. Results are read back through the driver and through the window's
 * public fields. The ImageCache tests use the shared cache instance, so they clear it and put back
 * the pixel limit they change.
 */
#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "framework/ui/headless_host.h"
#include "framework/ui/image_cache.h"
#include "framework/ui/test_driver.h"
#include "gallery_window.h"
#include "ui_test_util.h"

namespace {

using ui_test::KitTest;

// Share of pixels differing by more than a font's anti-aliasing would.
double DifferentPixels(const std::filesystem::path& a, const std::filesystem::path& b) {
  // Either load can fail. The status check below covers both surfaces, and a failed load or a size
  // mismatch leaves result at 1.0, as if every pixel differed.
  cairo_surface_t* sa = cairo_image_surface_create_from_png(a.c_str());
  cairo_surface_t* sb = cairo_image_surface_create_from_png(b.c_str());
  double result = 1.0;
  if (cairo_surface_status(sa) == CAIRO_STATUS_SUCCESS && cairo_surface_status(sb) == CAIRO_STATUS_SUCCESS &&
      cairo_image_surface_get_width(sa) == cairo_image_surface_get_width(sb) &&
      cairo_image_surface_get_height(sa) == cairo_image_surface_get_height(sb)) {
    int w = cairo_image_surface_get_width(sa), h = cairo_image_surface_get_height(sa);
    const unsigned char* da = cairo_image_surface_get_data(sa);
    const unsigned char* db = cairo_image_surface_get_data(sb);
    // The stride of the first surface is used for both, since their widths have just been checked
    // equal.
    int stride = cairo_image_surface_get_stride(sa);
    long differing = 0;
    for (int y = 0; y < h; ++y) {
      // x counts bytes, four per pixel, so w * 4 is the length of a row's pixels.
      for (int x = 0; x < w * 4; x += 4) {
        int worst = 0;
        // worst is the largest difference among the pixel's four bytes.
        for (int c = 0; c < 4; ++c) worst = std::max(worst, std::abs(da[y * stride + x + c] - db[y * stride + x + c]));
        // A pixel counts only when some byte differs by more than 96. For example, 200 against 120
        // differs by 80 and is not counted.
        if (worst > 96) ++differing;
      }
    }
    // For example, 400 differing pixels in a 100 x 200 picture give exactly 0.02, which the page
    // test already rejects.
    result = static_cast<double>(differing) / (w * h);
  }
  // Both surfaces are destroyed on every path, including after a failed load.
  cairo_surface_destroy(sa);
  cairo_surface_destroy(sb);
  return result;
}

class Gallery : public KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    window_ = new gallery::GalleryWindow;
    window_->Create(nullptr, L"控件一览", WS_OVERLAPPEDWINDOW, 0);
    window_->ShowWindow();
    driver_ = std::make_unique<ui::TestDriver>(window_);
  }
  gallery::GalleryWindow* window_ = nullptr;
  std::unique_ptr<ui::TestDriver> driver_;
};

TEST_F(Gallery, ClicksTypingTabsListsAndMenuWork) {
  // Typing and the click that reads it back.
  driver_->Click(L"account");
  driver_->Type(L"agent01 客服");
  EXPECT_EQ(driver_->Text(L"account"), L"agent01 客服");
  // One text change is counted per typed character: "agent01 客服" has ten.
  EXPECT_EQ(window_->account_changes, 10);
  driver_->Click(L"ok");
  EXPECT_EQ(driver_->Text(L"status"), L"确定: agent01 客服");
  // The eye button toggles the password mask.
  auto* pass = static_cast<ui::RichEdit*>(driver_->Find(L"pass"));
  driver_->Click(L"eye");
  EXPECT_FALSE(pass->IsPassword());
  // Tabs switch pages.
  EXPECT_TRUE(driver_->Visible(L"page_edit"));
  driver_->Click(L"tab_list");
  EXPECT_FALSE(driver_->Visible(L"page_edit"));
  EXPECT_TRUE(driver_->Visible(L"rows"));
  // List: add, insert at the top, remove, scroll.
  auto* rows = static_cast<ui::ListBox*>(driver_->Find(L"rows"));
  // The three rows come from InitWindow.
  EXPECT_EQ(rows->GetCount(), 3u);
  for (int i = 0; i < 20; ++i) driver_->Click(L"add_row");
  driver_->Click(L"insert_row");
  // The list had 3 rows, 20 were added and 1 was inserted, giving 24.
  ASSERT_EQ(rows->GetCount(), 24u);
  // The inserted row is the 24th made by AddRow, so it is named 第 24 行 and sits at index 0.
  EXPECT_EQ(rows->GetItemAt(0)->GetName(), L"第 24 行");
  EXPECT_NE(rows->FindSubControl(L"第 2 行"), nullptr);
  // remove_row removes index 0, which is the row just inserted.
  driver_->Click(L"remove_row");
  EXPECT_EQ(rows->FindSubControl(L"第 24 行"), nullptr);
  driver_->Click(L"scroll_end");
  EXPECT_GT(rows->GetScrollRange().cy, 0);
  // scroll_end calls EndDown, so the position reaches the full range.
  EXPECT_EQ(rows->GetScrollPos().cy, rows->GetScrollRange().cy);
  driver_->Wheel(L"rows", 120);
  // One wheel notch of 120 moves the list up 96 pixels.
  EXPECT_EQ(rows->GetScrollPos().cy, rows->GetScrollRange().cy - 96);
  // Over a disabled row the wheel still scrolls the list.
  for (std::size_t i = 0; i < rows->GetCount(); ++i) rows->GetItemAt(i)->SetEnabled(false);
  driver_->Wheel(L"rows", 120);
  EXPECT_EQ(rows->GetScrollPos().cy, rows->GetScrollRange().cy - 192);
  for (std::size_t i = 0; i < rows->GetCount(); ++i) rows->GetItemAt(i)->SetEnabled(true);
  // A row's own delete button removes just that row.
  rows->HomeUp();
  ui::Control* first = rows->GetItemAt(0);
  std::wstring first_name = first->GetName();
  driver_->Click(static_cast<ui::Box*>(first)->FindSubControl(L"row_del"));
  EXPECT_EQ(rows->FindSubControl(first_name), nullptr);
  // Starting from 24 rows, one was removed by remove_row and one by the row's own button, leaving
  // 22.
  EXPECT_EQ(rows->GetCount(), 22u);
  // Clicking a row selects it.
  driver_->Click(rows->GetItemAt(1));
  EXPECT_EQ(rows->GetCurSel(), 1);
  // Right click opens the menu; a chosen item raises select and closes it.
  driver_->RightClick(rows->GetItemAt(1)->GetName());
  // OnRowMenu stores the new menu's handle in menu_hwnd.
  ASSERT_TRUE(ui::IsWindow(window_->menu_hwnd));
  auto* menu = ui::Window::FromHandle(window_->menu_hwnd);
  EXPECT_FALSE(menu->FindControl(L"menu_hidden")->IsVisible());
  ui::TestDriver(menu).Click(L"menu_copy");
  EXPECT_EQ(window_->last_menu, L"menu_copy");
  // The menu is checked only after pumping, so its closing takes effect once pending work has run.
  ui::TestDriver::Pump();
  EXPECT_FALSE(ui::IsWindow(window_->menu_hwnd));
  // The keyboard chooses too: Down, Down, Return picks the second item.
  driver_->RightClick(rows->GetItemAt(1)->GetName());
  ASSERT_TRUE(ui::IsWindow(window_->menu_hwnd));
  ui::TestDriver keys(ui::Window::FromHandle(window_->menu_hwnd));
  keys.Key(VK_DOWN);
  keys.Key(VK_DOWN);
  keys.Key(VK_RETURN);
  EXPECT_EQ(window_->last_menu, L"menu_delete");
  ui::TestDriver::Pump();
  EXPECT_FALSE(ui::IsWindow(window_->menu_hwnd));
  driver_->Click(L"clear_rows");
  EXPECT_EQ(rows->GetCount(), 0u);
  // Removing every row also resets the selection to -1.
  EXPECT_EQ(rows->GetCurSel(), -1);
}

TEST_F(Gallery, ComboSliderAndCheckBox) {
  auto* combo = static_cast<ui::Combo*>(driver_->Find(L"size"));
  driver_->Click(L"size");
  ASSERT_TRUE(combo->IsDropped());
  // The drop-down list is a window of its own, taken as the last one in GetAllWindows.
  ui::Window* drop = ui::GetAllWindows().back();
  ui::TestDriver(drop).Click(combo->GetListBox()->GetItemAt(2));
  EXPECT_EQ(combo->GetCurSel(), 2);
  // OnSelected writes 字号 followed by the combo's text, which item 2 makes "16 号".
  EXPECT_EQ(driver_->Text(L"status"), L"字号 16 号");
  ui::TestDriver::Pump();
  EXPECT_FALSE(combo->IsDropped());
  combo->SelectItem(0);  // no event
  EXPECT_EQ(driver_->Text(L"status"), L"字号 16 号");

  driver_->Click(L"agree");
  EXPECT_TRUE(static_cast<ui::CheckBox*>(driver_->Find(L"agree"))->IsSelected());

  driver_->Click(L"tab_misc");
  // The layout is updated after the page switch, so GetPos gives the slider's position on the
  // shown page.
  window_->UpdateLayout();
  ui::UiRect r = driver_->Find(L"slider")->GetPos();
  // The drag runs from near the left edge to three quarters of the width, so the value should end
  // near 75.
  driver_->Drag(ui::CPoint(r.left + 2, r.top + 5), ui::CPoint(r.left + r.GetWidth() * 3 / 4, r.top + 5));
  EXPECT_NEAR(static_cast<ui::Progress*>(driver_->Find(L"slider"))->GetValue(), 75, 1.5);
  // The slider's value-change handler writes 滑块 followed by the value.
  EXPECT_EQ(driver_->Text(L"status").substr(0, 3), L"滑块 ");
}

TEST_F(Gallery, PicturesOfEveryKindDecode) {
  struct Case {
    const char* file;
    int width;
    std::size_t frames;
  } cases[] = {{"eye.png", 18, 1}, {"head.jpg", 40, 1}, {"icon.bmp", 16, 1}, {"anim.gif", 20, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    auto data = ui::ImageCache::Instance().Load(ui_test::DataDir() / "images" / c.file);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->width, c.width);
    EXPECT_EQ(data->frames.size(), c.frames);
  }
  // A file that is not a picture gives no data.
  EXPECT_EQ(ui::ImageCache::Instance().Load(ui_test::DataDir() / "skins/gallery.xml"), nullptr);
  ui::Control* gif = driver_->Find(L"gif");
  EXPECT_TRUE(gif->IsGifPlaying());
  // The frames change on their own: the picture's pixels differ over time.
  auto pixel = [&] {
    window_->PaintNow();
    ui::UiRect r = gif->GetPos();
    cairo_surface_t* s = window_->GetSurface();
    const unsigned char* d = cairo_image_surface_get_data(s);
    return *reinterpret_cast<const uint32_t*>(d + (r.top + 5) * cairo_image_surface_get_stride(s) + (r.left + 5) * 4);
  };
  uint32_t first = pixel();
  // RunUntil keeps running the loop until a painted pixel differs from the first one.
  EXPECT_TRUE(ui::TestDriver::RunUntil([&] { return pixel() != first; }));
  gif->StopGifPlay();
  EXPECT_FALSE(gif->IsGifPlaying());
}

TEST_F(Gallery, EachPageLooksLikeItsReviewedPicture) {
  driver_->Click(L"account");
  driver_->Type(L"客服 agent");
  driver_->Find(L"gif")->StopGifPlay();  // still frames for the comparison
  for (const char* page : {"tab_edit", "tab_list", "tab_misc"}) {
    SCOPED_TRACE(page);
    driver_->Click(nbase::UTF8ToUTF16(page));
    // The list page gets 20 more rows, a selected second row and a scroll offset of 45, so its
    // picture shows a selection and a part-scrolled list.
    if (std::string(page) == "tab_list") {
      for (int i = 0; i < 20; ++i) driver_->Click(L"add_row");
      auto* rows = static_cast<ui::ListBox*>(driver_->Find(L"rows"));
      rows->SelectItem(1, false, false);
      rows->SetScrollPosY(45);
    }
    // page + 4 skips "tab_", so "tab_edit" gives gallery_edit.png.
    std::string name = std::string("gallery_") + (page + 4) + ".png";
    std::filesystem::path out = std::filesystem::temp_directory_path() / ("orv_" + name);
    ASSERT_TRUE(driver_->SavePng(out));
    std::filesystem::path reference = ui_test::DataDir() / name;
    // With ORV_UPDATE_REFERENCE set, the new picture replaces the reference, so the comparison
    // that follows cannot fail. The new picture must be looked over by hand.
    if (std::getenv("ORV_UPDATE_REFERENCE")) {
      std::filesystem::copy_file(out, reference, std::filesystem::copy_options::overwrite_existing);
    }
    ASSERT_TRUE(std::filesystem::exists(reference)) << "no reference picture; run with ORV_UPDATE_REFERENCE=1 and review it";
    // The page fails once 2% or more of its pixels differ.
    EXPECT_LT(DifferentPixels(out, reference), 0.02) << "compare " << out << " with " << reference;
  }
}

}  // namespace

namespace {

TEST(ImageCacheTest, PicturesOverThePixelLimitAreRefused) {
  ui::ImageCache& cache = ui::ImageCache::Instance();
  // The limit is saved and put back at the end, because the cache instance is shared with every
  // other test.
  long long saved = cache.GetPixelLimit();
  // Starting from an empty cache makes each Load below decode the file under the limit then in
  // force.
  cache.Clear();
  // 18 x 18 is 324 pixels, which is over 100, so the picture is refused.
  cache.SetPixelLimit(100);  // eye.png has 18 x 18
  EXPECT_EQ(cache.Load(ui_test::DataDir() / "images/eye.png"), nullptr);
  // The limit is 800 pixels, and each 20 x 20 frame has 400. Two frames fit, and the third would
  // bring the total to 1200, so the GIF is kept with two frames instead of being refused.
  cache.SetPixelLimit(20 * 20 * 2);  // two of the GIF's three frames
  auto gif = cache.Load(ui_test::DataDir() / "images/anim.gif");
  ASSERT_NE(gif, nullptr);
  EXPECT_EQ(gif->frames.size(), 2u);
  cache.SetPixelLimit(saved);
  // The cache is cleared again so eye.png decodes anew under the restored limit.
  cache.Clear();
  EXPECT_NE(cache.Load(ui_test::DataDir() / "images/eye.png"), nullptr);
}

}  // namespace

namespace {

TEST(ImageCacheTest, APictureIsSharedWhileShownAndFreedWhenNothingShowsIt) {
  ui::ImageCache& cache = ui::ImageCache::Instance();
  cache.Clear();
  std::filesystem::path file = ui_test::DataDir() / "images/thumb.png";
  auto shown = cache.Load(file);
  ASSERT_NE(shown, nullptr);
  // While a holder keeps the picture, a second load returns the same object.
  EXPECT_EQ(cache.Load(file), shown);  // one decoded copy for every control
  std::weak_ptr<ui::ImageData> watch = shown;
  // Dropping the only holder here frees the picture, which shows the cache keeps no owning
  // reference.
  shown.reset();
  // Pictures of a long session (chat pictures, faces) must not pile up.
  EXPECT_TRUE(watch.expired());
  // After the picture has been freed, a new load decodes it again.
  EXPECT_NE(cache.Load(file), nullptr);
}

}  // namespace
