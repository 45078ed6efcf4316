// The chat list with 10,000 shown messages beside one with 100, each pair
// from the same run:
// - a frame while scrolling: the scroll position moves and the window
//   paints what changed;
// - one message appended: its bubble built, the list laid out again,
//   scrolled to the end and painted;
// - building one bubble (factory, row and content skins, fill) outside
//   any window.
// The ratios say whether a frame and an append cost what is visible or
// added (near 1) or the length of the list (near 100).

#include <benchmark/benchmark.h>

#include <filesystem>
#include <list>
#include <map>
#include <memory>
#include <string>

#include "bench_util.h"
#include "chat_content/bubble_item.h"
#include "chat_content/con_list.h"
#include "core/app_context.h"
#include "framework/ui/box.h"
#include "framework/ui/global_manager.h"
#include "framework/ui/test_driver.h"
#include "framework/ui/window.h"

namespace {

constexpr int kLong = 10000;
constexpr int kShort = 100;

UserInfo& Agent() {
  static UserInfo user;
  user.userId = L"1001";
  return user;
}

void StartKit() {
  static bool started = false;
  if (started) return;
  started = true;
  ui::TestDriver::EnsureUiThread();
  ui::GlobalManager::Startup(std::filesystem::path(ORV_BENCH_SOURCE_DIR) / "resources", L"themes/default", L"");
  AppContext::Instance().userInfo = &Agent();
}

ui::MessageInfo MakeMessage(int n) {
  static const wchar_t* kTexts[] = {
      L"你好，请问这件衬衫还有L码吗？",
      L"有的，今天拍下今天发货。",
      L"好的，我想再问一下，这件衬衫是纯棉的吗？洗了以后会不会缩水？上次买的一件洗了一次就小了一码，"
      L"所以这次想先问清楚再下单。",
      L"链接在这里：https://shop.example.com/item/1024",
  };
  ui::MessageInfo m;
  m.msgType = n % 25 == 24 ? 102 : 0;
  m.isOwn = n % 2 == 1;
  m.MsgId = L"m" + std::to_wstring(n);
  m.content = kTexts[n % 4];
  m.senderName = m.isOwn ? L"客服小欧" : L"顾客";
  m.Date = L"26-05-03";
  // A new minute every third message: some bubbles show their time.
  const int minute = n / 3;
  m.Time = std::to_wstring(minute / 60 % 24) + L":" + std::to_wstring(minute % 60);
  m.timeStamp = 1777777777000LL + n * 20000LL;
  return m;
}

class ChatWindow : public ui::Window {
 public:
  explicit ChatWindow(int messages) {
    Create(nullptr, L"bench", 0, 0, true, ui::UiRect(0, 0, 720, 800));
    auto* root = new ui::VBox;
    root->SetBkColor(L"bk_wnd");
    list = new ui::ConList;
    list->SetPadding(ui::UiRect(16, 12, 16, 12));
    root->Add(list);
    AttachRoot(root);
    ShowWindow(true, false);
    for (int n = 0; n < messages; ++n) Append();
    list->EndDown();
    PaintNow();
  }
  void Append() {
    shown.push_back(MakeMessage(static_cast<int>(shown.size())));
    list->AddMessage(&shown.back());
  }
  ui::ConList* list = nullptr;
  // Bubbles point into it: a list, whose elements never move.
  std::list<ui::MessageInfo> shown;
};

// One window per length, kept for the whole run.
ChatWindow& WindowOf(int messages) {
  static std::map<int, ChatWindow*> windows;
  ChatWindow*& window = windows[messages];
  if (!window) window = new ChatWindow(messages);
  return *window;
}

void BM_ScrollFrame(benchmark::State& state) {
  StartKit();
  ChatWindow& window = WindowOf(static_cast<int>(state.range(0)));
  const int range = window.list->GetScrollRange().cy;
  // Two places in the middle of the chat, a screen apart.
  const int a = range / 2, b = range / 2 + 600;
  bool there = false;
  for (auto _ : state) {
    window.list->SetScrollPosY(there ? a : b);
    there = !there;
    window.PaintNow();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ScrollFrame)->Arg(kShort)->Arg(kLong)->Unit(benchmark::kMicrosecond);

void BM_AppendMessage(benchmark::State& state) {
  StartKit();
  // A window of its own: the scroll frames keep theirs untouched.
  const int length = static_cast<int>(state.range(0)) + 1;
  ChatWindow& window = WindowOf(length);
  // Back to the same length now and then, outside the timing, so the list
  // stays about as long as its name says. Removing lays every row out
  // again; doing it after each append would leave the rows out of the
  // cache for the next one and measure that instead.
  constexpr int kBatch = 50;
  int added = 0;
  for (auto _ : state) {
    window.Append();
    window.list->EndDown();
    window.PaintNow();
    if (++added == kBatch) {
      state.PauseTiming();
      while (window.list->GetCount() > static_cast<std::size_t>(length)) {
        window.list->Remove(window.list->GetItemAt(window.list->GetCount() - 1));
        window.shown.pop_back();
      }
      window.PaintNow();
      added = 0;
      state.ResumeTiming();
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AppendMessage)->Arg(kShort)->Arg(kLong)->Unit(benchmark::kMicrosecond);

void BM_BuildBubble(benchmark::State& state) {
  StartKit();
  std::list<ui::MessageInfo> shown;
  auto list = std::make_unique<ui::ConList>();
  int n = 0;
  for (auto _ : state) {
    shown.push_back(MakeMessage(n++));
    benchmark::DoNotOptimize(list->AddMessage(&shown.back()));
    if (n % 1000 == 0) {
      state.PauseTiming();
      list->RemoveAll();
      shown.clear();
      state.ResumeTiming();
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BuildBubble)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return bench_util::RunBenchmarks(argc, argv, [](const bench_util::RatioReporter& runs) {
    bench_util::PrintRateRatio(runs, "scroll frame, 10,000 messages vs 100", "BM_ScrollFrame/10000",
                               "BM_ScrollFrame/100", 1);
    bench_util::PrintRateRatio(runs, "append, 10,000 messages vs 100", "BM_AppendMessage/10000",
                               "BM_AppendMessage/100", 1);
  });
}
