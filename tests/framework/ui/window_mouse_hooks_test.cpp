// The window base's left-button and pointer hooks, pictures held in memory
// as a control's background, and cursors made from pictures.

#include <cairo.h>
#include <gtest/gtest.h>

#include <vector>

#include "framework/ui/box.h"
#include "framework/ui/label.h"
#include "framework/ui/cursor_picture.h"
#include "framework/ui/test_driver.h"
#include "ui_test_util.h"

namespace {

// Logs, into seen, the order in which its hooks and the root's bubbled events see input; swallow
// decides whether OnLButtonDown marks the press handled.
class HookWindow : public ui::WindowImplBase {
 public:
  std::wstring GetSkinFolder() override { return L""; }
  std::wstring GetSkinFile() override { return (ui_test::DataDir() / "skins/hooks.xml").wstring(); }
  std::wstring GetWindowClassName() const override { return L"HookWindow"; }
  void InitWindow() override {
    // Only a button-down is logged, so the log shows whether a press reached the controls.
    GetRoot()->AttachBubbledEvent(ui::kEventAll, [this](ui::EventArgs* args) {
      if (args->Type == ui::kEventMouseButtonDown) seen.push_back("control down");
      return true;
    });
  }
  LRESULT OnLButtonDown(UINT, WPARAM, LPARAM, BOOL& handled) override {
    seen.push_back("hook down");
    // With swallow set the test expects no "control down", while the up hook still logs.
    handled = swallow ? TRUE : FALSE;
    return 0;
  }
  LRESULT OnLButtonUp(UINT, WPARAM, LPARAM, BOOL& handled) override {
    seen.push_back("hook up");
    handled = FALSE;
    return 0;
  }
  LRESULT OnMouseMove(UINT, WPARAM, LPARAM lparam, BOOL& handled) override {
    // The pointer's x is logged, so each click's move can be told apart.
    seen.push_back("hook move " + std::to_string(GET_X_LPARAM(lparam)));
    handled = FALSE;
    return 0;
  }
  std::vector<std::string> seen;
  bool swallow = false;
};

class WindowMouseHooksTest : public ui_test::KitTest {};

TEST_F(WindowMouseHooksTest, HooksSeeTheButtonAndPointerBeforeTheControls) {
  auto* w = new HookWindow;
  w->Create(nullptr, L"hooks", 0, 0, true, ui::UiRect(0, 0, 200, 100));
  ui::TestDriver driver(w);
  w->PaintNow();
  driver.ClickAt({20, 20});
  // The pointer moves to the point before the press, and the hook sees the press before the
  // control does.
  const std::vector<std::string> expected = {"hook move 20", "hook down", "control down", "hook up"};
  EXPECT_EQ(w->seen, expected);
  w->seen.clear();
  w->swallow = true;
  driver.ClickAt({30, 20});
  const std::vector<std::string> swallowed = {"hook move 30", "hook down", "hook up"};
  EXPECT_EQ(w->seen, swallowed);
}

TEST_F(WindowMouseHooksTest, APictureInMemoryIsTheBackground) {
  // A 50x40 picture, smaller than the 100x80 window, so its edge can be found.
  cairo_surface_t* picture = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 50, 40);
  cairo_t* cr = cairo_create(picture);
  cairo_set_source_rgb(cr, 1, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  ui::Window window;
  window.Create(nullptr, L"bg", 0, 0, true, ui::UiRect(0, 0, 100, 80));
  auto* root = new ui::Box;
  // The colour string gives alpha first, so this is opaque blue, read back below as 0xFF0000FF.
  root->SetBkColor(L"#FF0000FF");
  window.AttachRoot(root);
  root->SetBkPicture(picture);
  cairo_surface_destroy(picture);  // the control keeps its own reference
  window.PaintNow();
  cairo_surface_t* s = window.GetSurface();
  cairo_surface_flush(s);
  // Reads the raw 32-bit pixel with its alpha byte, so the expected values carry 0xFF on top.
  auto at = [s](int x, int y) {
    return reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(s) +
                                                  y * cairo_image_surface_get_stride(s))[x];
  };
  EXPECT_EQ(at(10, 10), 0xFFFF0000u);
  // The picture's last pixel, at 49 by 39, is still red.
  EXPECT_EQ(at(49, 39), 0xFFFF0000u);
  // Drawn at its own size: beyond it the colour shows.
  EXPECT_EQ(at(60, 50), 0xFF0000FFu);
  // Clearing the picture shows the colour again where it was.
  root->SetBkPicture(nullptr);
  window.PaintNow();
  EXPECT_EQ(at(10, 10), 0xFF0000FFu);
  window.Destroy();
  ui::TestDriver::Pump();
}

TEST_F(WindowMouseHooksTest, PictureCursorsHaveIdsOfTheirOwnAndUnreadablePicturesNone) {
  const std::filesystem::path picture = std::filesystem::path(ORV_SOURCE_DIR) /
                                        "resources/themes/default/res/capture_image/blur_cur_mid.png";
  const int id = ui::LoadCursorPicture(picture);
  // The id lies above IDC_HAND, and loading the same path again returns the same id rather than a
  // new one.
  EXPECT_GT(id, IDC_HAND);
  EXPECT_EQ(ui::LoadCursorPicture(picture), id);
  EXPECT_EQ(ui::CursorPicturePath(id), picture);
  // A stock cursor id has no picture path.
  EXPECT_TRUE(ui::CursorPicturePath(IDC_CROSS).empty());
  // A missing file and a file that is not a picture both give 0.
  EXPECT_EQ(ui::LoadCursorPicture(ui_test::DataDir() / "no_such_cursor.png"), 0);
  EXPECT_EQ(ui::LoadCursorPicture(ui_test::DataDir() / "lang/zh_CN/gdstrings.ini"), 0);
}

}  // namespace
