// Every tool of the capture window draws its unit into the finished
// picture: compared with a stored picture (text may differ by its font's
// version, so only its box is compared loosely). The window with its
// annotations is saved for review as docs/screenshots/screenshot-tool.png
// when ORV_UPDATE_SCREENSHOTS is set; ORV_UPDATE_GOLDENS rewrites the
// stored picture.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "framework/ui/headless_host.h"
#include "framework/ui/test_driver.h"
#include "media/capture_test_util.h"
#include "media/screen_capture_host.h"
#include "media/screen_edit.h"
#include "media/screen_wnd.h"
#include "platform/screen.h"

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;
const ui::UiRect kSel(40, 40, 519, 379);
// The text unit's box, in the picture's coordinates.
const ui::UiRect kTextBox(60 - 40, 140 - 40, 260 - 40 + 1, 200 - 40 + 1);

class ScreenWndDrawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    capture_test::StartKit();
    desktop = capture_test::MakeFakeDesktop(kWidth, kHeight);
    auto screen = std::make_unique<platform::FakeScreen>();
    screen->SetPicture(platform::ScreenPicture{desktop.width, desktop.height, desktop.pixels});
    platform::SetScreen(std::move(screen));
    ASSERT_TRUE(ScreenCaptureHost::Instance()->StartCapture(nullptr, L"", nullptr, nullptr));
    window = ScreenCaptureHost::Instance()->GetCaptureWindow();
    driver = std::make_unique<ui::TestDriver>(window);
    window->PaintNow();
  }
  void TearDown() override {
    if (ScreenCaptureHost::Instance()->GetCaptureWindow()) window->Destroy();
    ui::TestDriver::Pump();
    platform::SetScreen(nullptr);
  }
  void Send(UINT msg, ui::CPoint pt) { window->SendMessage(msg, MK_LBUTTON, MAKELPARAM(pt.x, pt.y)); }
  void Stroke(const std::vector<ui::CPoint>& points) {
    Send(WM_LBUTTONDOWN, points.front());
    for (std::size_t i = 1; i < points.size(); ++i) Send(WM_MOUSEMOVE, points[i]);
    Send(WM_LBUTTONUP, points.back());
    window->PaintNow();
  }
  void Tool(const wchar_t* option) {
    ASSERT_TRUE(driver->Click(option));
    window->PaintNow();
  }
  void DrawEveryUnit() {
    driver->MoveMouse({5, 590});
    driver->Drag({kSel.left, kSel.top}, {kSel.right, kSel.bottom});
    window->PaintNow();
    Tool(L"rectangle_option");
    Tool(L"brush2");
    Stroke({{60, 60}, {160, 120}});
    Tool(L"ellipse_option");
    Tool(L"color6");
    Stroke({{180, 60}, {280, 120}});
    Tool(L"line_option");
    Tool(L"color4");
    Stroke({{300, 60}, {400, 120}});
    Tool(L"arrow_option");
    Tool(L"color1");
    Stroke({{420, 120}, {500, 60}});
    Tool(L"brush_option");
    Tool(L"color2");
    Stroke({{300, 150}, {340, 190}, {380, 150}, {420, 190}, {460, 150}});
    Tool(L"mosaic_option");
    Tool(L"brush3");
    Stroke({{80, 270}, {160, 300}, {240, 270}});
    Tool(L"gauss_option");
    Stroke({{300, 270}, {480, 280}});
    Tool(L"text_option");
    Tool(L"color1");
    Stroke({{60, 140}, {260, 200}});
    driver->Type(L"Orvanta 截图 12:30");
    window->PaintNow();
  }

  capture_test::FakeDesktop desktop;
  ui::ScreenWnd* window = nullptr;
  std::unique_ptr<ui::TestDriver> driver;
};

TEST_F(ScreenWndDrawTest, EachToolDrawsOneUnitIntoTheFinishedPicture) {
  DrawEveryUnit();
  if (std::getenv("ORV_UPDATE_SCREENSHOTS")) {
    driver->SavePng(std::filesystem::path(ORV_SOURCE_DIR) / "docs/screenshots/screenshot-tool.png");
  }
  ASSERT_TRUE(window->FinishCapture());
  EXPECT_EQ(window->GetCanvas()->GetUndoStack().size(), 8u);
  const std::filesystem::path png = window->GetResultPath();
  const std::filesystem::path golden = std::filesystem::path(ORV_TEST_DATA_DIR) / "capture_units.png";
  if (std::getenv("ORV_UPDATE_GOLDENS")) {
    std::filesystem::copy_file(png, golden, std::filesystem::copy_options::overwrite_existing);
  }
  int w = 0, h = 0, gw = 0, gh = 0;
  std::vector<std::uint32_t> got, want;
  ASSERT_TRUE(capture_test::ReadPng(png, &w, &h, &got));
  ASSERT_TRUE(capture_test::ReadPng(golden, &gw, &gh, &want));
  ASSERT_EQ(w, kSel.GetWidth() + 1);
  ASSERT_EQ(h, kSel.GetHeight() + 1);
  ASSERT_EQ(w, gw);
  ASSERT_EQ(h, gh);
  long text_diff = 0;
  int text_pixels = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * w + x;
      if (kTextBox.IsPointIn({x, y})) {
        ++text_pixels;
        text_diff += got[i] != want[i];
        continue;
      }
      ASSERT_EQ(got[i], want[i]) << "at " << x << "," << y;
    }
  }
  // Glyphs may move a pixel between font versions; most of the box stays.
  EXPECT_LT(text_diff, text_pixels / 5);
  // The text was drawn at all: red ink in its box.
  int red = 0;
  for (int y = kTextBox.top; y < kTextBox.bottom; ++y)
    for (int x = kTextBox.left; x < kTextBox.right; ++x) red += ((got[static_cast<std::size_t>(y) * w + x] >> 16) & 0xFF) > 200 && (got[static_cast<std::size_t>(y) * w + x] & 0xFF) < 80;
  EXPECT_GT(red, 50);
}

TEST_F(ScreenWndDrawTest, MosaicAndBlurPixelsDifferFromTheScreensAndMosaicCellsAreUniform) {
  DrawEveryUnit();
  ASSERT_TRUE(window->FinishCapture());
  int w = 0, h = 0;
  std::vector<std::uint32_t> got;
  ASSERT_TRUE(capture_test::ReadPng(window->GetResultPath(), &w, &h, &got));
  auto shot = [&](int x, int y) { return got[static_cast<std::size_t>(y - kSel.top) * w + (x - kSel.left)]; };
  auto screen = [&](int x, int y) { return desktop.pixels[static_cast<std::size_t>(y) * kWidth + x]; };
  // Along the blur stroke (pen 30 around y 270..280) the covered text
  // lines are smeared: none of their pixels is the screen's own.
  const std::uint32_t line_grey = screen(100, 273);
  int same = 0, total = 0;
  for (int x = 320; x <= 460; ++x) {
    for (int y = 266; y <= 284; ++y) {
      if (screen(x, y) != line_grey) continue;
      ++total;
      same += shot(x, y) == screen(x, y);
    }
  }
  ASSERT_GT(total, 100);
  EXPECT_LT(same, total / 20) << "blur";
  // The mosaic's cells (5 pixels, laid from the screen's origin) are
  // uniform well inside the stroke.
  for (int y0 = 275; y0 <= 280; y0 += 5) {
    for (int x0 = 90; x0 <= 110; x0 += 5) {
      for (int y = y0; y < y0 + 5; ++y)
        for (int x = x0; x < x0 + 5; ++x) ASSERT_EQ(shot(x, y), shot(x0, y0)) << x << "," << y;
    }
  }
  same = total = 0;
  for (int x = 90; x < 115; ++x) {
    for (int y = 275; y < 285; ++y) {
      ++total;
      same += shot(x, y) == screen(x, y);
    }
  }
  // Uniform parts of the screen stay uniform; its detail (the edges of the
  // lines) does not survive.
  EXPECT_GT(total - same, total / 4) << "mosaic";
}

}  // namespace
