// The auto-closing message box: its answers, its timer, its buttons and
// what it does to its owner.

#include "core/msg_box.h"

#include <gtest/gtest.h>

#include <optional>

#include "framework/ui/global_manager.h"
#include "framework/ui/language_table.h"
#include "framework/ui/test_driver.h"

namespace {

// A plain owner window.
class OwnerWindow : public ui::WindowImplBase {
 public:
  std::wstring GetSkinFolder() override { return L""; }
  std::wstring GetSkinFile() override { return L"msgbox\\msgbox.xml"; }
  std::wstring GetWindowClassName() const override { return L"OwnerWindow"; }
};

class MsgBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::TestDriver::EnsureUiThread();
    static bool started = false;
    if (!started) {
      started = true;
      std::filesystem::path resources = std::filesystem::path(ORV_SOURCE_DIR) / "resources";
      ui::GlobalManager::Startup(resources, L"themes/default", L"lang/zh_CN/gdstrings.ini");
      ui::GlobalManager::SetStrictSkins(true);
    }
    owner_ = new OwnerWindow;
    owner_->Create(nullptr, L"owner", WS_OVERLAPPEDWINDOW, 0, true, ui::UiRect(0, 0, 600, 400));
    owner_->ShowWindow(true, true);
  }
  void TearDown() override {
    for (ui::Window* w : ui::GetAllWindows()) w->Destroy();
    ui::TestDriver::Pump();
  }

  // Shows a box owned by owner_ that records its answer. The box is up once
  // Show returns and is looked at before the loop runs again: the loop
  // would first draw it, and its first drawing loads the fonts, which on a
  // loaded machine can outlast its own three seconds.
  nim_comp::MsgBox* Show(const std::wstring& yes, bool yes_is_id, const std::wstring& no) {
    HWND hwnd = nim_comp::MsgBox::Show(
        owner_->GetHWND(), [this](nim_comp::MsgBoxRet ret) { answer_ = ret; }, L"STRID_SESSION_SUPPORT_15MB",
        true, L"STRING_TIPS", true, yes, yes_is_id, no, false);
    return dynamic_cast<nim_comp::MsgBox*>(ui::Window::FromHandle(hwnd));
  }
  bool Gone(HWND hwnd) const { return ui::Window::FromHandle(hwnd) == nullptr || ui::Window::FromHandle(hwnd)->IsClosing(); }

  OwnerWindow* owner_ = nullptr;
  std::optional<nim_comp::MsgBoxRet> answer_;
};

TEST_F(MsgBoxTest, ShowsTextsFromTheLanguageFileAndDisablesTheOwner) {
  nim_comp::MsgBox* box = Show(L"STRING_OK", true, L"取消");
  ASSERT_NE(box, nullptr);
  ui::TestDriver driver(box);
  auto* lang = ui::LanguageTable::GetInstance();
  EXPECT_EQ(driver.Text(L"title"), lang->GetStringViaID(L"STRING_TIPS"));
  EXPECT_EQ(driver.Text(L"content"), lang->GetStringViaID(L"STRID_SESSION_SUPPORT_15MB"));
  EXPECT_EQ(driver.Text(L"btn_yes"), lang->GetStringViaID(L"STRING_OK"));
  EXPECT_EQ(driver.Text(L"btn_no"), L"取消");
  EXPECT_TRUE(driver.Focused(L"btn_yes"));
  EXPECT_FALSE(owner_->IsWindowEnabled());
  EXPECT_EQ(box->GetWindowClassName(), L"MsgBox");
}

TEST_F(MsgBoxTest, EveryWayOfEndingGivesItsAnswerOnce) {
  struct Case {
    const char* name;
    void (*end)(nim_comp::MsgBox* box, ui::TestDriver& driver);
    nim_comp::MsgBoxRet expected;
  };
  const Case cases[] = {
      {"yes button", [](nim_comp::MsgBox*, ui::TestDriver& d) { d.Click(L"btn_yes"); }, nim_comp::MB_YES},
      {"no button", [](nim_comp::MsgBox*, ui::TestDriver& d) { d.Click(L"btn_no"); }, nim_comp::MB_NO},
      {"close button", [](nim_comp::MsgBox*, ui::TestDriver& d) { d.Click(L"closebtn"); }, nim_comp::MB_NO},
      {"Esc", [](nim_comp::MsgBox*, ui::TestDriver& d) { d.Key(VK_ESCAPE); }, nim_comp::MB_NO},
      {"three seconds pass",
       [](nim_comp::MsgBox* box, ui::TestDriver&) { box->SendMessage(WM_TIMER, nim_comp::MsgBox::kAutoCloseTimerId); },
       nim_comp::MB_NO},
      // The window manager's close arrives as a bare WM_CLOSE.
      {"closed from outside", [](nim_comp::MsgBox* box, ui::TestDriver&) { box->SendMessage(WM_CLOSE); },
       nim_comp::MB_NO},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    answer_.reset();
    nim_comp::MsgBox* box = Show(L"STRING_OK", true, L"取消");
    ASSERT_NE(box, nullptr);
    HWND hwnd = box->GetHWND();
    ui::TestDriver driver(box);
    c.end(box, driver);
    EXPECT_FALSE(answer_.has_value()) << "the answer is posted, not called from the closing box";
    ui::TestDriver::Pump();
    ASSERT_TRUE(answer_.has_value());
    EXPECT_EQ(*answer_, c.expected);
    EXPECT_TRUE(Gone(hwnd));
    EXPECT_TRUE(owner_->IsWindowEnabled());
    // A timer that would still fire finds nothing to end.
    answer_.reset();
    ui::PostMessage(hwnd, WM_TIMER, nim_comp::MsgBox::kAutoCloseTimerId, 0);
    ui::TestDriver::Pump();
    EXPECT_FALSE(answer_.has_value());
  }
}

TEST_F(MsgBoxTest, EmptyButtonTextsHideButtons) {
  nim_comp::MsgBox* box = Show(L"", false, L"知道了");
  ASSERT_NE(box, nullptr);
  ui::TestDriver driver(box);
  EXPECT_FALSE(driver.Visible(L"btn_yes"));
  EXPECT_TRUE(driver.Visible(L"btn_no"));
  EXPECT_TRUE(driver.Focused(L"btn_no"));

  box->SendMessage(WM_CLOSE);
  ui::TestDriver::Pump();
  nim_comp::MsgBox* bare = Show(L"", false, L"");
  ASSERT_NE(bare, nullptr);
  ui::TestDriver bare_driver(bare);
  EXPECT_FALSE(bare_driver.Visible(L"btn_yes"));
  EXPECT_FALSE(bare_driver.Visible(L"btn_no"));
  HWND hwnd = bare->GetHWND();
  answer_.reset();
  bare->SendMessage(WM_TIMER, nim_comp::MsgBox::kAutoCloseTimerId);
  ui::TestDriver::Pump();
  EXPECT_TRUE(Gone(hwnd));
  EXPECT_EQ(answer_, nim_comp::MB_NO);
}

// A box that says why something failed waits for the agent: no timer, and
// the timer's message ends nothing.
TEST_F(MsgBoxTest, ABoxThatDoesNotCloseItselfStaysUntilAnswered) {
  HWND hwnd = nim_comp::MsgBox::Show(
      owner_->GetHWND(), [this](nim_comp::MsgBoxRet ret) { answer_ = ret; }, L"未能保存", false, L"提示", false, L"确定",
      false, L"", false, /*closes_itself=*/false);
  ui::TestDriver::Pump();
  auto* box = dynamic_cast<nim_comp::MsgBox*>(ui::Window::FromHandle(hwnd));
  ASSERT_NE(box, nullptr);
  EXPECT_FALSE(box->KillTimer(nim_comp::MsgBox::kAutoCloseTimerId));
  box->SendMessage(WM_TIMER, nim_comp::MsgBox::kAutoCloseTimerId);
  ui::TestDriver::Pump();
  EXPECT_FALSE(Gone(hwnd));
  EXPECT_FALSE(answer_.has_value());
  ui::TestDriver(box).Click(L"btn_yes");
  ui::TestDriver::Pump();
  EXPECT_TRUE(Gone(hwnd));
  EXPECT_EQ(answer_, nim_comp::MB_YES);
}

TEST_F(MsgBoxTest, AutoCloseTimerRunsOnTheLoop) {
  // The box asks the loop for its three-second timer; the kit's timer is
  // what a person waits for.
  nim_comp::MsgBox* box = Show(L"STRING_OK", true, L"");
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(box->KillTimer(nim_comp::MsgBox::kAutoCloseTimerId)) << "timer 1001 was started";
}

}  // namespace
