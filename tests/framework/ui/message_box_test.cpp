// The kit's message box behind MessageBoxW on a display: its buttons per
// type, its answers, its place and what it does to its owner. The blocking
// box runs a nested loop, so each test posts what a person would do before
// it opens the box; the box that does not block is answered after it.

#include "framework/ui/message_box.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/base/thread_manager.h"
#include "framework/ui/control.h"
#include "framework/ui/headless_host.h"
#include "framework/ui/test_driver.h"
#include "ui_test_util.h"

namespace {

using ui_test::KitTest;

class MessageBoxTest : public KitTest {
 public:
  void SetUp() override {
    KitTest::SetUp();
    owner_ = ui_test::OpenSkin("skins/events.xml", 600, 400);
    owner_->SetPos(ui::UiRect(100, 100, 700, 500));
  }

  static ui::MessageBoxWindow* OpenBox() {
    for (ui::Window* w : ui::GetAllWindows()) {
      if (auto* box = dynamic_cast<ui::MessageBoxWindow*>(w); box && !box->IsClosing()) return box;
    }
    return nullptr;
  }

  // Runs the box; act sees it open (and must end it) from inside its loop.
  int RunBox(HWND owner, const std::wstring& text, UINT type,
             const std::function<void(ui::MessageBoxWindow*, ui::TestDriver&)>& act) {
    nbase::ThreadManager::PostTask(nbase::kThreadUI, [this, act] {
      ui::MessageBoxWindow* box = OpenBox();
      ASSERT_NE(box, nullptr);
      seen_ = box;
      ui::TestDriver driver(box);
      act(box, driver);
    });
    // A box the act failed to end would block the test for ever. The box's
    // first showing loads the fonts, which a loaded machine can hold up for
    // seconds: only a hang runs the guard out.
    auto done = std::make_shared<bool>(false);
    nbase::ThreadManager::PostDelayedTask(
        nbase::kThreadUI,
        [done] {
          if (ui::MessageBoxWindow* box = *done ? nullptr : OpenBox()) {
            ADD_FAILURE() << "the box was left open";
            box->Destroy();
          }
        },
        ui::TestDriver::kHangLimit);
    int answer = ui::MessageBoxWindow::Run(owner, text, L"提示", type);
    *done = true;
    return answer;
  }

  ui::Window* owner_ = nullptr;
  ui::MessageBoxWindow* seen_ = nullptr;
};

TEST_F(MessageBoxTest, ButtonsInChineseForEachTypeAndTheirAnswers) {
  struct Case {
    const char* name;
    UINT type;
    std::vector<std::wstring> shown;  // left to right
    const wchar_t* click;
    int answer;
  } cases[] = {
      {"ok", MB_OK, {L"确定"}, L"btn_yes", IDOK},
      {"ok with an icon", MB_OK | MB_ICONERROR, {L"确定"}, L"btn_yes", IDOK},
      {"ok of ok-cancel", MB_OKCANCEL, {L"取消", L"确定"}, L"btn_yes", IDOK},
      {"cancel of ok-cancel", MB_OKCANCEL | MB_ICONQUESTION, {L"取消", L"确定"}, L"btn_no", IDCANCEL},
      {"yes of yes-no", MB_YESNO, {L"否", L"是"}, L"btn_yes", IDYES},
      {"no of yes-no", MB_YESNO | MB_ICONWARNING, {L"否", L"是"}, L"btn_no", IDNO},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HWND box_hwnd = nullptr;
    int answer = RunBox(owner_->GetHWND(), L"网络连接失败!!", c.type, [&](ui::MessageBoxWindow* box, ui::TestDriver& d) {
      box_hwnd = box->GetHWND();
      EXPECT_EQ(d.Text(L"title"), L"提示");
      EXPECT_EQ(d.Text(L"content"), L"网络连接失败!!");
      EXPECT_EQ(box->GetWindowText(), L"提示");
      std::vector<std::wstring> shown;
      for (const wchar_t* name : {L"btn_no", L"btn_yes"}) {
        if (d.Visible(name)) shown.push_back(d.Text(name));
      }
      EXPECT_EQ(shown, c.shown);
      EXPECT_TRUE(d.Focused(L"btn_yes"));
      EXPECT_FALSE(owner_->IsWindowEnabled());  // modal to its owner
      d.Click(c.click);
    });
    EXPECT_EQ(answer, c.answer);
    EXPECT_FALSE(ui::IsWindow(box_hwnd));
    EXPECT_TRUE(owner_->IsWindowEnabled());
    ui::TestDriver::Pump();
  }
}

TEST_F(MessageBoxTest, ClosingWithoutAButtonAnswersNoOrCancel) {
  struct Way {
    const char* name;
    std::function<void(ui::MessageBoxWindow*, ui::TestDriver&)> act;
  } ways[] = {
      {"window manager close", [](ui::MessageBoxWindow* box, ui::TestDriver&) { box->PostMessage(WM_CLOSE); }},
      {"close button", [](ui::MessageBoxWindow*, ui::TestDriver& d) { d.Click(L"closebtn"); }},
      {"Esc", [](ui::MessageBoxWindow*, ui::TestDriver& d) { d.Key(VK_ESCAPE); }},
  };
  struct Type {
    UINT type;
    int answer;
  } types[] = {{MB_OK, IDOK}, {MB_OKCANCEL, IDCANCEL}, {MB_YESNO, IDNO}};
  for (const Way& way : ways) {
    for (const Type& t : types) {
      SCOPED_TRACE(std::string(way.name) + " type " + std::to_string(t.type));
      EXPECT_EQ(RunBox(owner_->GetHWND(), L"x", t.type, way.act), t.answer);
      EXPECT_TRUE(owner_->IsWindowEnabled());
      ui::TestDriver::Pump();
    }
  }
  // Return takes the focused button, the first choice.
  EXPECT_EQ(RunBox(owner_->GetHWND(), L"x", MB_YESNO, [](ui::MessageBoxWindow*, ui::TestDriver& d) { d.Key(VK_RETURN); }),
            IDYES);
}

TEST_F(MessageBoxTest, CentredOnItsOwnerOrOnTheScreen) {
  ui::UiRect on_owner, on_screen;
  RunBox(owner_->GetHWND(), L"x", MB_OK, [&](ui::MessageBoxWindow* box, ui::TestDriver& d) {
    on_owner = box->GetWindowPos();
    d.Click(L"btn_yes");
  });
  RunBox(nullptr, L"x", MB_OK, [&](ui::MessageBoxWindow* box, ui::TestDriver& d) {
    on_screen = box->GetWindowPos();
    d.Click(L"btn_yes");
  });
  ui::UiRect owner = owner_->GetWindowPos();
  ui::UiRect work = ui::GetHostPlatform()->GetWorkArea();
  ASSERT_FALSE(on_owner.IsEmpty());
  EXPECT_NEAR(on_owner.left + on_owner.right, owner.left + owner.right, 1);
  EXPECT_NEAR(on_owner.top + on_owner.bottom, owner.top + owner.bottom, 1);
  EXPECT_NEAR(on_screen.left + on_screen.right, work.left + work.right, 1);
  EXPECT_NEAR(on_screen.top + on_screen.bottom, work.top + work.bottom, 1);
}

TEST_F(MessageBoxTest, ALongMessageMakesTheBoxTallerAndStaysInside) {
  std::wstring longer;
  for (int i = 0; i < 30; ++i) longer += L"服务暂时无法连接，请检查网络设置后再试。";
  int short_height = 0;
  RunBox(nullptr, L"短", MB_OK, [&](ui::MessageBoxWindow* box, ui::TestDriver& d) {
    short_height = box->GetWindowPos().GetHeight();
    d.Click(L"btn_yes");
  });
  RunBox(nullptr, longer, MB_OKCANCEL, [&](ui::MessageBoxWindow* box, ui::TestDriver& d) {
    EXPECT_GT(box->GetWindowPos().GetHeight(), short_height + 100);
    box->UpdateLayout();
    // The whole message sits above the buttons.
    ui::Control* content = d.Find(L"content");
    ui::Control* yes = d.Find(L"btn_yes");
    EXPECT_LE(content->GetPos().bottom, yes->GetPos().top);
    EXPECT_GE(content->GetPos().GetHeight(), content->EstimateSize(ui::CSize(content->GetPos().GetWidth(), 0)).cy);
    d.Click(L"btn_no");
  });
}

TEST_F(MessageBoxTest, AnOwnerThatGoesEndsTheBox) {
  HWND owner = owner_->GetHWND();
  int answer = RunBox(owner, L"x", MB_YESNO, [this](ui::MessageBoxWindow*, ui::TestDriver&) { owner_->Destroy(); });
  EXPECT_EQ(answer, IDNO);
  EXPECT_FALSE(ui::IsWindow(owner));
  EXPECT_EQ(OpenBox(), nullptr);
}

// The end of the desktop session, or the sign-in window's close, quits the
// UI loop while a box is up (the sign-in window's "network failed" box when
// no service answers): the box ends with its closed answer, as a modal loop
// ends on WM_QUIT, and the quit still reaches the loop outside.
TEST_F(MessageBoxTest, AQuitOfTheLoopEndsTheBoxAndStillQuitsTheLoop) {
  struct Case {
    const char* name;
    UINT type;
    int answer;
  } cases[] = {{"ok", MB_OK | MB_ICONERROR, IDOK}, {"yes-no", MB_YESNO, IDNO}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int loop_quits = 0;
    ASSERT_TRUE(nbase::ThreadManager::SetQuitHandler([&] { ++loop_quits; }));
    int answer = RunBox(owner_->GetHWND(), L"网络连接失败!!", c.type,
                        [](ui::MessageBoxWindow*, ui::TestDriver&) { ui::PostQuitMessage(0); });
    nbase::ThreadManager::SetQuitHandler(nullptr);
    EXPECT_EQ(loop_quits, 1);
    EXPECT_EQ(answer, c.answer);
    EXPECT_EQ(OpenBox(), nullptr);
    EXPECT_TRUE(owner_->IsWindowEnabled());
    ui::TestDriver::Pump();
  }
  // A box opened after the quit is answered as usual.
  EXPECT_EQ(RunBox(nullptr, L"x", MB_YESNO, [](ui::MessageBoxWindow*, ui::TestDriver& d) { d.Click(L"btn_yes"); }),
            IDYES);
}

// The box that does not block: it returns at once, holds its owner while
// it is up and answers as a posted task once it has gone, however it ends.
TEST_F(MessageBoxTest, ABoxThatDoesNotBlockHoldsItsOwnerAndAnswersOnceItHasGone) {
  struct Case {
    const char* name;
    UINT type;
    std::function<void(ui::MessageBoxWindow*)> end;
    int answer;
    bool owner_ends;
  } cases[] = {
      {"ok", MB_OK, [](ui::MessageBoxWindow* box) { ui::TestDriver(box).Click(L"btn_yes"); }, IDOK, false},
      {"no", MB_YESNO, [](ui::MessageBoxWindow* box) { ui::TestDriver(box).Click(L"btn_no"); }, IDNO, false},
      {"Esc", MB_OKCANCEL, [](ui::MessageBoxWindow* box) { ui::TestDriver(box).Key(VK_ESCAPE); }, IDCANCEL, false},
      {"the window manager's close", MB_YESNO, [](ui::MessageBoxWindow* box) { box->PostMessage(WM_CLOSE); }, IDNO,
       false},
      {"the owner goes", MB_OK, [](ui::MessageBoxWindow* box) { ui::DestroyWindow(box->GetOwner()); }, IDOK, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui::Window* owner = c.owner_ends ? ui_test::OpenSkin("skins/events.xml", 600, 400) : owner_;
    std::vector<int> answers;
    ui::MessageBoxWindow::Show(owner->GetHWND(), L"文件过大!最大支持50MB文件传输!", L"提示", c.type,
                               [&answers](int answer) { answers.push_back(answer); });
    ui::MessageBoxWindow* box = OpenBox();
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(owner->IsWindowEnabled());
    ui::TestDriver::Pump();
    EXPECT_TRUE(answers.empty()) << "answered while up";
    c.end(box);
    ui::TestDriver::Pump();
    EXPECT_EQ(answers, std::vector<int>{c.answer});
    EXPECT_EQ(OpenBox(), nullptr);
    if (!c.owner_ends) {
      EXPECT_TRUE(owner_->IsWindowEnabled());
    }
  }
}

TEST_F(MessageBoxTest, TheHeadlessHostStillAnswersFromItsScript) {
  ui::HeadlessPlatform* host = ui::GetHeadlessPlatform();
  ASSERT_NE(host, nullptr);
  host->PushMessageBoxAnswer(IDNO);
  EXPECT_EQ(MessageBoxW(owner_->GetHWND(), L"x", L"y", MB_YESNO), IDNO);
  EXPECT_EQ(OpenBox(), nullptr);
  EXPECT_TRUE(owner_->IsWindowEnabled());
  // A box that does not block answers from the same script, later, and
  // holds its owner until then.
  host->PushMessageBoxAnswer(IDNO);
  int answer = 0;
  host->ShowMessageBox(owner_->GetHWND(), L"x", L"y", MB_YESNO, [&answer](int given) { answer = given; });
  EXPECT_EQ(host->GetMessageBoxCalls().back().owner, owner_->GetHWND());
  EXPECT_FALSE(owner_->IsWindowEnabled());
  EXPECT_EQ(answer, 0);
  ui::TestDriver::Pump();
  EXPECT_EQ(answer, IDNO);
  EXPECT_TRUE(owner_->IsWindowEnabled());
  EXPECT_EQ(OpenBox(), nullptr);
}

}  // namespace
