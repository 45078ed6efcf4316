// Filling a file bubble whose name must be shortened to 235 pixels, beside
// one whose name fits, both built the same way outside any window. The
// shortening measures the name label once per candidate length, so the
// ratio says what a long received file name costs the UI thread.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <list>
#include <memory>
#include <string>

#include "bench_util.h"
#include "chat_content/bubble_file.h"
#include "chat_content/con_list.h"
#include "core/app_context.h"
#include "framework/base/string_util.h"
#include "framework/ui/global_manager.h"
#include "framework/ui/test_driver.h"

namespace {

void StartKit() {
  static bool started = false;
  if (started) return;
  started = true;
  static UserInfo agent;
  agent.userId = L"1001";
  ui::TestDriver::EnsureUiThread();
  ui::GlobalManager::Startup(std::filesystem::path(ORV_BENCH_SOURCE_DIR) / "resources", L"themes/default",
                             L"lang/zh_CN/gdstrings.ini");
  AppContext::Instance().userInfo = &agent;
}

ui::MessageInfo FileMessage(int n, std::size_t name_length) {
  ui::MessageInfo m;
  m.msgType = 5;
  m.isOwn = n % 2 == 0;
  m.MsgId = L"f" + std::to_wstring(n);
  m.Date = L"26-05-03";
  m.Time = L"10:05";
  std::wstring name;
  while (name.size() < name_length) name += L"商品质检报告";
  name.resize(name_length);
  m.content = L"{\"fileName\":\"" + name + L".pdf\",\"fileSize\":\"2.4MB\",\"filePath\":\"\"}";
  return m;
}

void BM_FillFileBubble(benchmark::State& state) {
  StartKit();
  const std::size_t length = static_cast<std::size_t>(state.range(0));
  std::list<ui::MessageInfo> shown;
  auto list = std::make_unique<ui::ConList>();
  int n = 0;
  for (auto _ : state) {
    shown.push_back(FileMessage(n++, length));
    benchmark::DoNotOptimize(list->AddMessage(&shown.back()));
    if (n % 200 == 0) {
      state.PauseTiming();
      list->RemoveAll();
      shown.clear();
      state.ResumeTiming();
    }
  }
  state.SetItemsProcessed(state.iterations());
}
// 8 characters fit; 40 and 200 must be shortened.
BENCHMARK(BM_FillFileBubble)->Arg(8)->Arg(40)->Arg(200)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return bench_util::RunBenchmarks(argc, argv, [](const bench_util::RatioReporter& runs) {
    bench_util::PrintRateRatio(runs, "file bubble fill, 40-character name vs one that fits",
                               "BM_FillFileBubble/40", "BM_FillFileBubble/8", 0);
    bench_util::PrintRateRatio(runs, "file bubble fill, 200-character name vs one that fits",
                               "BM_FillFileBubble/200", "BM_FillFileBubble/8", 0);
  });
}
