// The session lists at 10,000 sessions, each beside a baseline from the
// same run:
// - the start-up load (contacts, each one's last message, the rows, one
//   layout) beside the kit building and laying out 10,000 label rows;
// - one incoming message (the session's new time, the sort, its rows moved
//   to the top) beside std::sort of 10,000 (time, id) pairs with one time
//   changed, and at 1,000 sessions, whose ratio says whether a message
//   costs the list's length or its square;
// - FindSession of the last id beside a plain scan;
// - the sort of 10,000 sessions of one equal time (a fresh database)
//   beside std::sort of 10,000 equal pairs.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "bench_util.h"
#include "core/app_context.h"
#include "core/time_util.h"
#include "core/user_date_db.h"
#include "framework/base/logger.h"
#include "framework/ui/box.h"
#include "framework/ui/global_manager.h"
#include "framework/ui/label.h"
#include "framework/ui/list_box.h"
#include "framework/ui/list_container_element.h"
#include "framework/ui/test_driver.h"
#include "framework/ui/window.h"
#include "main_window/session_list.h"
#include "main_window/session_order.h"

namespace {

constexpr int kSessions = 10000;
constexpr const wchar_t* kAgent = L"1001";
constexpr std::int64_t kBaseTime = 1765500000000LL;

std::filesystem::path BenchFolder() {
  static const std::filesystem::path folder = [] {
    auto path = std::filesystem::current_path() / ("session_list_bench_" + std::to_string(std::random_device()()));
    std::filesystem::create_directories(path);
    return path;
  }();
  return folder;
}

UserInfo& Agent() {
  static UserInfo user;
  user.userId = kAgent;
  return user;
}

void StartKit() {
  static bool started = false;
  if (started) return;
  started = true;
  ui::TestDriver::EnsureUiThread();
  ui::GlobalManager::Startup(std::filesystem::path(ORV_BENCH_SOURCE_DIR) / "resources", L"themes/default", L"");
  // The client logs at this level into its day's file; so do these runs.
  nbase::Logger::Instance().SetLogFile(BenchFolder() / "bench.log");
  AppContext::Instance().userInfo = &Agent();
}

class ListsWindow : public ui::Window {
 public:
  ListsWindow() {
    Create(nullptr, L"bench", 0, 0, true, ui::UiRect(0, 0, 600, 800));
    auto* root = new ui::HBox;
    tourist = new ui::ListBox;
    user = new ui::ListBox;
    root->Add(tourist);
    root->Add(user);
    AttachRoot(root);
    ShowWindow(true, false);
  }
  ui::ListBox* tourist;
  ui::ListBox* user;
};

ui::SessionInfo MakeSession(int n, std::int64_t time) {
  ui::SessionInfo s;
  s.Id = std::to_wstring(2000000 + n);
  s.nickname = L"客户" + std::to_wstring(n);
  s.IsChat = true;
  s.IsAllChat = true;
  s.lastMsgTime = time;
  s.shownTime = time;
  s.preview = L"请问这件商品什么时候发货？";
  return s;
}

// 10,000 chatting customers, each with one stored message, made once.
ui::UserDateDB& PreparedStore() {
  static std::unique_ptr<ui::UserDateDB> db = [] {
    auto store = std::make_unique<ui::UserDateDB>(BenchFolder() / "user.db", "9e4c1a7f03b86d25f1c0e9a4b7d3268c");
    store->SetAgentId(kAgent);
    for (int n = 0; n < kSessions; ++n) {
      ui::SessionInfo contact = MakeSession(n, 0);
      store->InsertContact(contact);
      ui::RecordRow row;
      row.fromId = std::to_string(2000000 + n);
      row.destId = "1001";
      row.fromName = "客户";
      row.MsgId = "m" + std::to_string(n);
      row.content = "请问这件商品什么时候发货？";
      row.timeStamp = kBaseTime + n * 1000LL;
      FormatDateTime(row.timeStamp, row.Date, row.Time);
      row.msgType = 0;
      store->InsertRecord(row);
    }
    return store;
  }();
  return *db;
}

void BM_StartUpLoad(benchmark::State& state) {
  StartKit();
  ui::UserDateDB& db = PreparedStore();
  AppContext::Instance().userDateDB = &db;
  // Where the time goes, per run: the store (contacts and last messages),
  // the rows, the layout.
  double store_ms = 0, rows_ms = 0, layout_ms = 0;
  auto since = [](std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  };
  for (auto _ : state) {
    state.PauseTiming();
    auto window = std::make_unique<ListsWindow>();
    std::vector<ui::SessionInfo> sessions;
    ui::SessionList list(sessions);
    list.SetLists(window->tourist, window->user);
    AppContext::Instance().sessionItemCounter = 0;
    state.ResumeTiming();
    auto start = std::chrono::steady_clock::now();
    db.SelectContacts(sessions);
    list.LoadLastMessages();
    store_ms += since(start);
    start = std::chrono::steady_clock::now();
    list.CreateRows();
    rows_ms += since(start);
    start = std::chrono::steady_clock::now();
    window->UpdateLayout();
    layout_ms += since(start);
    state.PauseTiming();
    if (window->tourist->GetCount() != static_cast<std::size_t>(kSessions)) state.SkipWithError("rows missing");
    window.reset();
    state.ResumeTiming();
  }
  AppContext::Instance().userDateDB = nullptr;
  state.SetItemsProcessed(state.iterations() * kSessions);
  const double runs = static_cast<double>(state.iterations());
  state.counters["store_ms"] = store_ms / runs;
  state.counters["rows_ms"] = rows_ms / runs;
  state.counters["layout_ms"] = layout_ms / runs;
}
BENCHMARK(BM_StartUpLoad)->Unit(benchmark::kMillisecond)->Iterations(3);

// The kit's own 10,000 label rows, as in list_box_bench.
void BM_KitLabelRows(benchmark::State& state) {
  StartKit();
  for (auto _ : state) {
    state.PauseTiming();
    auto window = std::make_unique<ListsWindow>();
    state.ResumeTiming();
    for (int i = 0; i < kSessions; ++i) {
      auto* row = new ui::ListContainerElement;
      row->SetFixedHeight(30, false);
      auto* label = new ui::Label;
      label->SetText(L"会话 " + std::to_wstring(i) + L" 最近的一条消息");
      row->Add(label);
      window->tourist->Add(row);
    }
    window->UpdateLayout();
    state.PauseTiming();
    window.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kSessions);
}
BENCHMARK(BM_KitLabelRows)->Unit(benchmark::kMillisecond)->Iterations(3);

// Each message goes to the session with the oldest one, whose rows move
// from the bottom of both lists to the top.
void BM_IncomingMessage(benchmark::State& state) {
  StartKit();
  const int count = static_cast<int>(state.range(0));
  ListsWindow window;
  std::vector<ui::SessionInfo> sessions;
  for (int n = 0; n < count; ++n) sessions.push_back(MakeSession(n, kBaseTime - n * 1000LL));
  ui::SessionList list(sessions);
  list.SetLists(window.tourist, window.user);
  list.SortSessions();
  list.CreateRows();
  window.UpdateLayout();
  for (auto _ : state) {
    list.UpdateSessionItems(&sessions.back());
    list.SortSessions();
  }
  if (window.tourist->GetItemAt(0)->GetName() != sessions.front().Id) state.SkipWithError("rows did not follow");
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(std::to_string(count) + " sessions");
}
BENCHMARK(BM_IncomingMessage)->Arg(1000)->Arg(kSessions)->Unit(benchmark::kMicrosecond);

void BM_StdSortPairs(benchmark::State& state) {
  std::vector<std::pair<std::int64_t, std::wstring>> pairs;
  for (int n = 0; n < kSessions; ++n) pairs.emplace_back(kBaseTime - n * 1000LL, std::to_wstring(2000000 + n));
  std::int64_t now = kBaseTime;
  for (auto _ : state) {
    pairs.back().first = ++now;
    std::sort(pairs.begin(), pairs.end(), std::greater<>());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StdSortPairs)->Unit(benchmark::kMicrosecond);

std::vector<ui::SessionInfo>& TenThousand() {
  static std::vector<ui::SessionInfo> sessions = [] {
    std::vector<ui::SessionInfo> s;
    for (int n = 0; n < kSessions; ++n) s.push_back(MakeSession(n, kBaseTime - n));
    return s;
  }();
  return sessions;
}

void BM_FindSessionLast(benchmark::State& state) {
  auto& sessions = TenThousand();
  const std::wstring id = sessions.back().Id;
  for (auto _ : state) benchmark::DoNotOptimize(ui::FindSession(sessions, id));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FindSessionLast);

void BM_PlainScanLast(benchmark::State& state) {
  auto& sessions = TenThousand();
  const std::wstring id = sessions.back().Id;
  for (auto _ : state) {
    const ui::SessionInfo* found = nullptr;
    for (const ui::SessionInfo& s : sessions) {
      if (s.Id == id) {
        found = &s;
        break;
      }
    }
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlainScanLast);

void BM_SortEqualTimes(benchmark::State& state) {
  std::vector<ui::SessionInfo> equal;
  for (int n = 0; n < kSessions; ++n) equal.push_back(MakeSession(n, 0));
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<ui::SessionInfo> sessions = equal;
    state.ResumeTiming();
    ui::SortSessions(sessions);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SortEqualTimes)->Unit(benchmark::kMicrosecond);

void BM_StdSortEqualPairs(benchmark::State& state) {
  std::vector<std::pair<std::int64_t, std::wstring>> equal;
  for (int n = 0; n < kSessions; ++n) equal.emplace_back(0, std::to_wstring(2000000 + n));
  for (auto _ : state) {
    state.PauseTiming();
    auto pairs = equal;
    state.ResumeTiming();
    std::sort(pairs.begin(), pairs.end(), std::greater<>());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StdSortEqualPairs)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  int result = bench_util::RunBenchmarks(argc, argv, [](const bench_util::RatioReporter& runs) {
    bench_util::PrintRateRatio(runs, "start-up load vs the kit's label rows", "BM_StartUpLoad", "BM_KitLabelRows", 1);
    bench_util::PrintRateRatio(runs, "incoming message vs std::sort of pairs", "BM_IncomingMessage/10000",
                               "BM_StdSortPairs", 1);
    // The time of one message at 10,000 sessions over its time at 1,000:
    // about 10 when it costs the list's length, about 100 for its square.
    bench_util::PrintRateRatio(runs, "message time at 10,000 over 1,000 sessions", "BM_IncomingMessage/1000",
                               "BM_IncomingMessage/10000", 1);
    bench_util::PrintRateRatio(runs, "FindSession vs a plain scan", "BM_FindSessionLast", "BM_PlainScanLast", 1);
    bench_util::PrintRateRatio(runs, "equal-time sort vs std::sort of equal pairs", "BM_SortEqualTimes",
                               "BM_StdSortEqualPairs", 1);
  });
  std::error_code ignored;
  std::filesystem::remove_all(BenchFolder(), ignored);
  return result;
}
