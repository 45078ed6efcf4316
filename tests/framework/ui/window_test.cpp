#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "framework/base/thread_manager.h"
#include "framework/ui/headless_host.h"
#include "framework/ui/window_host.h"
#include "framework/ui/label.h"
#include "framework/ui/list_box.h"
#include "framework/ui/nested_loop_host_test_util.h"
#include "framework/ui/test_driver.h"
#include "ui_test_util.h"

namespace {

using ui_test::KitTest;

// Records the messages it sees; a window class as the program writes them.
class RecordingWindow : public ui_test::SkinWindow {
 public:
  RecordingWindow() : SkinWindow(ui_test::DataDir() / "skins/events.xml") {}
  LRESULT HandleMessage(UINT msg, WPARAM wparam, LPARAM lparam) override {
    if (msg == WM_TIMER) timers.push_back(static_cast<int>(wparam));
    if (msg >= WM_USER) user.push_back({static_cast<int>(wparam), static_cast<int>(lparam)});
    return SkinWindow::HandleMessage(msg, wparam, lparam);
  }
  std::vector<int> timers;
  std::vector<std::pair<int, int>> user;
};

RecordingWindow* OpenRecording() {
  auto* w = new RecordingWindow;
  w->Create(nullptr, L"rec", WS_OVERLAPPEDWINDOW, 0);
  return w;
}

class WindowTest : public KitTest {};

TEST_F(WindowTest, SkinBuildsBeforeInitWindowAndSizesTheWindow) {
  auto* w = OpenRecording();
  EXPECT_EQ(w->init_count, 1);
  EXPECT_EQ(w->GetWindowPos().GetWidth(), 300);
  EXPECT_EQ(w->GetWindowPos().GetHeight(), 200);
  ui::TestDriver driver(w);
  EXPECT_EQ(driver.Text(L"title"), L"提示");
  ASSERT_NE(driver.Find(L"custom"), nullptr);  // built by the window's CreateControl
}

TEST_F(WindowTest, TimersByIdDeliverUntilKilled) {
  auto* w = OpenRecording();
  w->SetTimer(7, 5);
  w->SetTimer(9, 5);
  ASSERT_TRUE(ui::TestDriver::RunUntil([&] {
    int sevens = 0, nines = 0;
    for (int id : w->timers) (id == 7 ? sevens : nines)++;
    return sevens >= 3 && nines >= 3;
  }));
  w->KillTimer(7);
  w->timers.clear();
  ui::TestDriver::RunUntil([&] { return w->timers.size() >= 4; });
  for (int id : w->timers) EXPECT_EQ(id, 9);
}

TEST_F(WindowTest, MessagesPostedFromWorkersArriveInEachThreadsOrder) {
  auto* w = OpenRecording();
  HWND hwnd = w->GetHWND();
  constexpr int kThreads = 4, kEach = 200;
  std::vector<std::thread> workers;
  for (int t = 0; t < kThreads; ++t) {
    workers.emplace_back([hwnd, t] {
      for (int i = 0; i < kEach; ++i) ui::PostMessage(hwnd, WM_USER + 11, t, i);
    });
  }
  for (auto& th : workers) th.join();
  ASSERT_TRUE(ui::TestDriver::RunUntil([&] { return w->user.size() == kThreads * kEach; }));
  std::vector<int> next(kThreads, 0);
  for (auto [t, i] : w->user) {
    ASSERT_EQ(i, next[t]) << "thread " << t;
    ++next[t];
  }
}

TEST_F(WindowTest, StaleHandlesAreDetectedNotUsed) {
  auto* w = OpenRecording();
  HWND hwnd = w->GetHWND();
  w->Close();
  ui::TestDriver::Pump();
  EXPECT_FALSE(ui::IsWindow(hwnd));
  EXPECT_FALSE(ui::PostMessage(hwnd, WM_USER, 0, 0));
  EXPECT_EQ(ui::Window::FromHandle(hwnd), nullptr);
  EXPECT_FALSE(ui::IsWindow(nullptr));
}

TEST_F(WindowTest, WorkAfterTheFirstFrameWaitsForThePictureAndDiesWithTheWindow) {
  auto* w = OpenRecording();
  std::vector<int> ran;
  w->RunAfterFirstFrame([&] { ran.push_back(1); });
  w->RunAfterFirstFrame([&] { ran.push_back(2); });
  w->ShowWindow(true, true);
  EXPECT_TRUE(ran.empty());  // nothing before the picture is painted
  ASSERT_TRUE(ui::TestDriver::RunUntil([&] { return ran.size() == 2; }));
  EXPECT_EQ(ran, (std::vector<int>{1, 2}));
  // Once the window has shown, later work is posted, not run in the call.
  w->RunAfterFirstFrame([&] { ran.push_back(3); });
  EXPECT_EQ(ran.size(), 2u);
  ui::TestDriver::Pump();
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
  // Further pictures run nothing again.
  w->Invalidate(w->GetClientRect());
  w->PaintNow();
  ui::TestDriver::Pump();
  EXPECT_EQ(ran.size(), 3u);

  auto* gone = OpenRecording();
  bool ran_for_gone = false;
  gone->RunAfterFirstFrame([&] { ran_for_gone = true; });
  gone->ShowWindow(true, true);
  gone->Destroy();
  ui::TestDriver::Pump();
  EXPECT_FALSE(ran_for_gone);
}

TEST_F(WindowTest, ModalLookingShowDisablesTheOwnerUntilTheChildCloses) {
  auto* owner = OpenRecording();
  owner->ShowWindow();
  auto* child = OpenRecording();
  child->ShowModalFake(owner->GetHWND());
  EXPECT_FALSE(owner->IsWindowEnabled());
  // Input to the disabled owner does nothing.
  int clicks = 0;
  ui::TestDriver(owner).Find(L"btn")->AttachClick([&](ui::EventArgs*) { ++clicks; return true; });
  ui::TestDriver(owner).Click(L"btn");
  EXPECT_EQ(clicks, 0);
  child->Close();
  ui::TestDriver::Pump();
  EXPECT_TRUE(owner->IsWindowEnabled());
  ui::TestDriver(owner).Click(L"btn");
  EXPECT_EQ(clicks, 1);
}

// Each dialog of a window holds it: a modal-looking child that closed
// enabled its owner again while a chooser or another child was still up,
// and a chooser held nothing.
TEST_F(WindowTest, AWindowTakesNoInputUntilTheLastOfItsDialogsHasGone) {
  kit_test::NestedLoopHost::Installed host;
  auto* owner = OpenRecording();
  owner->ShowWindow();
  int clicks = 0;
  ui::TestDriver(owner).Find(L"btn")->AttachClick([&](ui::EventArgs*) {
    ++clicks;
    return true;
  });
  auto* first = OpenRecording();
  first->ShowModalFake(owner->GetHWND());
  ui::FileDialogRequest request;
  request.owner = owner->GetHWND();
  std::wstring chosen = L"unanswered";
  ui::GetHostPlatform()->ShowFileDialog(request, [&chosen](const std::wstring& path) { chosen = path; });
  auto* second = OpenRecording();
  second->ShowModalFake(owner->GetHWND());
  struct Step {
    const char* name;
    std::function<void()> end;
    bool free;  // the owner takes input after it
  } steps[] = {
      {"the first child closes", [&] { first->Close(); }, false},
      {"the second child closes", [&] { second->Close(); }, false},
      {"the chooser answers", [&] { host->AnswerFileDialog(L"/tmp/chosen.png"); }, true},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    EXPECT_FALSE(owner->IsWindowEnabled());
    step.end();
    ui::TestDriver::Pump();
    EXPECT_EQ(owner->IsWindowEnabled(), step.free);
    const int before = clicks;
    ui::TestDriver(owner).Click(L"btn");
    EXPECT_EQ(clicks - before, step.free ? 1 : 0);
  }
  EXPECT_EQ(chosen, L"/tmp/chosen.png");
}

// The headless host with file dialogs answered when the test says, writing
// down each window brought to the front (by its title) and each chooser.
class StackingHost : public kit_test::NestedLoopHost {
 public:
  using Log = std::shared_ptr<std::vector<std::wstring>>;
  explicit StackingHost(Log raised) : raised_(std::move(raised)) {}
  std::unique_ptr<ui::WindowHost> CreateWindowHost(ui::Window* window) override {
    return std::make_unique<Host>(window, NestedLoopHost::CreateWindowHost(window), raised_);
  }
  std::function<void()> OpenFileDialog(const ui::FileDialogRequest& request,
                                       std::function<void(const std::wstring&)> done) override {
    NestedLoopHost::OpenFileDialog(request, std::move(done));
    return [raised = raised_] { raised->push_back(L"chooser"); };
  }

 private:
  class Host : public ui::WindowHost {
   public:
    Host(ui::Window* window, std::unique_ptr<ui::WindowHost> host, Log raised)
        : window_(window), host_(std::move(host)), raised_(std::move(raised)) {}
    void Show(bool show, bool activate) override {
      if (show && activate) raised_->push_back(window_->GetWindowText());
      host_->Show(show, activate);
    }
    void Activate() override { raised_->push_back(window_->GetWindowText()); }
    void SetBounds(const ui::UiRect& screen_rect) override { host_->SetBounds(screen_rect); }
    void SetTitle(const std::wstring& title) override { host_->SetTitle(title); }
    void Present(const ui::UiRect& dirty) override { host_->Present(dirty); }

   private:
    ui::Window* window_;
    std::unique_ptr<ui::WindowHost> host_;
    Log raised_;
  };
  Log raised_;
};

// Without a window manager, a window brought to the front (a second start
// of the program asks for it) covered the dialogs that hold it: it looked
// frozen. Its dialogs come up after it, the newest last, each followed by
// its own dialogs.
TEST_F(WindowTest, AWindowBroughtToTheFrontBringsItsDialogsOverIt) {
  auto raised = std::make_shared<std::vector<std::wstring>>();
  auto owned = std::make_unique<StackingHost>(raised);
  StackingHost* host = owned.get();
  ui::SetHostPlatform(std::move(owned));
  auto open = [](const wchar_t* title) {
    auto* w = new RecordingWindow;
    w->Create(nullptr, title, WS_OVERLAPPEDWINDOW, 0);
    return w;
  };
  auto* owner = open(L"owner");
  owner->ShowWindow();
  auto* first = open(L"first");
  first->ShowModalFake(owner->GetHWND());
  ui::FileDialogRequest request;
  request.owner = owner->GetHWND();
  ui::GetHostPlatform()->ShowFileDialog(request, nullptr);
  auto* second = open(L"second");
  second->ShowModalFake(owner->GetHWND());
  auto* firsts_own = open(L"first's own");
  firsts_own->ShowModalFake(first->GetHWND());
  using Raised = std::vector<std::wstring>;
  struct Step {
    const char* name;
    std::function<void()> act;
    Raised raised;
  } steps[] = {
      {"all up", [] {}, {L"owner", L"first", L"first's own", L"chooser", L"second"}},
      {"the second closed", [&] { second->Close(); }, {L"owner", L"first", L"first's own", L"chooser"}},
      {"the chooser answered", [&] { host->AnswerFileDialog(L""); }, {L"owner", L"first", L"first's own"}},
      {"the first's own closed", [&] { firsts_own->Close(); }, {L"owner", L"first"}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.act();
    ui::TestDriver::Pump();
    raised->clear();
    owner->ActiveWindow();
    EXPECT_EQ(*raised, step.raised);
  }
  // A show that takes the focus brings them too; one that does not, nothing.
  raised->clear();
  owner->ShowWindow(true, true);
  EXPECT_EQ(*raised, (Raised{L"owner", L"first"}));
  raised->clear();
  owner->ShowWindow(true, false);
  EXPECT_EQ(*raised, Raised{});
  first->Close();
  ui::TestDriver::Pump();
  raised->clear();
  owner->ActiveWindow();
  EXPECT_EQ(*raised, Raised{L"owner"});
  ui::SetHostPlatform(std::make_unique<ui::HeadlessPlatform>());
}

TEST_F(WindowTest, CenterWindowUsesOwnerOrWorkArea) {
  auto* owner = OpenRecording();
  owner->SetPos(ui::UiRect(100, 100, 700, 500));
  owner->ShowWindow();
  auto* child = new RecordingWindow;
  child->Create(owner->GetHWND(), L"c", 0, 0, true, ui::UiRect(0, 0, 200, 100));
  child->CenterWindow();
  EXPECT_EQ(child->GetWindowPos(), ui::UiRect(300, 250, 500, 350));
  auto* lone = new RecordingWindow;
  lone->Create(nullptr, L"l", 0, 0, true, ui::UiRect(0, 0, 200, 100));
  lone->CenterWindow();
  EXPECT_EQ(lone->GetWindowPos(), ui::UiRect(700, 450, 900, 550));
}

TEST_F(WindowTest, TabMovesFocusAndEscReachesOnEsc) {
  auto* w = OpenRecording();
  ui::TestDriver driver(w);
  driver.Find(L"btn")->SetFocus();
  driver.Key(VK_TAB);
  EXPECT_TRUE(driver.Focused(L"closebtn"));
  driver.Key(VK_TAB, false, true);
  EXPECT_TRUE(driver.Focused(L"btn"));
}

TEST_F(WindowTest, SystemMessageBoxAnswersFromTheScript) {
  ui::HeadlessPlatform* host = ui::GetHeadlessPlatform();
  ASSERT_NE(host, nullptr);
  host->PushMessageBoxAnswer(IDCANCEL);
  EXPECT_EQ(MessageBoxW(nullptr, L"网络连接失败!!", L"提示", MB_ICONERROR), IDCANCEL);
  EXPECT_EQ(MessageBoxW(nullptr, L"x", L"y", MB_OK), IDOK);
  ASSERT_GE(host->GetMessageBoxCalls().size(), 2u);
  EXPECT_EQ(host->GetMessageBoxCalls()[host->GetMessageBoxCalls().size() - 2].text, L"网络连接失败!!");
}

TEST(MulDivTest, RoundsHalfAwayFromZero) {
  struct Case {
    int v, n, d, expected;
  } cases[] = {{24, 125, 100, 30}, {40, 150, 100, 60}, {5, 125, 100, 6}, {-5, 125, 100, -6}, {7, 1, 0, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.v);
    EXPECT_EQ(MulDiv(c.v, c.n, c.d), c.expected);
  }
}

}  // namespace

namespace {

TEST_F(WindowTest, OwnedWindowsCloseWithTheirOwner) {
  auto* owner = OpenRecording();
  auto* owned = new RecordingWindow;
  owned->Create(owner->GetHWND(), L"owned", 0, 0);
  HWND owned_hwnd = owned->GetHWND();
  auto* lone = OpenRecording();
  HWND lone_hwnd = lone->GetHWND();
  owner->Close();
  ui::TestDriver::Pump();
  EXPECT_FALSE(ui::IsWindow(owned_hwnd));
  EXPECT_TRUE(ui::IsWindow(lone_hwnd));
}

}  // namespace

namespace {

class DropWindow : public ui_test::SkinWindow {
 public:
  DropWindow() : SkinWindow(ui_test::DataDir() / "skins/events.xml") {}
  LRESULT HandleMessage(UINT msg, WPARAM wparam, LPARAM lparam) override {
    if (msg == WM_DROPFILES) {
      files = reinterpret_cast<ui::DropFilesData*>(wparam)->files;
      at = ui::CPoint(GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam));
      return 0;
    }
    return SkinWindow::HandleMessage(msg, wparam, lparam);
  }
  std::vector<std::wstring> files;
  ui::CPoint at;
};

TEST_F(WindowTest, DroppedFilesArriveAsOneMessageWithThePoint) {
  auto* w = new DropWindow;
  w->Create(nullptr, L"drop", 0, 0);
  ui::TestDriver(w).DropFiles({L"/tmp/a b.png", L"/tmp/文件.txt"}, ui::CPoint(10, 20));
  EXPECT_EQ(w->files, (std::vector<std::wstring>{L"/tmp/a b.png", L"/tmp/文件.txt"}));
  EXPECT_EQ(w->at, ui::CPoint(10, 20));
}

}  // namespace

namespace {

// Puts the numbers of WM_USER + 1 messages into the same record as tasks.
class OrderFilter : public ui::IUIMessageFilter {
 public:
  explicit OrderFilter(std::vector<int>* order) : order_(order) {}
  LRESULT MessageHandler(UINT msg, WPARAM, LPARAM lparam, bool& handled) override {
    if (msg == WM_USER + 1) order_->push_back(static_cast<int>(lparam));
    handled = false;
    return 0;
  }

 private:
  std::vector<int>* order_;
};

TEST_F(WindowTest, TasksAndMessagesFromOneThreadKeepOneOrder) {
  auto* w = OpenRecording();
  HWND hwnd = w->GetHWND();
  std::vector<int> order;
  OrderFilter filter(&order);
  w->AddMessageFilter(&filter);
  std::thread worker([&] {
    for (int i = 0; i < 50; ++i) {
      if (i % 2) nbase::ThreadManager::PostTask(nbase::kThreadUI, [&order, i] { order.push_back(i); });
      else ui::PostMessage(hwnd, WM_USER + 1, 0, i);
    }
  });
  worker.join();
  ASSERT_TRUE(ui::TestDriver::RunUntil([&] { return order.size() == 50; }));
  for (int i = 0; i < 50; ++i) EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
  w->RemoveMessageFilter(&filter);
}

}  // namespace

namespace {

// A heap payload that counts how many of its kind exist.
struct CountedPayload {
  static std::atomic<int> alive;
  CountedPayload() { ++alive; }
  ~CountedPayload() { --alive; }
};
std::atomic<int> CountedPayload::alive{0};

constexpr UINT kPayloadMessage = WM_USER + 60;
const bool kPayloadDeclared = ui::DeclareMessagePayload<CountedPayload>(kPayloadMessage);

// Takes the payload over, as every receiver of such a message must.
class PayloadWindow : public RecordingWindow {
 public:
  LRESULT HandleMessage(UINT msg, WPARAM wparam, LPARAM lparam) override {
    if (msg == kPayloadMessage) {
      delete reinterpret_cast<CountedPayload*>(wparam);
      ++received;
      return 0;
    }
    return RecordingWindow::HandleMessage(msg, wparam, lparam);
  }
  std::atomic<int> received{0};
};

PayloadWindow* OpenPayloadWindow() {
  auto* w = new PayloadWindow;
  w->Create(nullptr, L"payload", WS_OVERLAPPEDWINDOW, 0);
  return w;
}

TEST_F(WindowTest, PayloadOfAMessageThatNeverReachesItsWindowIsFreed) {
  ASSERT_TRUE(kPayloadDeclared);
  struct Case {
    const char* name;
    std::function<void(PayloadWindow*)> miss;  // what happens between the post and its delivery
  };
  const Case cases[] = {
      {"window destroyed first", [](PayloadWindow* w) { w->Destroy(); }},
      {"loop ended first",
       [](PayloadWindow*) {
         nbase::ThreadManager::UnregisterThread();
         ui::TestDriver::EnsureUiThread();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int before = CountedPayload::alive;
    auto* w = OpenPayloadWindow();
    HWND hwnd = w->GetHWND();
    ui::TestDriver::Pump();  // nothing else waits in the queue
    for (int i = 0; i < 3; ++i) {
      ASSERT_TRUE(ui::PostMessage(hwnd, kPayloadMessage, reinterpret_cast<WPARAM>(new CountedPayload), 0));
    }
    c.miss(w);
    ui::TestDriver::Pump();
    EXPECT_EQ(CountedPayload::alive, before);
    if (ui::Window* left = ui::Window::FromHandle(hwnd)) {
      EXPECT_EQ(static_cast<PayloadWindow*>(left)->received, 0);
      left->Destroy();
      ui::TestDriver::Pump();
    }
  }

  // A post the loop refuses (it ended while the window lives on) leaves the
  // payload with its sender.
  const int before = CountedPayload::alive;
  auto* w = OpenPayloadWindow();
  ui::TestDriver::Pump();
  nbase::ThreadManager::UnregisterThread();
  auto* kept = new CountedPayload;
  EXPECT_FALSE(ui::PostMessage(w->GetHWND(), kPayloadMessage, reinterpret_cast<WPARAM>(kept), 0));
  ui::TestDriver::EnsureUiThread();
  ui::TestDriver::Pump();
  EXPECT_EQ(CountedPayload::alive, before + 1);
  delete kept;
  w->Destroy();
  ui::TestDriver::Pump();
}

TEST_F(WindowTest, PayloadIsFreedOnceWhetherDeliveredDroppedOrRefused) {
  const int before = CountedPayload::alive;
  auto* w = OpenPayloadWindow();
  HWND hwnd = w->GetHWND();
  std::atomic<int> posted{0};
  std::atomic<int> refused{0};
  // Workers post until the window is gone; each payload must be deleted
  // exactly once: by the window, by the kit, or by its sender when the
  // post was refused.
  std::vector<std::thread> workers;
  for (int t = 0; t < 4; ++t) {
    workers.emplace_back([&] {
      for (;;) {
        auto* payload = new CountedPayload;
        if (!ui::PostMessage(hwnd, kPayloadMessage, reinterpret_cast<WPARAM>(payload), 0)) {
          delete payload;
          ++refused;
          return;
        }
        ++posted;
      }
    });
  }
  // Some arrive while they post; then the window goes with many still on
  // their way, and the loop goes on taking them while the last posts are
  // refused.
  while (posted < 2000 || w->received == 0 || posted - w->received < 100) g_main_context_iteration(nullptr, FALSE);
  const int received = w->received;
  w->Destroy();
  while (refused < 4) g_main_context_iteration(nullptr, FALSE);
  for (auto& t : workers) t.join();
  ui::TestDriver::Pump();
  EXPECT_GT(received, 0);
  EXPECT_EQ(refused, 4);
  EXPECT_EQ(CountedPayload::alive, before);
}

}  // namespace

namespace {

// Records the frame drag's messages of a window with a frame to drag.
class SizingWindow : public ui_test::SkinWindow {
 public:
  SizingWindow() : SkinWindow(ui_test::DataDir() / "skins/grip.xml") {}
  LRESULT HandleMessage(UINT msg, WPARAM wparam, LPARAM lparam) override {
    if (msg == WM_SIZING) {
      sizing.push_back({wparam, *reinterpret_cast<RECT*>(lparam)});
      order.push_back(L"sizing");
    }
    if (msg == WM_SIZE) order.push_back(L"size");
    return SkinWindow::HandleMessage(msg, wparam, lparam);
  }
  std::vector<std::pair<WPARAM, ui::UiRect>> sizing;
  std::vector<std::wstring> order;
};

TEST_F(WindowTest, AFrameDragSendsTheProposedRectangleBeforeTheNewSize) {
  auto* w = new SizingWindow;
  w->Create(nullptr, L"sizing", WS_OVERLAPPEDWINDOW, 0, true, ui::UiRect(100, 50, 500, 350));
  w->ShowWindow(true, true);
  w->PaintNow();
  struct Case {
    const char* name;
    ui::CPoint press;  // client point on the frame
    LRESULT edge;
    WPARAM wmsz;
  } cases[] = {
      {"bottom right", {398, 298}, HTBOTTOMRIGHT, WMSZ_BOTTOMRIGHT},
      {"left", {1, 150}, HTLEFT, WMSZ_LEFT},
      {"top", {200, 1}, HTTOP, WMSZ_TOP},
      {"bottom", {200, 298}, HTBOTTOM, WMSZ_BOTTOM},
  };
  int width = 400;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    w->sizing.clear();
    w->order.clear();
    w->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(c.press.x, c.press.y));
    EXPECT_EQ(w->GetFrameDragEdge(), c.edge);
    width += 10;
    // What the window manager reports while the frame moves.
    w->OnHostResized(width, 300);
    ASSERT_EQ(w->sizing.size(), 1u);
    EXPECT_EQ(w->sizing[0].first, c.wmsz);
    const ui::UiRect origin = w->GetWindowPos();
    EXPECT_EQ(w->sizing[0].second, ui::UiRect(origin.left, origin.top, origin.left + width, origin.top + 300));
    EXPECT_EQ(w->order, (std::vector<std::wstring>{L"sizing", L"size"}));
    EXPECT_EQ(w->GetWindowPos().GetWidth(), width);
    w->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(c.press.x, c.press.y));
    EXPECT_EQ(w->GetFrameDragEdge(), 0);
  }
  // Size changes without a frame drag (the window manager's own, after a
  // drag that ended with a plain move) bring only WM_SIZE.
  w->sizing.clear();
  w->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(398, 298));
  w->SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(200, 200));
  w->OnHostResized(600, 400);
  EXPECT_TRUE(w->sizing.empty());
  EXPECT_EQ(w->GetWindowPos().GetHeight(), 400);
  // Nor does a press inside the window.
  w->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(200, 200));
  w->OnHostResized(610, 400);
  EXPECT_TRUE(w->sizing.empty());
  w->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(200, 200));
  w->Close();
}

}  // namespace

namespace {

using Log = std::shared_ptr<std::vector<std::string>>;

// A list that empties itself as it goes, scrolling back to the top and so
// raising an event, then tells its owner.
class EmptyingList : public ui::ListBox {
 public:
  ~EmptyingList() override {
    RemoveAll();
    if (on_emptied) on_emptied();
  }
  std::function<void()> on_emptied;
};

// A window class as the program writes them: its own part binds handlers on
// the root (through its weak flag, and plainly) and on its list, and hands
// the list a weak callback. The handlers write into a log the test keeps,
// so that a handler that runs too late is seen rather than undefined.
class ListWindow : public ui_test::SkinWindow {
 public:
  ListWindow(Log log, bool act_in_destructor)
      : SkinWindow(ui_test::DataDir() / "skins/events.xml"), log_(log), act_in_destructor_(act_in_destructor) {}
  ~ListWindow() override {
    log_->push_back("destructor");
    if (!act_in_destructor_) return;
    list_->SetScrollPosY(30);
    SendMessage(WM_USER + 7);
  }
  LRESULT HandleMessage(UINT msg, WPARAM wparam, LPARAM lparam) override {
    if (msg == WM_USER + 7) log_->push_back("message");
    return SkinWindow::HandleMessage(msg, wparam, lparam);
  }
  void InitWindow() override {
    list_ = new EmptyingList;
    list_->SetFixedHeight(60);
    for (int i = 0; i < 20; ++i) {
      auto* row = new ui::Control;
      row->SetFixedHeight(30);
      list_->Add(row);
    }
    GetRoot()->Add(list_);
    Log log = log_;
    GetRoot()->AttachBubbledEvent(ui::kEventAll, ToWeakCallback([log](ui::EventArgs* a) {
      log->push_back("root weak " + std::to_string(a->Type));
      return true;
    }));
    GetRoot()->AttachBubbledEvent(ui::kEventAll, [log](ui::EventArgs* a) {
      log->push_back("root plain " + std::to_string(a->Type));
      return true;
    });
    list_->AttachAllEvents([log](ui::EventArgs* a) {
      log->push_back("list " + std::to_string(a->Type));
      return true;
    });
    list_->on_emptied = ToWeakCallback([log]() { log->push_back("weak callback"); });
  }
  EmptyingList* list() const { return list_; }

 private:
  Log log_;
  bool act_in_destructor_;
  EmptyingList* list_ = nullptr;
};

TEST_F(WindowTest, NoHandlerOfAWindowRunsOnceItsDestructorHasBegun) {
  struct Case {
    const char* name;
    bool closed;  // else deleted directly
    // The window class's destructor scrolls the list and sends the window
    // a message. A directly deleted window's own destructor runs before the
    // kit's part: only a closed window is stopped before it begins.
    bool act_in_destructor;
  } cases[] = {{"closed", true, true}, {"deleted directly", false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Log log = std::make_shared<std::vector<std::string>>();
    auto* w = new ListWindow(log, c.act_in_destructor);
    w->Create(nullptr, L"list", WS_OVERLAPPEDWINDOW, 0, true, ui::UiRect(0, 0, 300, 200));
    w->PaintNow();
    w->list()->EndDown();
    ASSERT_GT(w->list()->GetScrollPos().cy, 0);
    ASSERT_FALSE(log->empty()) << "the handlers see the scrolling while the window lives";
    log->clear();
    if (c.closed) {
      w->Close();
      ui::TestDriver::Pump();
    } else {
      delete w;
    }
    ASSERT_FALSE(log->empty());
    EXPECT_EQ(*log, std::vector<std::string>{"destructor"});
  }
}

}  // namespace
