// A list box of label rows as the session and chat lists use it: building
// 10,000 rows, laying them all out, and one scroll-and-repaint frame. The
// frame is measured for 100 and for 10,000 rows: painting must cost what is
// visible, not what the list holds.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "bench_util.h"
#include "framework/ui/box.h"
#include "framework/ui/global_manager.h"
#include "framework/ui/label.h"
#include "framework/ui/list_box.h"
#include "framework/ui/list_container_element.h"
#include "framework/ui/test_driver.h"
#include "framework/ui/window.h"

namespace {

void StartKit() {
  static bool started = false;
  if (started) return;
  started = true;
  ui::TestDriver::EnsureUiThread();
  ui::GlobalManager::Startup(std::filesystem::path(__FILE__).parent_path().parent_path() / "resources", L"themes/default", L"");
}

class ListWindow : public ui::Window {
 public:
  ListWindow() {
    Create(nullptr, L"bench", 0, 0, true, ui::UiRect(0, 0, 400, 600));
    list = new ui::ListBox;
    auto* root = new ui::VBox;
    root->Add(list);
    AttachRoot(root);
    ShowWindow(true, false);
  }
  ~ListWindow() override = default;
  ui::ListBox* list;
};

void AddRows(ui::ListBox* list, int count) {
  for (int i = 0; i < count; ++i) {
    auto* row = new ui::ListContainerElement;
    row->SetFixedHeight(30, false);
    auto* label = new ui::Label;
    label->SetText(L"会话 " + std::to_wstring(i) + L" 最近的一条消息");
    row->Add(label);
    list->Add(row);
  }
}

void BM_Build10000Rows(benchmark::State& state) {
  StartKit();
  for (auto _ : state) {
    state.PauseTiming();
    auto window = std::make_unique<ListWindow>();
    state.ResumeTiming();
    AddRows(window->list, 10000);
    window->UpdateLayout();
    state.PauseTiming();
    window.reset();
    state.ResumeTiming();
  }
  // Heap growth per row, measured once outside the timing.
  auto window = std::make_unique<ListWindow>();
  struct mallinfo2 before = mallinfo2();
  AddRows(window->list, 10000);
  window->UpdateLayout();
  struct mallinfo2 after = mallinfo2();
  state.counters["bytes_per_row"] = static_cast<double>(after.uordblks - before.uordblks) / 10000.0;
}
BENCHMARK(BM_Build10000Rows)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FullLayout10000Rows(benchmark::State& state) {
  StartKit();
  ListWindow window;
  AddRows(window.list, 10000);
  window.UpdateLayout();
  // A width change makes every row measure and place its content again.
  int width = 400;
  for (auto _ : state) {
    width = width == 400 ? 401 : 400;
    window.SetPos(ui::UiRect(0, 0, width, 600));
    window.UpdateLayout();
  }
}
BENCHMARK(BM_FullLayout10000Rows)->Unit(benchmark::kMillisecond);

void BM_ScrollAndRepaintFrame(benchmark::State& state) {
  StartKit();
  ListWindow window;
  AddRows(window.list, static_cast<int>(state.range(0)));
  window.PaintNow();
  int range = window.list->GetScrollRange().cy;
  int y = 0;
  for (auto _ : state) {
    y = (y + 37) % (range + 1);
    window.list->SetScrollPosY(y);
    window.PaintNow();
  }
  state.SetLabel(std::to_string(state.range(0)) + " rows");
}
BENCHMARK(BM_ScrollAndRepaintFrame)->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond);

// Painting alone, the whole visible list: the same for any list length.
void BM_RepaintFrame(benchmark::State& state) {
  StartKit();
  ListWindow window;
  AddRows(window.list, static_cast<int>(state.range(0)));
  window.list->SetScrollPosY(window.list->GetScrollRange().cy / 2);
  window.PaintNow();
  for (auto _ : state) {
    window.Invalidate(window.GetClientRect());
    window.PaintNow();
  }
  state.SetLabel(std::to_string(state.range(0)) + " rows");
}
BENCHMARK(BM_RepaintFrame)->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond);

// The same scroll-and-repaint frames on 10,000 rows and on the 100-row
// baseline in one run; the ratio says how much the list's length costs.
void BM_ScrollFrameRatioToBaseline(benchmark::State& state) {
  StartKit();
  auto frames = [](int rows) {
    ListWindow window;
    AddRows(window.list, rows);
    window.PaintNow();
    int range = window.list->GetScrollRange().cy;
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 200; ++i) {
      window.list->SetScrollPosY((i * 37) % (range + 1));
      window.PaintNow();
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  double ratio = 0;
  for (auto _ : state) ratio = frames(10000) / frames(100);
  state.counters["ratio_10000_to_100"] = ratio;
}
BENCHMARK(BM_ScrollFrameRatioToBaseline)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

// The ratio is the counter of the last benchmark; with repetitions, its
// median is among the aggregates.
int main(int argc, char** argv) { return bench_util::RunBenchmarks(argc, argv, nullptr); }
