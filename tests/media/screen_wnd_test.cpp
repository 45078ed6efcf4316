// The capture window on a fake screen, driven as the agent drives it:
// hovering and picking windows, dragging selections, drawing with each
// tool, and the ways it ends.

#include "media/screen_wnd.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <ctime>
#include <fstream>
#include <memory>

#include "chat_content/rich_edit_objects.h"
#include "core/path_util.h"
#include "framework/ui/clipboard.h"
#include "framework/ui/headless_host.h"
#include "framework/ui/label.h"
#include "framework/ui/rich_edit.h"
#include "framework/ui/test_driver.h"
#include "media/capture_file.h"
#include "media/capture_test_util.h"
#include "media/capture_wnd_test_util.h"
#include "media/color_palette.h"
#include "media/screen_capture_host.h"
#include "media/screen_edit.h"
#include "media/screen_text_edit.h"
#include "platform/screen.h"

namespace {

// Drives the capture window over an 800 by 600 fake desktop with the messages the agent's driver
// sends. It covers hovering, which highlights the front window under the pointer; double clicks
// that pick a window's frame; drags that make, move and resize a selection; the tools, with undo
// and redo; the right button's reset and close; and finishes that write PNG files. SetUp gives the
// fake screen a picture and a window list before the capture host takes ownership, and keeps a raw
// pointer so a test can make the screen copy fail. A test that starts several captures closes each
// one and runs until it ends before starting the next, since a second start is refused while one
// runs.
constexpr int kWidth = 800;
constexpr int kHeight = 600;

class ScreenWndTest : public capture_test::CaptureWndTest {
 protected:
  void SetUp() override {
    capture_test::StartKit();
    auto screen = std::make_unique<platform::FakeScreen>();
    desktop = capture_test::MakeFakeDesktop(kWidth, kHeight);
    platform::ScreenPicture picture{desktop.width, desktop.height, desktop.pixels};
    screen->SetPicture(picture);
    std::vector<platform::ScreenWindow> windows;
    unsigned long id = 100;
    // Ids count up from 100 for the fake desktop's own windows. A titled 40 pixel square and an
    // untitled window at the top-left are added last, and the first test's expected window list
    // holds neither.
    for (const auto& f : desktop.windows) windows.push_back({id++, f.title, {f.left, f.top, f.right, f.bottom}});
    windows.push_back({200, "tiny", {10, 10, 50, 50}});
    windows.push_back({201, "", {0, 0, 300, 300}});
    screen->SetWindows(windows);
    // Kept before ownership moves, so tests can still reach the fake screen.
    fake = screen.get();
    UseScreen(std::move(screen));
  }
  ui::ScreenWnd* Start() {
    ui::ScreenWnd* w = StartCapture();
    if (w) w->PaintNow();
    return w;
  }
  // A selection dragged from one point to another.
  void Select(ui::CPoint from, ui::CPoint to) {
    driver->Drag(from, to);
  }
  void Press(ui::CPoint pt) { SendMouse(WM_LBUTTONDOWN, pt); }
  void Move(ui::CPoint pt) { SendMouse(WM_MOUSEMOVE, pt, MK_LBUTTON); }
  void Release(ui::CPoint pt) { SendMouse(WM_LBUTTONUP, pt); }
  void SendMouse(UINT msg, ui::CPoint pt, WPARAM w = MK_LBUTTON) {
    // Sent straight to whichever window the host holds now, without the driver's hit testing; with
    // no capture window left, the message is dropped.
    if (auto* wnd = ScreenCaptureHost::Instance()->GetCaptureWindow()) wnd->SendMessage(msg, w, MAKELPARAM(pt.x, pt.y));
  }
  void RightClickAt(ui::CPoint pt) {
    auto* wnd = ScreenCaptureHost::Instance()->GetCaptureWindow();
    wnd->SendMessage(WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(pt.x, pt.y));
    // The window is fetched again after the press, because a right press in phase zero can end the
    // capture, and the release must then go nowhere.
    if ((wnd = ScreenCaptureHost::Instance()->GetCaptureWindow())) wnd->SendMessage(WM_RBUTTONUP, 0, MAKELPARAM(pt.x, pt.y));
  }
  // An ASSERT inside a void helper returns only from the helper; the calling test goes on after a
  // failed click.
  void ChooseTool(const wchar_t* option) { ASSERT_TRUE(driver->Click(option)); }
  std::filesystem::path ScreenshotFolder() const { return GetUserDataPath() / "Screenshot"; }

  capture_test::FakeDesktop desktop;
  platform::FakeScreen* fake = nullptr;
};

TEST_F(ScreenWndTest, CoversTheScreenAndListsTitledWindowsFrontToBack) {
  ui::ScreenWnd* w = Start();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->GetWindowPos(), ui::UiRect(0, 0, kWidth, kHeight));
  EXPECT_TRUE(w->IsTopmost());
  EXPECT_TRUE(w->HasDesktop());
  const std::vector<ui::UiRect> expected = {{60, 50, 419, 329}, {300, 180, 759, 519}};
  EXPECT_EQ(w->GetWindowRects(), expected);
  EXPECT_EQ(w->GetPhase(), ui::kPhaseNone);
  EXPECT_FALSE(driver->Visible(L"toolbar"));
  // Nothing selected: the shade covers the whole screen.
  EXPECT_EQ(w->FindControl(L"right_panel")->GetFixedWidth(), kWidth);
  EXPECT_FALSE(driver->Visible(L"track_topleft"));
}

TEST_F(ScreenWndTest, HoverHighlightsAWindowAndADoubleClickSelectsItsFrame) {
  ui::ScreenWnd* w = Start();
  driver->MoveMouse({350, 250});  // where the front window covers the back one
  EXPECT_EQ(w->GetPhase(), ui::kPhaseNone);
  EXPECT_EQ(w->GetSelection(), ui::UiRect(60, 50, 419, 329));
  EXPECT_TRUE(driver->Visible(L"track_topleft"));
  driver->MoveMouse({700, 450});
  EXPECT_EQ(w->GetSelection(), ui::UiRect(300, 180, 759, 519));
  // A single click picks nothing: the selection collapses to the point.
  driver->ClickAt({700, 450});
  EXPECT_EQ(w->GetPhase(), ui::kPhaseNone);
  // The second press of a double click arrives as a double click.
  w->SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(700, 450));
  w->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(700, 450));
  // Only the double click, not the single click before it, reaches the selected phase, with the
  // hovered frame as the selection.
  EXPECT_EQ(w->GetPhase(), ui::kPhaseSelected);
  EXPECT_EQ(w->GetSelection(), ui::UiRect(300, 180, 759, 519));
  EXPECT_TRUE(driver->Visible(L"toolbar"));
}

TEST_F(ScreenWndTest, DragsInEachDirectionGiveOneOrderedSelection) {
  const ui::CPoint a(100, 120), b(300, 260);
  // Each drag runs from one corner to the opposite one, in all four directions; every drag must
  // give the same ordered rectangle.
  const std::pair<ui::CPoint, ui::CPoint> drags[] = {{a, b}, {b, a}, {{300, 120}, {100, 260}}, {{100, 260}, {300, 120}}};
  for (const auto& d : drags) {
    ui::ScreenWnd* w = Start();
    // Hovering over no window (the shade's corner) first.
    driver->MoveMouse({5, 590});
    Select(d.first, d.second);
    EXPECT_EQ(w->GetPhase(), ui::kPhaseSelected);
    EXPECT_EQ(w->GetSelection(), ui::UiRect(100, 120, 300, 260));
    EXPECT_EQ(w->FindControl(L"left_panel")->GetFixedWidth(), 100);
    // The bottom panel starts one pixel below the selection's bottom edge: 600 − 260 − 1 = 339.
    EXPECT_EQ(w->FindControl(L"bottom_panel")->GetFixedHeight(), kHeight - 260 - 1);
    // The bottom-right handle sits 4 pixels left of the selection's right edge: 300 − 4 = 296.
    EXPECT_EQ(w->FindControl(L"track_bottomright")->GetMargin().left, 296);
    // Closed and ended before the next start, which would be refused while this capture runs.
    w->Close();
    RunUntilEnded();
  }
}

TEST_F(ScreenWndTest, HandlesEdgesAndTheInsideMoveTheSelection) {
  ui::ScreenWnd* w = Start();
  driver->MoveMouse({5, 590});
  Select({100, 120}, {300, 260});
  struct Step {
    const char* name;
    ui::CPoint from, to;
    ui::UiRect expected;
  } steps[] = {
      {"inside", {200, 200}, {210, 190}, {110, 110, 310, 250}},
      {"bottom-right handle", {310, 250}, {400, 300}, {110, 110, 400, 300}},
      {"left edge past the right", {110, 200}, {500, 200}, {400, 110, 500, 300}},
      {"top edge, 3 px off", {450, 107}, {450, 50}, {400, 50, 500, 300}},
  };
  // The steps act in order on one selection, each from the last result. The inside drag shifts all
  // edges by (10, −10). Dragging the left edge from 110 past the right edge at 400 to 500 swaps
  // the sides, giving 400 to 500. A press at y 107, 3 pixels above the top at 110, still takes the
  // top edge.
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    Press(s.from);
    // A press on the selection or on one of its edges enters the dragging phase before any move.
    EXPECT_EQ(w->GetPhase(), ui::kPhaseDragging);
    Move(s.to);
    Release(s.to);
    EXPECT_EQ(w->GetSelection(), s.expected);
    EXPECT_EQ(w->GetPhase(), ui::kPhaseSelected);
  }
}

TEST_F(ScreenWndTest, OptionSelectsItsToolAndAgainHidesThePalette) {
  ui::ScreenWnd* w = Start();
  driver->MoveMouse({5, 590});
  Select({100, 100}, {400, 300});
  ChooseTool(L"mosaic_option");
  EXPECT_EQ(w->GetTool(), ui::kToolMosaic);
  EXPECT_TRUE(w->IsPaletteShown());
  // Mosaic shows a size range but no colour block.
  EXPECT_TRUE(driver->Visible(L"range_box"));
  EXPECT_FALSE(driver->Visible(L"color_block"));
  // A second click on the same option keeps the tool and only hides its palette.
  ChooseTool(L"mosaic_option");
  EXPECT_EQ(w->GetTool(), ui::kToolMosaic);
  EXPECT_FALSE(w->IsPaletteShown());
  EXPECT_FALSE(w->GetPalette()->IsVisible());
  ChooseTool(L"text_option");
  EXPECT_TRUE(driver->Visible(L"font_size_box"));
  EXPECT_FALSE(driver->Visible(L"brush_width_box"));
}

TEST_F(ScreenWndTest, UndoAndRedoButtonsMoveUnitsAndCtrlZUndoesOnlyTyping) {
  ui::ScreenWnd* w = Start();
  driver->MoveMouse({5, 590});
  Select({100, 100}, {400, 300});
  ChooseTool(L"rectangle_option");
  driver->Drag({150, 150}, {200, 200});
  driver->Drag({210, 150}, {260, 200});
  ui::ScreenEdit* canvas = w->GetCanvas();
  // Each rectangle drawn is one undo unit.
  ASSERT_EQ(canvas->GetUndoStack().size(), 2u);
  // Ctrl+Z outside a text box leaves the units alone.
  driver->Key('Z', true);
  EXPECT_EQ(canvas->GetUndoStack().size(), 2u);
  ASSERT_TRUE(driver->Click(L"undo_btn"));
  EXPECT_EQ(canvas->GetUndoStack().size(), 1u);
  EXPECT_EQ(canvas->GetRedoStack().size(), 1u);
  ASSERT_TRUE(driver->Click(L"redo_btn"));
  EXPECT_EQ(canvas->GetUndoStack().size(), 2u);
  ASSERT_TRUE(driver->Click(L"redo_btn"));  // nothing left to redo
  EXPECT_EQ(canvas->GetUndoStack().size(), 2u);
  ChooseTool(L"text_option");
  driver->Drag({150, 220}, {300, 280});
  driver->Type(L"ab");
  // Inside a text box, Ctrl+Z acts on the typed text only: the undo stack keeps its two units, and
  // the box no longer reads ab.
  driver->Key('Z', true);
  EXPECT_EQ(canvas->GetUndoStack().size(), 2u);
  EXPECT_NE(canvas->GetTextBox()->GetText(), L"ab");
}

TEST_F(ScreenWndTest, PointerOverTheControlsShowsTheSelectionsSize) {
  ui::ScreenWnd* w = Start();
  driver->MoveMouse({5, 590});
  Select({10, 10}, {109, 59});
  driver->MoveMouse({50, 30});
  // Both ends of the selection count, hence 100*50; the other size text reads (0*0), and its tip
  // stays hidden.
  EXPECT_EQ(driver->Text(L"tip_head"), L"(100*50)");
  EXPECT_EQ(driver->Text(L"tip_size"), L"(0*0)");
  EXPECT_FALSE(driver->Visible(L"size_tip"));
  (void)w;
}

TEST_F(ScreenWndTest, RightButtonResetsInPhaseThreeAndClosesInPhaseZero) {
  ui::ScreenWnd* w = Start();
  driver->MoveMouse({5, 590});
  Select({100, 100}, {400, 300});
  ChooseTool(L"rectangle_option");
  driver->Drag({150, 150}, {200, 200});
  ASSERT_EQ(w->GetCanvas()->GetUndoStack().size(), 1u);
  // While dragging the right button does nothing.
  Press({350, 250});
  Move({300, 250});
  ASSERT_EQ(w->GetPhase(), ui::kPhaseSelected);  // a tool draws, it does not drag
  Release({300, 250});
  // In the selected phase, the right button drops the selection, the tool and every drawn unit,
  // but leaves the window open.
  RightClickAt({250, 250});
  EXPECT_EQ(w->GetPhase(), ui::kPhaseNone);
  EXPECT_EQ(w->GetTool(), ui::kToolNone);
  EXPECT_TRUE(w->GetCanvas()->GetUndoStack().empty());
  EXPECT_FALSE(driver->Visible(L"toolbar"));
  EXPECT_FALSE(Ended());
  // In phase zero, the same button ends the capture, and the callback reports no result.
  RightClickAt({250, 250});
  RunUntilEnded();
  EXPECT_TRUE(Ended());
  ASSERT_EQ(finished.size(), 1u);
  EXPECT_EQ(finished[0], std::make_pair(false, std::wstring()));
}

TEST_F(ScreenWndTest, RightButtonWhileDraggingDoesNothing) {
  ui::ScreenWnd* w = Start();
  driver->MoveMouse({5, 590});
  // A press and a move without a release leave the window dragging, so the right click that
  // follows changes nothing.
  Press({100, 100});
  Move({200, 200});
  RightClickAt({200, 200});
  EXPECT_EQ(w->GetPhase(), ui::kPhaseDragging);
  EXPECT_FALSE(Ended());
}

TEST_F(ScreenWndTest, EscapeCommitsTheTextAndCloses) {
  ui::ScreenWnd* w = Start();
  driver->MoveMouse({5, 590});
  Select({100, 100}, {400, 300});
  ChooseTool(L"text_option");
  driver->Drag({150, 150}, {300, 200});
  ASSERT_NE(w->GetCanvas()->GetTextBox(), nullptr);
  driver->Type(L"note");
  // Esc first commits the open text box as one undo unit and then closes; the callback reports no
  // result because nothing was written.
  driver->Key(VK_ESCAPE);
  EXPECT_EQ(w->GetCanvas()->GetUndoStack().size(), 1u);
  RunUntilEnded();
  ASSERT_EQ(finished.size(), 1u);
  EXPECT_FALSE(finished[0].first);
}

TEST_F(ScreenWndTest, DoubleClickInsideFinishesWithTheSelectionsPixels) {
  ui::ScreenWnd* w = Start();
  driver->MoveMouse({5, 590});
  Select({10, 10}, {109, 59});
  // A press, a release and then the double-click message, in the order a real double click
  // arrives; inside the selection this finishes the capture.
  w->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(50, 30));
  w->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(50, 30));
  w->SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(50, 30));
  RunUntilEnded();
  ASSERT_EQ(finished.size(), 1u);
  ASSERT_TRUE(finished[0].first);
  int pw = 0, ph = 0;
  std::vector<std::uint32_t> pixels;
  ASSERT_TRUE(capture_test::ReadPng(finished[0].second, &pw, &ph, &pixels));
  EXPECT_EQ(pw, 100);
  EXPECT_EQ(ph, 50);
  // Every 7th row and 9th column is compared with the desktop shifted by the selection's corner
  // (10, 10), so the file holds the frozen screen's own pixels.
  for (int y = 0; y < ph; y += 7) {
    for (int x = 0; x < pw; x += 9) {
      ASSERT_EQ(pixels[static_cast<std::size_t>(y) * pw + x], desktop.pixels[static_cast<std::size_t>(y + 10) * kWidth + x + 10]);
    }
  }
  EXPECT_EQ(std::filesystem::path(finished[0].second).parent_path(), ScreenshotFolder());
}

TEST_F(ScreenWndTest, ASecondStartIsRefusedAndKeepsTheFirstCallback) {
  Start();
  bool second_called = false;
  // A start while a capture runs returns false and keeps the running capture's callback; the
  // second callback is never called, even after the first capture ends.
  EXPECT_FALSE(ScreenCaptureHost::Instance()->StartCapture(
      [&](bool, const std::wstring&) { second_called = true; }, L"", parent->GetHWND(), parent->input));
  ScreenCaptureHost::Instance()->GetCaptureWindow()->Close();
  RunUntilEnded();
  EXPECT_FALSE(second_called);
  EXPECT_EQ(finished.size(), 1u);
  // busy is clear again once the capture has ended.
  EXPECT_FALSE(ScreenCaptureHost::Instance()->busy);
}

TEST_F(ScreenWndTest, TheFrozenDesktopStaysInMemory) {
  // StartKit returns the install folder, which is used to check that no temporary screen file is
  // written there.
  const std::filesystem::path& install = capture_test::StartKit();
  ui::ScreenWnd* w = Start();
  ASSERT_TRUE(w->HasDesktop());
  EXPECT_NE(w->FindControl(L"bg_panel")->GetBkPicture(), nullptr);
  EXPECT_FALSE(std::filesystem::exists(install / "resources/themes/default/SysFile/Temp/screenCapture.png"));
  EXPECT_FALSE(std::filesystem::exists(GetExeDir() / "resources/themes/default/SysFile/Temp"));
  // The shown desktop is the screen's picture.
  std::filesystem::path shot = std::filesystem::temp_directory_path() / "orv_capture_shown.png";
  ASSERT_TRUE(driver->SavePng(shot));
  int pw = 0, ph = 0;
  std::vector<std::uint32_t> pixels;
  ASSERT_TRUE(capture_test::ReadPng(shot, &pw, &ph, &pixels));
  std::filesystem::remove(shot);
  // Under the shade, darker than the screen but the same picture.
  const std::uint32_t screen = desktop.pixels[300 * kWidth + 200], shown = pixels[300 * kWidth + 200];
  EXPECT_LT(shown & 0xFF, (screen & 0xFF) + 1);
  EXPECT_GT(shown & 0xFF, (screen & 0xFF) / 3);
}

TEST_F(ScreenWndTest, WithoutAScreenCopyNothingIsFinished) {
  // The screen copy fails, so the window opens without a desktop; selecting still works, but
  // finishing returns false and leaves the clipboard empty.
  fake->SetCaptureFails(true);
  ui::ScreenWnd* w = Start();
  EXPECT_FALSE(w->HasDesktop());
  driver->MoveMouse({5, 590});
  Select({10, 10}, {109, 59});
  EXPECT_FALSE(w->FinishCapture());
  EXPECT_TRUE(ui::GetHeadlessPlatform()->GetClipboardFormats().empty());
  w->Close();
  RunUntilEnded();
  EXPECT_EQ(finished.at(0), std::make_pair(false, std::wstring()));
}

}  // namespace
