// The session search per keystroke over 10,000 sessions, beside a plain
// substring scan of the same names in memory. The search tests up to four
// forms of each session (names as typed, pinyin initials and full pinyin),
// and copies every session it finds for its result row, so several scans is
// what it should cost; the second baseline scans the same forms without
// copying. The window brings the index in step with the sessions before
// each search: in step, that is one comparison per session (beside the
// search alone); after a customer was renamed, the entries are taken over
// and that one made again.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench_util.h"
#include "main_window/session_list.h"
#include "main_window/session_search.h"

namespace {

constexpr int kSessions = 10000;

// Chinese names of two or three characters, a remark on every fifth.
std::vector<ui::SessionInfo>& Sessions() {
  static std::vector<ui::SessionInfo> sessions;
  if (!sessions.empty()) return sessions;
  const std::wstring family = L"王李张刘陈杨黄赵吴周徐孙马朱胡郭何高林罗";
  const std::wstring given = L"小明华丽军芳伟静强敏磊洋艳勇杰娟涛超霞平刚";
  for (int i = 0; i < kSessions; ++i) {
    ui::SessionInfo s;
    s.Id = std::to_wstring(30000 + i);
    s.nickname = std::wstring(1, family[i % family.size()]) + given[(i / 20) % given.size()];
    if (i % 3 == 0) s.nickname += given[(i / 7) % given.size()];
    if (i % 5 == 0) s.remark = L"老客户" + std::to_wstring(i);
    sessions.push_back(s);
  }
  return sessions;
}

const std::vector<ui::SearchEntry>& Index() {
  static std::vector<ui::SearchEntry> index;
  if (index.empty()) ui::SessionList(Sessions()).BuildSearchIndex(index);
  return index;
}

// What an agent types, one keystroke at a time.
const std::vector<std::wstring>& Keystrokes() {
  static const std::vector<std::wstring> typed = {L"z", L"zh", L"zha", L"zhan", L"zhang", L"zhangx", L"张", L"老客户12"};
  return typed;
}

void BM_SearchSessions(benchmark::State& state) {
  const std::vector<ui::SearchEntry>& index = Index();
  std::size_t n = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ui::SearchSessionIndex(index, Keystrokes()[n++ % Keystrokes().size()]));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SearchSessions)->Unit(benchmark::kMicrosecond);

void BM_SearchFollowingTheSessions(benchmark::State& state) {
  std::vector<ui::SearchEntry> index = Index();
  ui::SessionList list(Sessions());
  std::size_t n = 0;
  for (auto _ : state) {
    list.FollowSearchIndex(index);
    benchmark::DoNotOptimize(ui::SearchSessionIndex(index, Keystrokes()[n++ % Keystrokes().size()]));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SearchFollowingTheSessions)->Unit(benchmark::kMicrosecond);

// The index followed after one customer took a new name.
void BM_FollowARename(benchmark::State& state) {
  std::vector<ui::SessionInfo> sessions = Sessions();
  std::vector<ui::SearchEntry> index = Index();
  ui::SessionList list(sessions);
  std::size_t n = 0;
  for (auto _ : state) {
    sessions[kSessions / 2].nickname = n++ % 2 ? L"李华" : L"王芳";
    list.FollowSearchIndex(index);
    benchmark::DoNotOptimize(index.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FollowARename)->Unit(benchmark::kMicrosecond);

void BM_PlainScan(benchmark::State& state) {
  const std::vector<ui::SearchEntry>& index = Index();
  std::size_t n = 0;
  for (auto _ : state) {
    const std::wstring& typed = Keystrokes()[n++ % Keystrokes().size()];
    std::vector<const ui::SearchEntry*> found;
    for (const ui::SearchEntry& e : index) {
      if (e.nickname.find(typed) != std::wstring::npos) found.push_back(&e);
    }
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlainScan)->Unit(benchmark::kMicrosecond);

// The same scan over the four forms the search may test, typed letters in
// capitals for the pinyin ones, and no copies of what it finds.
void BM_PlainScanOfTheForms(benchmark::State& state) {
  const std::vector<ui::SearchEntry>& index = Index();
  std::size_t n = 0;
  for (auto _ : state) {
    const std::wstring& typed = Keystrokes()[n++ % Keystrokes().size()];
    std::wstring capital = typed;
    for (wchar_t& c : capital) {
      if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
    }
    std::vector<const ui::SearchEntry*> found;
    for (const ui::SearchEntry& e : index) {
      const bool remarked = !e.remark.empty();
      if ((remarked ? e.remark : e.nickname).find(typed) != std::wstring::npos ||
          (remarked ? e.remarkInitials : e.nicknameInitials).find(capital) != std::wstring::npos ||
          (remarked ? e.remarkPinyin : e.nicknamePinyin).find(capital) != std::wstring::npos) {
        found.push_back(&e);
      }
    }
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlainScanOfTheForms)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return bench_util::RunBenchmarks(argc, argv, [](const bench_util::RatioReporter& runs) {
    bench_util::PrintRateRatio(runs, "session search per keystroke vs one plain scan, 10,000 sessions",
                               "BM_SearchSessions", "BM_PlainScan", 1);
    bench_util::PrintRateRatio(runs, "session search per keystroke vs a plain scan of its forms",
                               "BM_SearchSessions", "BM_PlainScanOfTheForms", 1);
    bench_util::PrintRateRatio(runs, "session search with the index followed vs the search alone",
                               "BM_SearchFollowingTheSessions", "BM_SearchSessions", 1);
    bench_util::PrintRateRatio(runs, "index followed after a rename vs one search", "BM_FollowARename",
                               "BM_SearchSessions", 1);
  });
}
