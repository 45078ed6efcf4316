// The session search box on a real display, clicked and typed into through
// the X server: the click into the empty box leaves the session lists and
// their tabs in view, typed text puts its results in their place, deleting
// it brings them back, and the clear button puts the box at rest.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/ui/list_box.h"
#include "framework/ui/surface_test_util.h"
#include "framework/ui/window_host.h"
#include "main_window/main_wnd_xvfb_test_util.h"

namespace {

using main_wnd_test::ClickAt;
using main_wnd_test::Drawn;
using main_wnd_test::OnTheScreen;
using main_wnd_test::Xdotool;

class MainWndSearchGtkTest : public main_wnd_test::MainWndGtkFixture {
 protected:
  // What the agent sees of the session area: the lists with their tabs, or
  // the results in their place.
  bool ListsShown() {
    for (const wchar_t* name : {L"connect_list", L"tourist_list", L"user_list", L"user_list_tabbox"}) {
      if (!driver_->Visible(name)) return false;
    }
    return !driver_->Visible(L"searchList");
  }
  bool ResultsShown() {
    return driver_->Visible(L"searchList") && !driver_->Visible(L"connect_list") &&
           !driver_->Visible(L"user_list_tabbox");
  }
  // The X server's picture of the window, for a person to look at.
  void ShootWindow(const char* file) {
    const std::string id = std::to_string(wnd_->GetHost()->GetNativeId());
    const std::filesystem::path shot = std::filesystem::temp_directory_path() / file;
    EXPECT_EQ(std::system(("import -window " + id + " " + shot.string() + " >/dev/null 2>&1").c_str()), 0);
  }
};

TEST_F(MainWndSearchGtkTest, AClickIntoTheEmptyBoxLeavesTheSessionListsInViewUntilThereIsText) {
  std::vector<ui::SessionInfo> people(3);
  const wchar_t* remarks[] = {L"张小明", L"老客户王", L"明明"};
  for (std::size_t i = 0; i < people.size(); ++i) {
    people[i].Id = std::to_wstring(20001 + i);
    people[i].remark = remarks[i];
  }
  StoreContacts(people);
  wnd_ = SignIn();
  ASSERT_NE(wnd_, nullptr);
  ASSERT_TRUE(OnTheScreen(wnd_));
  // All sessions, whose rows hold the three customers.
  ASSERT_TRUE(ClickAt(wnd_, driver_->Find(L"user_list")));
  ASSERT_TRUE(ui::TestDriver::RunUntil([this] { return driver_->Visible(L"user_list_item"); }));
  ui::Control* rows = driver_->Find(L"user_list_item");
  // The names of the rows, drawn dark on the light list.
  wnd_->PaintNow();
  ASSERT_LE(ui_test::DarkestIn(wnd_, rows->GetPos()), 0x60);

  ASSERT_TRUE(ClickAt(wnd_, driver_->Find(L"user_search_list")));
  ASSERT_TRUE(ui::TestDriver::RunUntil([this] { return driver_->Focused(L"user_search_list"); }));
  ASSERT_TRUE(Drawn(wnd_));
  EXPECT_TRUE(ListsShown());
  EXPECT_TRUE(driver_->Visible(L"user_search_clean"));
  EXPECT_LE(ui_test::DarkestIn(wnd_, rows->GetPos()), 0x60);
  ShootWindow("orv_session_search_focused_gtk.png");
  ASSERT_TRUE(driver_->SavePng(std::filesystem::temp_directory_path() / "orv_session_search_focused.png"));

  // The initials of two customers' names.
  ASSERT_EQ(Xdotool("type --delay 40 'm'"), 0);
  ASSERT_TRUE(ui::TestDriver::RunUntil([this] { return ResultsShown(); }));
  auto* results = static_cast<ui::ListBox*>(driver_->Find(L"searchList"));
  EXPECT_EQ(results->GetCount(), 2u);

  ASSERT_EQ(Xdotool("key --delay 40 BackSpace"), 0);
  ASSERT_TRUE(ui::TestDriver::RunUntil([this] { return ListsShown(); }));
  EXPECT_TRUE(driver_->Focused(L"user_search_list"));
  EXPECT_EQ(driver_->Text(L"user_search_list"), L"");

  ASSERT_EQ(Xdotool("type --delay 40 'lkh'"), 0);
  ASSERT_TRUE(ui::TestDriver::RunUntil([this] { return ResultsShown(); }));
  ASSERT_TRUE(ClickAt(wnd_, driver_->Find(L"user_search_clean")));
  ASSERT_TRUE(ui::TestDriver::RunUntil([this] { return ListsShown(); }));
  EXPECT_EQ(driver_->Text(L"user_search_list"), L"搜索");
  EXPECT_FALSE(driver_->Visible(L"user_search_clean"));
}

}  // namespace
