// The viewer on a real display: the wheel and drags come from the X server
// (xdotool), as a person's mouse gives them.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include "framework/base/sanitizer_slowdown.h"
#include "framework/base/string_util.h"
#include "framework/host/display_host.h"
#include "framework/ui/private_kit_test_util.h"
#include "framework/ui/test_driver.h"
#include "framework/ui/window_host.h"
#include "media/image_preview_host.h"
#include "media/image_view_form.h"
#include "media/media_test_util.h"
#include "media/ui_image_view.h"
#include "xdotool_test_util.h"

namespace {

using std::chrono::milliseconds;

// Limits of the waits below: they only end a hang, long against a display
// on a loaded machine.
constexpr milliseconds kHangGuard{30000 * nbase::kSanitizerSlowdown};

using test_util::Xdotool;

// Writes a screen point as "x y", the form xdotool's mousemove takes: (640, 360) gives "640 360".
std::string At(ui::CPoint screen) { return std::to_string(screen.x) + " " + std::to_string(screen.y); }

void Settle(int ms = 150) {
  // The condition never holds, so RunUntil always runs the UI loop for the full ms, letting events
  // from the X server reach the window between xdotool steps.
  ui::TestDriver::RunUntil([] { return false; }, milliseconds(ms));
}

class ImageViewFormGtkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::TestDriver::EnsureUiThread();
    // With ORV_HEADLESS unset, InstallDisplayHost can choose GTK; the assertion stops the test
    // unless a GTK host was installed.
    unsetenv("ORV_HEADLESS");
    ASSERT_EQ(host::InstallDisplayHost(), host::HostKind::kGtk) << "needs an X display (run under xvfb-run)";
    kit_test::StartKitInPrivateHome("orv_viewer_gtk");
  }
  void TearDown() override {
    // Destroying every window and pumping once keeps one test's form from reaching into the next.
    for (ui::Window* w : ui::GetAllWindows()) w->Destroy();
    ui::TestDriver::Pump();
  }
  ImageViewForm* Open(const std::filesystem::path& picture) {
    ImagePreviewHost::Instance()->Show(nbase::UTF8ToUTF16(picture.u8string()), true, false, L"");
    ImageViewForm* form = ImagePreviewHost::Instance()->GetForm();
    // Null when the preview host made no form; otherwise it waits for a native window id, which
    // xdotool needs to aim at the window.
    if (!form) return nullptr;
    EXPECT_TRUE(ui::TestDriver::RunUntil([&] { return form->GetHost()->GetNativeId() != 0; }, kHangGuard));
    Settle(400);  // mapped and drawn
    return form;
  }
};

TEST_F(ImageViewFormGtkTest, RealWheelZoomsAndRealDragPans) {
  std::filesystem::path picture = media_test::ScratchFolder() / "gtk_wide.png";
  ASSERT_TRUE(media_test::MakePicture(picture, 3000, 1000));
  ImageViewForm* form = Open(picture);
  ASSERT_TRUE(form);
  auto* view = dynamic_cast<UiImageView*>(form->FindControl(L"image_view"));
  ASSERT_TRUE(view);
  float fitted = view->GetScale();
  ASSERT_GT(fitted, 0.1f);

  // The zoom shows its scale for two seconds, which a stalled test can
  // miss when it looks: the showing itself is caught instead, once the
  // opening's own tip has gone.
  ui::Control* tip = form->FindControl(L"scale_info_bg");
  ui::Control* tip_text = form->FindControl(L"scale_info");
  ASSERT_TRUE(tip && tip_text);
  // Waiting for the opening tip to hide first means any later change to visible comes from the
  // zoom.
  ASSERT_TRUE(ui::TestDriver::RunUntil([tip] { return !tip->IsVisible(); }, kHangGuard));
  const std::wstring opening_text = tip_text->GetText();
  // Shared, so the handler's copy and the test read the same string.
  auto shown_text = std::make_shared<std::wstring>();
  tip->AttachVisibleChange([tip, tip_text, shown_text](ui::EventArgs*) {
    // The text is recorded at the moment the tip appears, so the check still passes if the tip has
    // hidden again when the test looks.
    if (tip->IsVisible()) *shown_text = tip_text->GetText();
    return true;
  });

  ui::UiRect pic = view->GetPictureRect();
  ui::CPoint middle = form->ClientToScreen(ui::CPoint((pic.left + pic.right) / 2, (pic.top + pic.bottom) / 2));
  // --sync waits until the pointer is really at the middle; in X, button 4 is the wheel turned up.
  ASSERT_EQ(Xdotool("mousemove --sync " + At(middle) + " click 4"), 0);
  EXPECT_TRUE(ui::TestDriver::RunUntil([&] { return view->GetScale() > fitted; }, kHangGuard));
  // One wheel step adds exactly 0.1 to the fitted scale.
  EXPECT_FLOAT_EQ(view->GetScale(), fitted + 0.1f);
  EXPECT_FALSE(shown_text->empty()) << "the zoom shows its scale";
  EXPECT_NE(*shown_text, opening_text) << "the tip shows the new scale";
  ASSERT_EQ(Xdotool("click 5"), 0);
  // Button 5 is the wheel down; the bound fitted + 0.05 accepts the return to fitted despite float
  // rounding.
  EXPECT_TRUE(ui::TestDriver::RunUntil([&] { return view->GetScale() < fitted + 0.05f; }, kHangGuard));

  // At 1:1 the picture is wider and taller than the control: a drag pans it.
  view->SetScale(1.0f);
  // Painting at once lays the view out at 1:1 before its drag state is checked.
  form->PaintNow();
  ASSERT_TRUE(view->IsDraggable());
  ui::UiRect window_before = form->GetWindowPos();
  ui::CPoint from = form->ClientToScreen(ui::CPoint(800, 300));
  ui::CPoint to(from.x - 120, from.y - 40);
  // A press, a move halfway, then a move and release, with Settle between, so the viewer sees
  // press, motion and release apart.
  ASSERT_EQ(Xdotool("mousemove --sync " + At(from) + " mousedown 1"), 0);
  Settle();
  ASSERT_EQ(Xdotool("mousemove --sync " + At(ui::CPoint(from.x - 60, from.y - 20))), 0);
  Settle();
  ASSERT_EQ(Xdotool("mousemove --sync " + At(to) + " mouseup 1"), 0);
  // The pointer goes 120 left and 40 up, and the offsets become +120 and +40: they run against the
  // pointer's direction.
  EXPECT_TRUE(ui::TestDriver::RunUntil([&] { return view->GetOffsetX() == 120 && view->GetOffsetY() == 40; },
                                       kHangGuard))
      << view->GetOffsetX() << "," << view->GetOffsetY();
  EXPECT_EQ(form->GetWindowPos(), window_before) << "panning leaves the window where it is";
}

TEST_F(ImageViewFormGtkTest, DraggingAFittedPictureMovesTheWindow) {
  std::filesystem::path picture = media_test::ScratchFolder() / "gtk_small.png";
  ASSERT_TRUE(media_test::MakePicture(picture, 300, 200));
  ImageViewForm* form = Open(picture);
  ASSERT_TRUE(form);
  ui::UiRect before = form->GetWindowPos();
  ui::CPoint from = form->ClientToScreen(ui::CPoint(350, 250));
  ui::CPoint to(from.x + 90, from.y + 60);
  ASSERT_EQ(Xdotool("mousemove --sync " + At(from) + " mousedown 1"), 0);
  Settle();
  ASSERT_EQ(Xdotool("mousemove --sync " + At(ui::CPoint(from.x + 30, from.y + 20))), 0);
  Settle();
  ASSERT_EQ(Xdotool("mousemove --sync " + At(to)), 0);
  Settle();
  // Here the release comes on its own after a pause, so the last move is handled before the button
  // goes up.
  ASSERT_EQ(Xdotool("mouseup 1"), 0);
  EXPECT_TRUE(ui::TestDriver::RunUntil([&] { return form->GetWindowPos().left != before.left; }, kHangGuard));
  // Two pixels either way allow for the window manager placing the moved window.
  EXPECT_NEAR(form->GetWindowPos().left - before.left, 90, 2);
  EXPECT_NEAR(form->GetWindowPos().top - before.top, 60, 2);
  auto* view = dynamic_cast<UiImageView*>(form->FindControl(L"image_view"));
  // The offset staying 0 shows the drag moved the window, not the picture.
  EXPECT_EQ(view->GetOffsetX(), 0);
}

}  // namespace
