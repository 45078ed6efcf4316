#include "updater/up_data_main_wnd.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "framework/ui/global_manager.h"
#include "framework/ui/list_box.h"
#include "framework/ui/test_driver.h"
#include "updater/update_host_test_util.h"

namespace {

namespace fs = std::filesystem;
using namespace updater_test;

class UpdateWindowTest : public UpdateClientTest {
 protected:
  // "window" names the temporary folder.
  UpdateWindowTest() : UpdateClientTest("window") {}

  void SetUp() override {
    ui::TestDriver::EnsureUiThread();
    // The static flag starts the kit only in the first test; later tests reuse it.
    static bool kit_started = false;
    if (!kit_started) {
      kit_started = true;
      ui::GlobalManager::Startup(fs::path(ORV_SOURCE_DIR) / "resources", L"themes/default", L"");
      ui::GlobalManager::SetStrictSkins(true);
    }
    UpdateClientTest::SetUp();
  }
  void TearDown() override {
    // Windows go before the base tear-down stops the host and deletes root_.
    for (ui::Window* w : ui::GetAllWindows()) w->Destroy();
    ui::TestDriver::Pump();
    UpdateClientTest::TearDown();
  }

  ui::CUpDataMainWndUI* Open(const std::string& notes) {
    updater::VersionInfo info;
    info.current_code = 2;
    info.content = notes;
    auto* window = ui::CUpDataMainWndUI::Open(info, options_);
    EXPECT_NE(window, nullptr);
    return window;
  }

  // Sends display ticks until the window is gone or `until` holds.
  void Tick(HWND hwnd, const std::function<bool()>& until) {
    // The loop stops when the window is gone, when until holds, or after 5000 rounds. With the 1
    // ms sleep, that is at least five seconds when nothing ends it.
    for (int i = 0; i < 5000 && ui::IsWindow(hwnd) && !until(); ++i) {
      // Sending the tick timer's id moves the display on without waiting for the window's own
      // timer.
      ui::Window::FromHandle(hwnd)->SendMessage(WM_TIMER, ui::CUpDataMainWndUI::kTickTimer, 0);
      ui::TestDriver::Pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
};

TEST_F(UpdateWindowTest, ReleaseNotesGiveOneRowPerNonEmptyLine) {
  // A 404 for the list path means no update can go ahead; only the rows are looked at.
  host_.SetResource(peer::PeerUpdateHost::kListPath, {404});
  // Splitting on '\n' gives "first", "second", "", "third\r" and "". The empty pieces make no row
  // and the '\r' stays, hence three rows.
  auto* window = Open("first\nsecond\n\nthird\r\n");
  ui::TestDriver driver(window);
  auto* list = dynamic_cast<ui::ListBox*>(driver.Find(L"contant"));
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->GetCount(), 3u);
  std::vector<std::wstring> rows;
  for (std::size_t i = 0; i < list->GetCount(); ++i) {
    EXPECT_EQ(list->GetItemAt(i)->GetName(), L"updatelist");
    rows.push_back(list->GetItemAt(i)->FindSubControl(L"up_item")->GetText());
  }
  EXPECT_EQ(rows, (std::vector<std::wstring>{L"first", L"second", L"third\r"}));
  EXPECT_EQ(window->GetWindowText(), L"Lumora升级");
  EXPECT_FALSE(driver.Visible(L"complete"));
}

TEST_F(UpdateWindowTest, CompletedUpdateStartsTheNewClientAndCloses) {
  fs::path zip = root_ / "u.zip";
  // uFile1 in the list below names this archived script as the file to replace.
  ASSERT_TRUE(WriteZip(zip, {{"Orvanta", ClientScript("new"), 0100755}}));
  host_.SetUpdateList("[updateFilesList]\nuFile1=Orvanta\n");
  host_.SetArchive(ReadFile(zip));
  auto* window = Open("");
  HWND hwnd = window->GetHWND();
  ui::TestDriver driver(window);
  // The window's own timer ticks too, so the display may pass any single
  // percentage between two looks: only the end is checked here.
  std::wstring last_shown;
  // The lambda never returns true, so Tick runs until the window closes, keeping the last text
  // shown.
  Tick(hwnd, [&] {
    last_shown = driver.Text(L"progressPos");
    return false;
  });
  EXPECT_FALSE(ui::IsWindow(hwnd)) << "the window closes at completion";
  EXPECT_NE(last_shown, L"更新失败");
  ASSERT_TRUE(WaitForMarker());
  EXPECT_EQ(ReadFile(marker_), "new\n");
}

TEST_F(UpdateWindowTest, FailedUpdateSaysSoAndStartsTheOldClient) {
  // Nothing is served: the list download fails.
  auto* window = Open("notes");
  HWND hwnd = window->GetHWND();
  ui::TestDriver driver(window);
  // A failed update leaves the window open, so here Tick stops on the failure text instead.
  Tick(hwnd, [&] { return driver.Text(L"progressPos") == L"更新失败"; });
  ASSERT_TRUE(ui::IsWindow(hwnd)) << "a failure stays on screen until the user closes it";
  EXPECT_EQ(driver.Text(L"progressPos"), L"更新失败");
  EXPECT_TRUE(driver.Visible(L"sliderLabel"));
  EXPECT_FALSE(driver.Visible(L"complete"));
  ASSERT_TRUE(WaitForMarker());
  EXPECT_EQ(ReadFile(marker_), "old\n");
}

// The user closes the window while the worker still waits: nothing was
// changed, and the client the update ended must come back.
TEST_F(UpdateWindowTest, ClosedBeforeTheUpdateStartsTheOldClientAgain) {
  // The 30-second pause keeps the worker waiting, so the close arrives before anything is changed.
  options_.pause_after_end = std::chrono::seconds(30);
  auto* window = Open("notes");
  HWND hwnd = window->GetHWND();
  window->SendMessage(WM_CLOSE, 0, 0);
  ui::TestDriver::Pump();
  EXPECT_FALSE(ui::IsWindow(hwnd));
  ASSERT_TRUE(WaitForMarker());
  EXPECT_EQ(ReadFile(marker_), "old\n");
}

}  // namespace
