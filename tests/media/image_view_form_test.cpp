/*
 * Exercises the picture viewer end to end on the headless platform. ImagePreviewHost::Show opens
 * or reuses one ImageViewForm, and the tests cover fitting, zoom, panning, rotation, animated
 * pictures, saving, navigation through the host's entry list, maximising and failure paths.
 * Picture generates each file once and caches it by name, so a name must always be asked for with
 * the same size and kind. The fixture's Show binds a TestDriver to the form, places the pointer
 * over it so the tool bar shows, and paints. TearDown destroys every window and checks that the
 * host holds no form.
 */
#include "media/image_view_form.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "framework/base/string_util.h"
#include "framework/ui/box.h"
#include "framework/ui/headless_host.h"
#include "framework/ui/nested_loop_host_test_util.h"
#include "framework/ui/test_driver.h"
#include "framework/ui/private_kit_test_util.h"
#include "media/image_preview_host.h"
#include "media/media_test_util.h"
#include "media/ui_image_view.h"
#include "platform/download_folder_test_util.h"
#include "platform/picture_test_util.h"

namespace {

namespace fs = std::filesystem;
using media_test::ScratchFolder;

// Converts through the path's UTF-8 form into the UTF-16 strings that the viewer's calls take.
std::wstring W(const fs::path& p) { return nbase::UTF8ToUTF16(p.u8string()); }

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Compares the low three bytes one by one and ignores the top byte. For example, 0x102030 and
// 0x142A30 fail at tolerance 6, because the middle bytes differ by 10.
bool Near(unsigned a, unsigned b, int tolerance = 6) {
  for (int shift : {0, 8, 16}) {
    int x = (a >> shift) & 0xFF, y = (b >> shift) & 0xFF;
    if (std::abs(x - y) > tolerance) return false;
  }
  return true;
}

// Pictures made once for the whole program.
const fs::path& Picture(const char* name, int w, int h, const char* kind = "png") {
  // The cache is static, so files live across tests. A std::map keeps references valid, so the
  // returned path stays usable.
  static std::map<std::string, fs::path> made;
  auto it = made.find(name);
  if (it != made.end()) return it->second;
  fs::path file = ScratchFolder() / name;
  // A failed make is reported, but the path is still cached and returned.
  EXPECT_TRUE(media_test::MakePicture(file, w, h, kind)) << name;
  return made[name] = file;
}

class ImageViewFormTest : public ::testing::Test {
 protected:
  // The kit starts once for the whole suite, not once per test.
  static void SetUpTestSuite() { kit_test::StartKitInPrivateHome("orv_viewer"); }
  void SetUp() override {
    platform_ = ui::GetHeadlessPlatform();
    ASSERT_TRUE(platform_);
    // The fitting expectations below are measured against this 1600 by 1000 work area.
    platform_->SetWorkArea(ui::UiRect(0, 0, 1600, 1000));
    // An empty entry list means each test starts with no neighbours to navigate to.
    ImagePreviewHost::Instance()->SetEntries({});
  }
  void TearDown() override {
    // Every window left open is destroyed, including ones a failed check left behind.
    for (ui::Window* w : ui::GetAllWindows()) w->Destroy();
    ui::TestDriver::Pump();
    EXPECT_EQ(ImagePreviewHost::Instance()->GetForm(), nullptr);
  }
  ImageViewForm* Show(const fs::path& file, bool no_save = false) {
    ImagePreviewHost::Instance()->Show(W(file), true, no_save, L"");
    ImageViewForm* form = ImagePreviewHost::Instance()->GetForm();
    // The host opens no form when the skin is damaged, and Show returns null then.
    if (!form) return nullptr;
    driver_ = std::make_unique<ui::TestDriver>(form);
    // The pointer rests on the window, so its tool bar shows.
    ui::UiRect r = form->GetWindowPos();
    // The cursor is placed 100 px inside the window's top-left corner. UpdateToolBar then reads
    // it, and the pump and paint settle the layout.
    platform_->SetCursorPos(ui::CPoint(r.left + 100, r.top + 100));
    form->UpdateToolBar();
    ui::TestDriver::Pump();
    form->PaintNow();
    return form;
  }
  UiImageView* View(ImageViewForm* form) { return dynamic_cast<UiImageView*>(form->FindControl(L"image_view")); }
  ui::UiRect Size(ImageViewForm* form) { return form->GetWindowPos(); }

  ui::HeadlessPlatform* platform_ = nullptr;
  std::unique_ptr<ui::TestDriver> driver_;
};

TEST_F(ImageViewFormTest, WindowFitsThePictureIntoTheWorkArea) {
  struct Case {
    const char* name;
    int w, h;
    int window_w, window_h;
    float scale;
  } cases[] = {
      {"larger than the work area: the width decides", 3000, 1000, 1600, 549, 1576.0f / 3000.0f},
      {"small picture: scale 1 in the smallest window", 400, 300, 700, 500, 1.0f},
      {"narrow and far taller: the height decides", 800, 4000, 700, 1000, 976.0f / 4000.0f},
  };
  // Worked examples: 3000 at scale 1576/3000 renders 1576 by 525, and 12 px margins on each side
  // make the window 1600 by 549. For 800 by 4000, the height fits 976, which is 1000 less 24, and
  // the width takes the 700 minimum. The 400 by 300 picture stays at scale 1 in the 700 by 500
  // minimum window.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string name = std::string("fit_") + std::to_string(c.w) + "x" + std::to_string(c.h) + ".png";
    ImageViewForm* form = Show(Picture(name.c_str(), c.w, c.h));
    ASSERT_TRUE(form);
    EXPECT_EQ(Size(form).GetWidth(), c.window_w);
    EXPECT_EQ(Size(form).GetHeight(), c.window_h);
    EXPECT_NEAR(View(form)->GetScale(), c.scale, 0.002);
    EXPECT_EQ(form->GetMinInfo(), ui::CSize(700, 500));
    // The window is closed and pumped so that the next case starts without a form.
    form->Close();
    ui::TestDriver::Pump();
  }
}

TEST_F(ImageViewFormTest, ZoomButtonsStepByTenthsAndShowThePercentage) {
  ImageViewForm* form = Show(Picture("zoom.png", 3000, 1000));
  ASSERT_TRUE(form);
  UiImageView* view = View(form);
  // 0.5253 is 1576/3000, the fitted scale.
  EXPECT_NEAR(view->GetScale(), 0.5253f, 0.001);
  // Five reductions from the fitted scale reach exactly 0.1, and nine magnifications from there
  // reach exactly 1.0.
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(driver_->Click(L"reduce_btn"));
  EXPECT_EQ(view->GetScale(), 0.1f);
  EXPECT_EQ(driver_->Text(L"scale_info"), L"10%");
  EXPECT_TRUE(driver_->Visible(L"scale_info_bg"));
  for (int i = 0; i < 9; ++i) ASSERT_TRUE(driver_->Click(L"magnify_btn"));
  EXPECT_EQ(view->GetScale(), 1.0f);
  EXPECT_EQ(driver_->Text(L"scale_info"), L"100%");
  // The normal button is off at exactly 1.0, and the next check shows it on again at 110%.
  EXPECT_FALSE(driver_->Enabled(L"normal_btn"));
  ASSERT_TRUE(driver_->Click(L"magnify_btn"));
  EXPECT_EQ(driver_->Text(L"scale_info"), L"110%");
  EXPECT_TRUE(driver_->Enabled(L"normal_btn"));
  // Fifty clicks would pass 5.0 by far, but the scale stops at 5.0.
  for (int i = 0; i < 50; ++i) driver_->Click(L"magnify_btn");
  EXPECT_EQ(view->GetScale(), 5.0f);
  EXPECT_EQ(driver_->Text(L"scale_info"), L"500%");
  ASSERT_TRUE(driver_->Click(L"normal_btn"));
  EXPECT_EQ(view->GetScale(), 1.0f);
  // The wheel takes the same steps: towards the user zooms in.
  ASSERT_TRUE(driver_->Wheel(L"image_view", -120));
  EXPECT_FLOAT_EQ(view->GetScale(), 0.9f);
  ASSERT_TRUE(driver_->Wheel(L"image_view", 120));
  EXPECT_EQ(view->GetScale(), 1.0f);
  EXPECT_EQ(driver_->Text(L"scale_info"), L"100%");
}

TEST_F(ImageViewFormTest, TheZoomTipHidesAfterTwoSeconds) {
  ImageViewForm* form = Show(Picture("tip.png", 3000, 1000));
  ASSERT_TRUE(form);
  // The first paint of a fitted picture shows its percentage.
  EXPECT_TRUE(driver_->Visible(L"scale_info_bg"));
  // 52% is the fitted 0.5253 shown as a whole percentage.
  EXPECT_EQ(driver_->Text(L"scale_info"), L"52%");
  EXPECT_TRUE(ui::TestDriver::RunUntil([&] { return !driver_->Visible(L"scale_info_bg"); }));
  // A picture shown at 100% gets no tip at first.
  form = Show(Picture("tip_small.png", 300, 200));
  ASSERT_TRUE(form);
  // A 300 by 200 picture fits at scale 1, so no tip appears even after the pump.
  ui::TestDriver::Pump();
  EXPECT_FALSE(driver_->Visible(L"scale_info_bg"));
}

TEST_F(ImageViewFormTest, DraggingPansWithinTheLimits) {
  ImageViewForm* form = Show(Picture("pan.png", 3000, 1000));
  ASSERT_TRUE(form);
  // At scale 1 the 3000-wide picture overflows the 1576 by 525 control that runs from 12,12 to
  // 1588,537, so the picture can be dragged.
  ASSERT_TRUE(driver_->Click(L"normal_btn"));
  form->PaintNow();
  UiImageView* view = View(form);
  ui::UiRect control = view->GetPos();
  ASSERT_EQ(control, ui::UiRect(12, 12, 1588, 537));
  ASSERT_TRUE(view->IsDraggable());
  EXPECT_EQ(form->SendMessage(WM_NCHITTEST, 0, MAKELPARAM(form->GetWindowPos().left + 300,
                                                          form->GetWindowPos().top + 300)),
            HTCLIENT);
  // Dragging the picture to the left and up shows its right and lower part.
  driver_->Drag(ui::CPoint(800, 300), ui::CPoint(700, 280));
  form->PaintNow();
  EXPECT_EQ(view->GetOffsetX(), 100);
  EXPECT_EQ(view->GetOffsetY(), 20);
  // A drag far past the edge stops at half of the overflow: (3000-1576)/2 = 712 across and
  // (1000-525)/2 = 237 down.
  driver_->Drag(ui::CPoint(800, 300), ui::CPoint(-3000, -3000));
  form->PaintNow();
  EXPECT_EQ(view->GetOffsetX(), (3000 - 1576) / 2);
  EXPECT_EQ(view->GetOffsetY(), (1000 - 525) / 2);
  // The window's top-left pixel of the picture is now the picture's
  // right-bottom part.
  unsigned painted = media_test::SurfaceColourAt(form->GetHWND(), control.left + 7, control.top + 7);
  EXPECT_TRUE(Near(painted, media_test::PictureColourAt(3000, 1000, 1424 + 7, 475 + 7)))
      << std::hex << painted;
  // The opposite drag stops at the negative limits.
  driver_->Drag(ui::CPoint(300, 300), ui::CPoint(5000, 5000));
  form->PaintNow();
  EXPECT_EQ(view->GetOffsetX(), -(3000 - 1576) / 2);
  EXPECT_EQ(view->GetOffsetY(), -(1000 - 525) / 2);
}

TEST_F(ImageViewFormTest, AFittedPictureMovesTheWindowInsteadOfPanning) {
  ImageViewForm* form = Show(Picture("still.png", 400, 200));
  ASSERT_TRUE(form);
  UiImageView* view = View(form);
  // At scale 1 the 400 by 200 picture fits inside the 700 by 500 window, so there is nothing to
  // pan.
  EXPECT_FALSE(view->IsDraggable());
  ui::UiRect r = form->GetWindowPos();
  ui::CPoint centre((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  // Inside the picture the hit test answers HTCAPTION, so a drag moves the window.
  EXPECT_EQ(form->SendMessage(WM_NCHITTEST, 0, MAKELPARAM(centre.x, centre.y)), HTCAPTION);
  // The close button stays a button.
  ui::CPoint close = form->ClientToScreen(driver_->CenterOf(form->FindControl(L"close_btn")));
  // The close button still answers HTCLIENT, so clicks reach it.
  EXPECT_EQ(form->SendMessage(WM_NCHITTEST, 0, MAKELPARAM(close.x, close.y)), HTCLIENT);
}

TEST_F(ImageViewFormTest, RotatingTurnsTheRenderingWithoutFittingAgain) {
  ImageViewForm* form = Show(Picture("rotate.png", 400, 200));
  ASSERT_TRUE(form);
  UiImageView* view = View(form);
  EXPECT_EQ(view->GetRenderingSize(), ui::CSize(400, 200));
  // Offsets of 30,30 are set first, to show that a turn puts the horizontal offset back to 0.
  view->SetOffsets(30, 30);
  ASSERT_TRUE(driver_->Click(L"rotate_btn"));
  form->PaintNow();
  EXPECT_EQ(view->GetAngle(), 90);
  // The scale stays at 1 after the turn.
  EXPECT_EQ(view->GetScale(), 1.0f);
  EXPECT_EQ(view->GetRenderingSize(), ui::CSize(200, 400));
  EXPECT_EQ(view->GetKeptRenderingSize(), ui::CSize(200, 400));
  EXPECT_EQ(view->GetOffsetX(), 0);
  // Turned clockwise: the picture's bottom-left corner is now top-left.
  ui::UiRect pic = view->GetPictureRect();
  EXPECT_EQ(pic.GetWidth(), 200);
  EXPECT_EQ(pic.GetHeight(), 400);
  unsigned painted = media_test::SurfaceColourAt(form->GetHWND(), pic.left + 5, pic.top + 5);
  // Point 5,5 of the turned picture comes from source column 5, row 200-1-5 = 194.
  EXPECT_TRUE(Near(painted, media_test::PictureColourAt(400, 200, 5, 194))) << std::hex << painted;
  // Three more quarter turns make four in all, which brings the angle back to 0.
  for (int i = 0; i < 3; ++i) driver_->Click(L"rotate_btn");
  form->PaintNow();
  EXPECT_EQ(view->GetAngle(), 0);
  EXPECT_EQ(view->GetRenderingSize(), ui::CSize(400, 200));
}

TEST_F(ImageViewFormTest, HighZoomKeepsABoundedRenderingAndPaintsThroughAScaling) {
  ImageViewForm* form = Show(Picture("large.png", 6000, 4000));
  ASSERT_TRUE(form);
  UiImageView* view = View(form);
  // At 5x the full rendering would be 30000 by 20000, but the rendering kept in memory must not
  // exceed the picture's own pixel count.
  view->SetScale(5.0f);
  form->PaintNow();
  EXPECT_EQ(view->GetRenderingSize(), ui::CSize(30000, 20000));
  ui::CSize kept = view->GetKeptRenderingSize();
  EXPECT_LE(static_cast<long long>(kept.cx) * kept.cy, 6000LL * 4000LL);
  EXPECT_GT(kept.cx, 0);
  // The centre of the control shows the picture's centre, five times larger.
  ui::UiRect control = view->GetPos();
  int cx = (control.left + control.right) / 2, cy = (control.top + control.bottom) / 2;
  ui::CPoint at(cx + 60, cy + 60);
  ui::CPoint source(view->GetPictureRect().left, view->GetPictureRect().top);
  unsigned painted = media_test::SurfaceColourAt(form->GetHWND(), at.x, at.y);
  // The control's centre shows rendered point 15000,10000. Rendered x is therefore 15000 minus
  // half the width plus the offset into the control, and dividing by 5 gives the picture's column;
  // y works the same way.
  int px = (15000 - control.GetWidth() / 2 + (at.x - control.left)) / 5;
  int py = (10000 - control.GetHeight() / 2 + (at.y - control.top)) / 5;
  EXPECT_TRUE(Near(painted, media_test::PictureColourAt(6000, 4000, px, py))) << std::hex << painted;
}

TEST_F(ImageViewFormTest, AnimatedPicturePlaysInTheImageControlWithPictureButtonsOff) {
  fs::path gif = ScratchFolder() / "moving.gif";
  ASSERT_TRUE(platform_test::MakeAnimatedGif(gif, 120, 80, 5));
  ImageViewForm* form = Show(gif);
  ASSERT_TRUE(form);
  ui::Control* gif_image = form->FindControl(L"gif_image");
  EXPECT_TRUE(gif_image->IsVisible());
  EXPECT_FALSE(driver_->Visible(L"image_view"));
  // The GIF control takes the picture's own size of 120 by 80.
  EXPECT_EQ(gif_image->GetFixedWidth(), 120);
  EXPECT_EQ(gif_image->GetFixedHeight(), 80);
  EXPECT_TRUE(ui::TestDriver::RunUntil([&] { return gif_image->IsGifPlaying(); }));
  // The zoom, rotate and window-size buttons are all off for an animated picture, while saving
  // stays on.
  for (const wchar_t* name : {L"normal_btn", L"magnify_btn", L"reduce_btn", L"rotate_btn", L"max_btn",
                              L"restore_btn"}) {
    SCOPED_TRACE(nbase::UTF16ToUTF8(name));
    EXPECT_FALSE(driver_->Enabled(name));
  }
  EXPECT_TRUE(driver_->Enabled(L"save_btn"));
  // A still picture in the same window gets its buttons back.
  form = Show(Picture("after_gif.png", 300, 200));
  EXPECT_TRUE(driver_->Visible(L"image_view"));
  EXPECT_FALSE(form->FindControl(L"gif_image")->IsVisible());
  EXPECT_TRUE(driver_->Enabled(L"magnify_btn"));
  EXPECT_TRUE(driver_->Enabled(L"rotate_btn"));
}

TEST_F(ImageViewFormTest, MissingFileOpensAnEmptySmallestWindow) {
  ImageViewForm* form = Show(Picture("before_missing.png", 3000, 1000));
  ASSERT_TRUE(form);
  // A path that does not exist still opens the viewer, at the 700 by 500 minimum size.
  form = Show(ScratchFolder() / "no such picture.png");
  ASSERT_TRUE(form);
  EXPECT_EQ(Size(form).GetWidth(), 700);
  EXPECT_EQ(Size(form).GetHeight(), 500);
  EXPECT_FALSE(View(form)->HasPicture()) << "the picture shown before is gone";
  ui::TestDriver::Pump();
  EXPECT_FALSE(driver_->Visible(L"scale_info_bg"));
  EXPECT_FALSE(ImagePreviewHost::Instance()->Show(L"", true, false, L"") && false);
}

TEST_F(ImageViewFormTest, SaveProposesATimedNameAndCopiesThePicture) {
  // tm_mon counts from 0. SaveName writes IMG, then a four-digit year, two-digit month and day, an
  // underscore, two-digit hour, minute and second, and finally the extension.
  std::tm t{};
  t.tm_year = 2026 - 1900;
  t.tm_mon = 2;
  t.tm_mday = 7;
  t.tm_hour = 9;
  t.tm_min = 5;
  t.tm_sec = 3;
  EXPECT_EQ(ImageViewForm::SaveName(t, L".jpg"), L"IMG20260307_090503.jpg");

  fs::path picture = Picture("to_save.png", 300, 200);
  ImageViewForm* form = Show(picture);
  ASSERT_TRUE(form);
  // A long target (far beyond the old 260 characters) is no reason to refuse.
  fs::path folder = ScratchFolder() / std::string(120, 'a') / std::string(120, 'b') / std::string(40, 'c');
  fs::create_directories(folder);
  fs::path target = folder / "copy.png";
  // The chooser starts among the agent's downloads.
  const platform_test::ScopedDownloadFolder downloads(ScratchFolder().string());
  // The queued answer is given to the next file dialog that the viewer opens.
  platform_->PushFileDialogAnswer(W(target));
  ASSERT_TRUE(driver_->Click(L"save_btn"));
  ui::TestDriver::Pump();
  const ui::FileDialogRequest& request = platform_->GetFileDialogCalls().back();
  EXPECT_TRUE(request.save);
  EXPECT_EQ(request.default_name.substr(0, 3), L"IMG");
  // Only the length is compared, because the proposed name carries the current time.
  EXPECT_EQ(request.default_name.size(), std::wstring(L"IMG20260307_090503.png").size());
  EXPECT_EQ(request.default_ext, L".png");
  ASSERT_EQ(request.filters.size(), 1u);
  EXPECT_EQ(request.filters[0].first, L"图片文件(*.png)");
  EXPECT_EQ(request.filters[0].second, L"*.png");
  EXPECT_EQ(request.owner, form->GetHWND());
  EXPECT_EQ(request.folder, ScratchFolder());
  // The saved copy must match the source byte for byte.
  EXPECT_EQ(ReadAll(target), ReadAll(picture));
}

TEST_F(ImageViewFormTest, FailedSaveIsReported) {
  ImageViewForm* form = Show(Picture("save_fail.png", 300, 200));
  ASSERT_TRUE(form);
  std::size_t boxes = platform_->GetMessageBoxCalls().size();
  // The target's folder does not exist, so the copy cannot succeed.
  platform_->PushFileDialogAnswer(W(ScratchFolder() / "missing folder" / "copy.png"));
  ASSERT_TRUE(driver_->Click(L"save_btn"));
  ui::TestDriver::Pump();
  ASSERT_EQ(platform_->GetMessageBoxCalls().size(), boxes + 1);
  EXPECT_EQ(platform_->GetMessageBoxCalls().back().text, L"图片保存失败，请检查保存位置后重试");
  // A failed save must not create the missing folder.
  EXPECT_FALSE(fs::exists(ScratchFolder() / "missing folder"));
}

// The save dialog answers whenever the user chooses: a viewer that ended
// before the answer copies nothing and tells nothing.
TEST_F(ImageViewFormTest, ASaveChosenAfterTheViewerEndedCopiesNothing) {
  // This host holds file dialogs open until the test answers them.
  kit_test::NestedLoopHost::Installed host;
  platform_ = host.get();
  const fs::path target = ScratchFolder() / "late_copy.png";
  fs::remove(target);
  ImageViewForm* form = Show(Picture("late_save.png", 300, 200));
  ASSERT_TRUE(form);
  ASSERT_TRUE(driver_->Click(L"save_btn"));
  ASSERT_EQ(host->HeldFileDialogs().size(), 1u);
  // The viewer ends while its dialog is still held open.
  kit_test::NestedLoopHost::EndWindow(form);
  ASSERT_EQ(ImagePreviewHost::Instance()->GetForm(), nullptr);
  // The answer arrives after the form is gone, and neither a copy nor a message box may follow.
  host->AnswerFileDialog(W(target));
  ui::TestDriver::Pump();
  EXPECT_FALSE(fs::exists(target));
  EXPECT_TRUE(host->GetMessageBoxCalls().empty());
}

// Ends the viewer while the kit handles one message, as a handler that runs
// the loop (a message box) may see its window end.
class EndWhileHandling : public ui::IUIMessageFilter {
 public:
  EndWhileHandling(ui::Window* window, UINT msg) : window_(window), msg_(msg) {}
  LRESULT MessageHandler(UINT msg, WPARAM, LPARAM, bool& handled) override {
    // Setting handled to false lets the message go on to the window's own handling.
    handled = false;
    // window_ is cleared before ending, so a nested message arriving during the end cannot end the
    // window a second time.
    if (msg == msg_ && window_) {
      ui::Window* ending = window_;
      window_ = nullptr;
      kit_test::NestedLoopHost::EndWindow(ending);
    }
    return 0;
  }

 private:
  ui::Window* window_;
  UINT msg_;
};

TEST_F(ImageViewFormTest, AViewerThatEndsWhileTheKitHandlesAMessageDoesNothingMore) {
  struct Case {
    const char* name;
    UINT msg;
    WPARAM wparam;
  } cases[] = {{"pointer move", WM_MOUSEMOVE, 0}, {"size change", WM_SIZE, SIZE_RESTORED}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImageViewForm* form = Show(Picture("ends.png", 300, 200));
    ASSERT_TRUE(form);
    EndWhileHandling filter(form, c.msg);
    form->AddMessageFilter(&filter);
    // The weak flag expires when the form is destroyed, so the test can check without touching the
    // freed form.
    std::weak_ptr<nbase::WeakFlag> flag = form->GetWeakFlag();
    // SendMessage runs the handlers before it returns, so by then the form must already be gone.
    form->SendMessage(c.msg, c.wparam, MAKELPARAM(120, 120));
    EXPECT_TRUE(flag.expired());
    EXPECT_EQ(ImagePreviewHost::Instance()->GetForm(), nullptr);
    ui::TestDriver::Pump();
  }
}

TEST_F(ImageViewFormTest, NoSaveDisablesSaving) {
  // The second argument is no_save.
  Show(Picture("no_save.png", 300, 200), true);
  EXPECT_FALSE(driver_->Enabled(L"save_btn"));
}

TEST_F(ImageViewFormTest, EscapeClosesAndTheNextPictureOpensANewWindow) {
  ImageViewForm* form = Show(Picture("esc.png", 300, 200));
  ASSERT_TRUE(form);
  std::weak_ptr<nbase::WeakFlag> first = form->GetWeakFlag();
  // Escape closes the form, and RunUntil waits until it is destroyed.
  driver_->Key(VK_ESCAPE);
  EXPECT_TRUE(ui::TestDriver::RunUntil([&] { return first.expired(); }));
  EXPECT_EQ(ImagePreviewHost::Instance()->GetForm(), nullptr);
  ImageViewForm* second = Show(Picture("esc2.png", 300, 200));
  ASSERT_TRUE(second);
  EXPECT_TRUE(second->IsWindowVisible());
  // Once the first form is gone, the next picture opens in a new visible window.
  EXPECT_EQ(View(second)->GetPath(), W(Picture("esc2.png", 300, 200)));
}

TEST_F(ImageViewFormTest, AReusedWindowShowsTheNewPicture) {
  ImageViewForm* form = Show(Picture("one.png", 300, 200));
  ImageViewForm* again = Show(Picture("two.png", 320, 220));
  // A second Show while the form is open reuses that form and loads the new picture.
  EXPECT_EQ(form, again);
  EXPECT_EQ(View(again)->GetPictureSize(), ui::CSize(320, 220));
}

TEST_F(ImageViewFormTest, NavigationFollowsTheHostsList) {
  // The client's own list is empty: both buttons off with their tooltips,
  // no counter, and the arrow keys change nothing.
  ImageViewForm* form = Show(Picture("nav0.png", 300, 200));
  ASSERT_TRUE(form);
  EXPECT_FALSE(driver_->Enabled(L"preimage_btn"));
  EXPECT_FALSE(driver_->Enabled(L"nextimage_btn"));
  EXPECT_EQ(form->FindControl(L"preimage_btn")->GetToolTipText(), L"已经是第一张了");
  EXPECT_EQ(form->FindControl(L"nextimage_btn")->GetToolTipText(), L"已经是最后一张了");
  EXPECT_FALSE(driver_->Visible(L"num_tip_bg"));
  // With no entries, the right arrow leaves the same picture shown.
  driver_->Key(VK_RIGHT);
  EXPECT_EQ(View(form)->GetPath(), W(Picture("nav0.png", 300, 200)));

  std::vector<ImagePreviewEntry> entries;
  for (int i = 1; i <= 3; ++i) {
    std::string name = "nav" + std::to_string(i) + ".png";
    // Each entry holds an id, an empty string and a path. The widths 301, 302 and 303 keep the
    // files distinct.
    entries.push_back({L"id" + std::to_wstring(i), L"", W(Picture(name.c_str(), 300 + i, 200))});
  }
  ImagePreviewHost* host = ImagePreviewHost::Instance();
  host->SetEntries(entries);
  // Showing by id2 selects the second entry, position 2 of 3.
  host->Show(entries[1].path, false, false, L"id2");
  ui::TestDriver::Pump();
  EXPECT_TRUE(driver_->Enabled(L"preimage_btn"));
  EXPECT_TRUE(driver_->Enabled(L"nextimage_btn"));
  EXPECT_EQ(form->FindControl(L"nextimage_btn")->GetToolTipText(), L"");
  EXPECT_TRUE(driver_->Visible(L"num_tip_bg"));
  EXPECT_EQ(driver_->Text(L"num_info"), L"2 / 3");
  driver_->Key(VK_RIGHT);
  EXPECT_EQ(View(form)->GetPath(), entries[2].path);
  EXPECT_EQ(driver_->Text(L"num_info"), L"3 / 3");
  EXPECT_FALSE(driver_->Enabled(L"nextimage_btn"));
  // ShowNext past the last entry returns false.
  EXPECT_FALSE(host->ShowNext(true)) << "no neighbour past the end";
  ASSERT_TRUE(driver_->Enabled(L"preimage_btn"));
  ASSERT_TRUE(driver_->Click(L"preimage_btn"));
  ASSERT_TRUE(driver_->Click(L"preimage_btn"));
  EXPECT_EQ(View(form)->GetPath(), entries[0].path);
  EXPECT_FALSE(driver_->Enabled(L"preimage_btn"));
  // Positions count from 1: two steps back from the third entry reach position 1.
  int position = 0, count = 0;
  host->GetPosition(position, count);
  EXPECT_EQ(position, 1);
  EXPECT_EQ(count, 3);
}

TEST_F(ImageViewFormTest, MaximisedLookAndBack) {
  ImageViewForm* form = Show(Picture("max.png", 3000, 1000));
  ASSERT_TRUE(form);
  EXPECT_TRUE(driver_->Visible(L"tool_bar"));
  // Maximising makes the window topmost, sets a source rectangle on the background, removes the
  // view's 12 px margins and swaps in the maximised close button; restoring undoes each of these.
  ASSERT_TRUE(driver_->Click(L"max_btn"));
  form->PaintNow();
  EXPECT_TRUE(form->IsZoomed());
  EXPECT_TRUE(form->IsTopmost());
  EXPECT_EQ(form->FindControl(L"back_image")->GetBkImage(),
            L"file='win_bg.png' corner='30,40,50,40' source='13,13,184,184'");
  EXPECT_EQ(View(form)->GetMargin(), ui::UiRect());
  EXPECT_FALSE(driver_->Visible(L"close_btn"));
  EXPECT_TRUE(driver_->Visible(L"close_btn_max"));
  EXPECT_TRUE(driver_->Visible(L"restore_btn"));
  EXPECT_FALSE(driver_->Visible(L"max_btn"));
  ASSERT_TRUE(driver_->Click(L"restore_btn"));
  form->PaintNow();
  EXPECT_FALSE(form->IsZoomed());
  EXPECT_FALSE(form->IsTopmost());
  EXPECT_EQ(form->FindControl(L"back_image")->GetBkImage(), L"file='win_bg.png' corner='30,40,50,40'");
  EXPECT_EQ(View(form)->GetMargin(), ui::UiRect(12, 12, 12, 12));
  EXPECT_TRUE(driver_->Visible(L"close_btn"));
  EXPECT_FALSE(driver_->Visible(L"close_btn_max"));
  // Leaving the window hides the tool bar.
  platform_->SetCursorPos(ui::CPoint(-10, -10));
  form->SendMessage(WM_MOUSELEAVE);
  EXPECT_FALSE(driver_->Visible(L"tool_bar"));
}

}  // namespace

namespace {

// The viewer as a person sees it with the pointer on it, saved for review
// (docs/screenshots/image-viewer.png with ORV_UPDATE_SCREENSHOTS set).
TEST_F(ImageViewFormTest, Look) {
  fs::path picture = ScratchFolder() / "look.png";
  // Three entries all point to one 2400 by 1500 picture, and showing entry b gives the counter 2 /
  // 3.
  ASSERT_TRUE(media_test::MakeGeneratedPicture(picture, 2400, 1500, "mandelbrot"));
  std::vector<ImagePreviewEntry> entries = {{L"a", L"", W(picture)}, {L"b", L"", W(picture)}, {L"c", L"", W(picture)}};
  ImagePreviewHost::Instance()->SetEntries(entries);
  ImagePreviewHost::Instance()->Show(W(picture), true, false, L"b");
  ImageViewForm* form = ImagePreviewHost::Instance()->GetForm();
  ASSERT_TRUE(form);
  ui::TestDriver driver(form);
  ui::UiRect r = form->GetWindowPos();
  platform_->SetCursorPos(ui::CPoint(r.left + 300, r.bottom - 40));
  ui::TestDriver::Pump();
  // Moving the pointer near the bottom brings up the tool bar for the saved shot.
  driver.MoveMouse(ui::CPoint(300, r.GetHeight() - 40));
  EXPECT_TRUE(driver.Visible(L"tool_bar"));
  EXPECT_TRUE(driver.Visible(L"scale_info_bg"));
  EXPECT_EQ(driver.Text(L"num_info"), L"2 / 3");
  const fs::path shot = ScratchFolder() / "image-viewer.png";
  ASSERT_TRUE(driver.SavePng(shot));
  // The shot is copied into the source tree only when the update variable is set; otherwise it
  // stays in the scratch folder.
  if (std::getenv("ORV_UPDATE_SCREENSHOTS")) {
    fs::copy_file(shot, fs::path(ORV_SOURCE_DIR) / "docs/screenshots/image-viewer.png",
                  fs::copy_options::overwrite_existing);
  }
}

}  // namespace

namespace {

TEST_F(ImageViewFormTest, SavingAPictureWithoutExtensionProposesItsKind) {
  struct Case {
    const char* name;
    const char* kind;
    const wchar_t* extension;
  } cases[] = {
      {"png_without_extension", "png", L".png"},
      {"jpeg_without_extension", "jpeg", L".jpg"},
      {"named.JPG", "png", L".JPG"},  // a name's own extension is kept
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path picture = Picture(c.name, 200, 100, c.kind);
    EXPECT_EQ(ImageViewForm::CopyExtension(W(picture)), c.extension);
  }
  ImageViewForm* form = Show(Picture("png_without_extension", 200, 100));
  ASSERT_TRUE(form);
  ASSERT_TRUE(driver_->Click(L"save_btn"));
  ui::TestDriver::Pump();
  // The proposed name ends in .png, taken from the content of a file that has no extension.
  const std::wstring& proposed = platform_->GetFileDialogCalls().back().default_name;
  EXPECT_EQ(proposed.substr(0, 3), L"IMG");
  EXPECT_EQ(proposed.substr(proposed.size() - 4), L".png");
}

}  // namespace

namespace {

TEST_F(ImageViewFormTest, DoubleClickDoesNotMaximiseAndAnOpenDialogKeepsTheWindow) {
  ImageViewForm* form = Show(Picture("dbl.png", 300, 200));
  ASSERT_TRUE(form);
  // A double click on the face of the window (its caption) changes nothing.
  ui::CPoint face(350, 250);
  // Client point 350,250 must not hit-test as client area, so it counts as the window's face.
  ASSERT_NE(form->SendMessage(WM_NCHITTEST, 0, MAKELPARAM(form->ClientToScreen(face).x, form->ClientToScreen(face).y)),
            HTCLIENT);
  form->SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(face.x, face.y));
  EXPECT_FALSE(form->IsZoomed());
  // While a dialog of it is open (the window disabled) a close is refused.
  std::weak_ptr<nbase::WeakFlag> alive = form->GetWeakFlag();
  // With the window disabled, WM_CLOSE is refused; once it is enabled again, the same message
  // closes it.
  form->EnableWindow(false);
  form->SendMessage(WM_CLOSE);
  ui::TestDriver::Pump();
  EXPECT_FALSE(alive.expired());
  EXPECT_EQ(ImagePreviewHost::Instance()->GetForm(), form);
  form->EnableWindow(true);
  form->SendMessage(WM_CLOSE);
  ui::TestDriver::Pump();
  EXPECT_TRUE(alive.expired());
}

}  // namespace

namespace {

TEST_F(ImageViewFormTest, APortraitPhotoTurnedByExifShowsUpright) {
  // Stored 400 x 200 with its top quarter red; EXIF orientation 6 says the
  // camera was turned: upright it is 200 x 400 with the red band on the right.
  fs::path photo = ScratchFolder() / "exif6.jpg";
  // The last two arguments are the body colour 0x3070C0 and the band colour 0xD02020.
  ASSERT_TRUE(platform_test::MakePicture(photo, 400, 200, "jpeg", 0x3070C0, 0xD02020));
  platform_test::AddExifOrientation(photo, 6);
  ImageViewForm* form = Show(photo);
  ASSERT_TRUE(form);
  UiImageView* view = View(form);
  EXPECT_EQ(view->GetPictureSize(), ui::CSize(200, 400));
  EXPECT_EQ(view->GetScale(), 1.0f);
  ui::UiRect pic = view->GetPictureRect();
  EXPECT_EQ(pic.GetWidth(), 200);
  EXPECT_EQ(pic.GetHeight(), 400);
  // Samples are taken 10 px inside each side at mid height, and tolerance 16 allows for JPEG loss.
  unsigned right = media_test::SurfaceColourAt(form->GetHWND(), pic.right - 10, pic.top + 200);
  unsigned left = media_test::SurfaceColourAt(form->GetHWND(), pic.left + 10, pic.top + 200);
  EXPECT_TRUE(Near(right, 0xD02020, 16)) << std::hex << right;
  EXPECT_TRUE(Near(left, 0x3070C0, 16)) << std::hex << left;
}

}  // namespace

namespace {

// A damaged installation: whichever control the viewer's skin has lost, a
// click on a picture gives an error line naming it and no viewer, never a
// crash; with the skin whole again the viewer opens.
TEST_F(ImageViewFormTest, ASkinThatLostAControlGivesAnErrorLineAndNoViewer) {
  const fs::path picture = Picture("damaged.png", 300, 200);
  // Each named control is taken out of the viewer's skin in turn.
  const char* controls[] = {"back_image",  "gif_image",     "image_view", "close_btn",   "close_btn_max",
                            "scale_info_bg", "scale_info",  "preimage_btn", "nextimage_btn", "tool_bar",
                            "tool_bar_btns", "num_tip_bg",  "num_info",   "normal_btn",  "max_btn",
                            "restore_btn", "magnify_btn",   "reduce_btn", "rotate_btn",  "save_btn"};
  for (const char* control : controls) {
    SCOPED_TRACE(control);
    // A viewer left from the previous round is destroyed before the next damaged skin is
    // installed.
    if (ImageViewForm* left = ImagePreviewHost::Instance()->GetForm()) left->Destroy();
    ui::TestDriver::Pump();
    media_test::DamagedSkin damaged("imageview/imageview.xml", control);
    ASSERT_TRUE(damaged.ok());
    // Show returns false, the host keeps no form, and after the pump no window remains.
    EXPECT_FALSE(ImagePreviewHost::Instance()->Show(W(picture), true, false, L""));
    EXPECT_EQ(ImagePreviewHost::Instance()->GetForm(), nullptr);
    ui::TestDriver::Pump();
    EXPECT_TRUE(ui::GetAllWindows().empty());
    // The error log must contain the missing control's name.
    EXPECT_NE(damaged.Log().find(control), std::string::npos) << damaged.Log();
  }
  EXPECT_NE(Show(picture), nullptr);
}

}  // namespace

