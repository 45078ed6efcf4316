// The tray icon on a desktop: a private session bus where this test plays
// the panel's StatusNotifierWatcher, and the real X display for GTK.

#include <gio/gio.h>
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "framework/host/display_host.h"
#include "framework/host/status_notifier_item.h"
#include "framework/ui/window.h"
#include "main_window/tray_icon.h"
#include "main_window/tray_icon_test_util.h"
#include "main_window/tray_xvfb_test_util.h"
#include "platform/picture_test_util.h"

namespace {

using main_window_test::RecordingDelegate;
using ui::TestDriver;

using main_window_test::PrivateBus;
using main_window_test::TestWatcher;

// The private session bus is installed once, as a global environment for the whole test binary;
// the returned pointer exists only to run the registration during static initialisation.
[[maybe_unused]] const auto* const kBus = ::testing::AddGlobalTestEnvironment(new PrivateBus);

// Reads the first entry of an IconPixmap value, shaped as a(iiay). It returns that entry's bytes
// and writes its width and height; null or empty input gives an empty vector and leaves the sizes
// untouched. The caller keeps ownership of pixmaps.
std::vector<guchar> PixmapBytes(GVariant* pixmaps, int* width, int* height) {
  std::vector<guchar> bytes;
  if (!pixmaps || g_variant_n_children(pixmaps) == 0) return bytes;
  GVariant* first = g_variant_get_child_value(pixmaps, 0);
  GVariant* data = nullptr;
  g_variant_get(first, "(ii@ay)", width, height, &data);
  gsize n = 0;
  // An element size of 1 reads the ay child as raw bytes, which are copied before the child is
  // released.
  const auto* raw = static_cast<const guchar*>(g_variant_get_fixed_array(data, &n, 1));
  bytes.assign(raw, raw + n);
  g_variant_unref(data);
  g_variant_unref(first);
  return bytes;
}

// The X11 tray's icons: each a toplevel window of GTK's own, there while
// GTK's icon lives.
int X11TrayIconWindows() {
  // Only the list itself is freed, not the windows in it; a window counts when its GObject type
  // name is GtkTrayIcon.
  GList* windows = gtk_window_list_toplevels();
  int count = 0;
  for (GList* w = windows; w; w = w->next) count += std::string(G_OBJECT_TYPE_NAME(w->data)) == "GtkTrayIcon";
  g_list_free(windows);
  return count;
}

// Fixture for a real GTK display: TearDown destroys the icon and pumps, so its bus name and X
// windows are gone before the next test.
class TrayIconXvfbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    main_window_test::StartTrayKit();
    // ORV_HEADLESS has to be cleared before InstallDisplayHost, or the host chosen would not be
    // GTK and the assertion would fail.
    unsetenv("ORV_HEADLESS");
    ASSERT_EQ(host::InstallDisplayHost(), host::HostKind::kGtk) << "needs an X display (run under xvfb-run)";
    normal_ = ui::LoadIconResource(10001);
    flash_ = ui::LoadIconResource(10002);
    ASSERT_TRUE(normal_ && flash_);
  }
  void TearDown() override {
    tray_.Destroy();
    TestDriver::Pump();
  }

  void SetUpAsTheMainWindowDoes() {
    tray_.Init(&delegate_);
    tray_.SetNormalIcon(normal_, L"Orvanta客服系统");
    tray_.SetFrames({normal_, flash_});
  }
  void Tick() { ui::Window::FromHandle(tray_.GetHiddenWindow())->SendMessage(WM_TIMER, ui::TrayIcon::kFlashTimerId, 0); }
  // The expected bytes come from the same LoadTrayPicture and TrayPixmap path the icon uses;
  // ref_sink takes ownership of the floating variant so that the unref below frees it.
  static std::vector<guchar> Expected(const ui::IconHandle& icon) {
    int w = 0, h = 0;
    std::shared_ptr<const host::TrayPicture> picture = host::LoadTrayPicture(icon->file);
    GVariant* pixmaps = picture ? g_variant_ref_sink(host::TrayPixmap(*picture)) : nullptr;
    auto bytes = PixmapBytes(pixmaps, &w, &h);
    if (pixmaps) g_variant_unref(pixmaps);
    return bytes;
  }
  std::vector<guchar> Shown(TestWatcher& watcher, int* w = nullptr, int* h = nullptr) {
    int width = 0, height = 0;
    GVariant* pixmaps = watcher.Property("IconPixmap");
    auto bytes = PixmapBytes(pixmaps, &width, &height);
    if (pixmaps) g_variant_unref(pixmaps);
    if (w) *w = width;
    if (h) *h = height;
    return bytes;
  }

  ui::TrayIcon tray_;
  RecordingDelegate delegate_;
  ui::IconHandle normal_, flash_;
};

TEST_F(TrayIconXvfbTest, ThePanelShowsTheItemFlashingAndItsClicksReachTheDelegate) {
  auto watcher = std::make_unique<TestWatcher>();
  ASSERT_TRUE(watcher->owns_name());
  SetUpAsTheMainWindowDoes();
  ASSERT_TRUE(TestDriver::RunUntil([&] { return watcher->items.size() == 1; }));
  const std::string service = watcher->items[0];
  // rfind from position 0 is a starts-with test on the item's bus name.
  EXPECT_EQ(service.rfind("org.kde.StatusNotifierItem-", 0), 0u) << service;
  EXPECT_TRUE(tray_.HasTrayHost());

  // The picture: the PNG as ARGB32 in network order.
  int w = 0, h = 0;
  auto normal = Shown(*watcher, &w, &h);
  EXPECT_EQ(w, 48);
  EXPECT_EQ(h, 48);
  // 48 by 48 pixels at four bytes each comes to 9216 bytes.
  ASSERT_EQ(normal.size(), 48u * 48u * 4u);
  EXPECT_EQ(normal, Expected(normal_));
  // The middle of the icon is its white bubble: opaque white in any order;
  // a corner is transparent. The blue edge tells the order apart.
  std::size_t centre = (24 * 48 + 20) * 4, edge = (24 * 48 + 6) * 4;
  // The centre pixel starts at byte (24*48+20)*4 = 4688, and its first byte must be alpha; byte 0
  // is the transparent top-left corner's alpha. At the edge pixel (x = 6), byte +1 is red and byte
  // +3 is blue.
  EXPECT_EQ(normal[centre], 0xFF) << "alpha comes first";
  EXPECT_EQ(normal[0], 0x00);
  EXPECT_GT(normal[edge + 3], normal[edge + 1]) << "blue last, red second: " << int(normal[edge + 1]) << " "
                                                << int(normal[edge + 3]);

  GVariant* tip = watcher->Property("ToolTip");
  ASSERT_TRUE(tip);
  const gchar* title = nullptr;
  // Child 2 of the ToolTip tuple is its title text.
  g_variant_get_child(tip, 2, "&s", &title);
  EXPECT_STREQ(title, "Orvanta客服系统");
  g_variant_unref(tip);

  tray_.StartFlash();
  Tick();
  EXPECT_EQ(Shown(*watcher), Expected(flash_));
  Tick();
  EXPECT_EQ(Shown(*watcher), normal);

  // Activate from the panel arrives as LeftClick, and ContextMenu arrives as RightClick.
  ASSERT_TRUE(watcher->CallItem("Activate"));
  EXPECT_TRUE(TestDriver::RunUntil([&] { return delegate_.calls == std::vector<std::string>{"LeftClick"}; }));
  ASSERT_TRUE(watcher->CallItem("ContextMenu"));
  EXPECT_TRUE(TestDriver::RunUntil([&] { return delegate_.calls.size() == 2; }));
  EXPECT_EQ(delegate_.calls.back(), "RightClick");

  // The panel restarts: the new one is asked to show the item again, and
  // the flashing goes on.
  watcher.reset();
  // Running the loop for a while lets the icon notice the watcher's name vanish before the new
  // watcher claims it.
  TestDriver::RunUntil([&] { return false; }, std::chrono::milliseconds(200));
  watcher = std::make_unique<TestWatcher>();
  ASSERT_TRUE(watcher->owns_name());
  ASSERT_TRUE(TestDriver::RunUntil([&] { return watcher->items.size() == 1; }));
  // The item re-registers under the same bus name.
  EXPECT_EQ(watcher->items[0], service);
  EXPECT_TRUE(tray_.IsFlashing());
  EXPECT_EQ(Shown(*watcher), normal) << "added anew with the normal icon";
  Tick();
  EXPECT_EQ(Shown(*watcher), Expected(flash_)) << "the flashing goes on";

  // Gone from the bus once destroyed, and nothing more is registered.
  tray_.Destroy();
  // After Destroy the item's name leaves the bus. The 700 ms run that follows must bring no new
  // registration and no further delegate calls.
  EXPECT_TRUE(TestDriver::RunUntil([&] { return !watcher->HasOwner(service); }));
  TestDriver::RunUntil([&] { return false; }, std::chrono::milliseconds(700));
  EXPECT_EQ(watcher->items.size(), 1u);
  EXPECT_EQ(delegate_.calls.size(), 2u);
}

// The flashing swaps two pictures twice a second; the panel kept getting
// them while their files were read and decoded each time. Once the files
// are gone, it still gets both, in turn.
TEST_F(TrayIconXvfbTest, ThePanelGetsBothFramesInTurnOnceTheirFilesAreGone) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("orv_tray_frames_" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  ASSERT_TRUE(platform_test::MakePicture(folder / "normal.png", 48, 48, "png", 0x3366CC, 0x3366CC));
  ASSERT_TRUE(platform_test::MakePicture(folder / "flash.png", 48, 48, "png", 0xE67E22, 0xE67E22));
  normal_ = std::make_shared<const ui::TrayIconPicture>(ui::TrayIconPicture{10001, folder / "normal.png"});
  flash_ = std::make_shared<const ui::TrayIconPicture>(ui::TrayIconPicture{10002, folder / "flash.png"});
  auto watcher = std::make_unique<TestWatcher>();
  ASSERT_TRUE(watcher->owns_name());
  SetUpAsTheMainWindowDoes();
  ASSERT_TRUE(TestDriver::RunUntil([&] { return watcher->items.size() == 1; }));
  tray_.StartFlash();
  // StartFlash shows frame 0, so this is the normal picture; the first tick then shows the flash
  // frame.
  const std::vector<guchar> normal = Shown(*watcher);
  Tick();
  const std::vector<guchar> flash = Shown(*watcher);
  ASSERT_EQ(normal.size(), 48u * 48u * 4u);
  ASSERT_EQ(flash.size(), normal.size());
  ASSERT_NE(flash, normal);
  std::filesystem::remove_all(folder);

  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    Tick();
    const std::vector<guchar> shown = Shown(*watcher);
    // After the flash frame, an even-numbered tick shows the normal icon and an odd one the flash
    // frame.
    EXPECT_TRUE(shown == (i % 2 == 0 ? normal : flash))
        << "shown: " << (shown == normal ? "the normal icon" : shown == flash ? "the flashing frame" : "neither");
  }
}

// With no watcher, the icon falls back to a GTK tray-icon window, yet HasTrayHost stays false
// because bare Xvfb has no system tray. Once a watcher appears, the icon registers with it and
// releases the X11 window, showing the normal picture even though flashing had already started.
// The next tick then shows the flash frame.
TEST_F(TrayIconXvfbTest, WithoutAWatcherTheX11TrayTakesTheIconUntilAPanelAppears) {
  SetUpAsTheMainWindowDoes();
  TestDriver::Pump();
  // Bare Xvfb has no system tray either: nothing shows the icon.
  EXPECT_FALSE(tray_.HasTrayHost());
  EXPECT_EQ(X11TrayIconWindows(), 1);
  tray_.StartFlash();
  auto watcher = std::make_unique<TestWatcher>();
  ASSERT_TRUE(watcher->owns_name());
  ASSERT_TRUE(TestDriver::RunUntil([&] { return watcher->items.size() == 1; }));
  EXPECT_TRUE(tray_.HasTrayHost());
  EXPECT_EQ(X11TrayIconWindows(), 0) << "the X11 icon is let go, not only hidden";
  EXPECT_EQ(Shown(*watcher), Expected(normal_)) << "added anew with the normal icon";
  Tick();
  EXPECT_EQ(Shown(*watcher), Expected(flash_));
}

}  // namespace
