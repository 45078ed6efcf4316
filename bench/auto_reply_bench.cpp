// The automatic-reply match of one incoming text against 1,000 stored rules
// of one to three keywords each, Chinese and Latin, in an encrypted user
// database: a hit on the last rule, no hit, and a 1,000-character text
// with no hit. Beside it the same keywords scanned as plain substrings of
// the text in memory. The store's Match is measured as the client runs it,
// and once more with a forced re-read of the table before each match; the
// ratio lines give both against the plain scan.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench_util.h"
#include "core/records.h"
#include "core/user_date_db.h"
#include "framework/base/logger.h"
#include "tools/auto_reply_store.h"

namespace {

constexpr int kRules = 1000;
constexpr const char* kKey = "9e4c1a7f03b86d25f1c0e9a4b7d3268c";

const wchar_t* const kChinese[] = {L"价格", L"发货", L"退款", L"尺码", L"颜色", L"优惠", L"快递", L"库存"};
const wchar_t* const kLatin[] = {L"price", L"Ship", L"REFUND", L"size", L"Color", L"coupon", L"Express", L"stock"};

// Rule n: one to three keywords, made unique by the number, so that only
// the last rule's keyword can hit.
std::wstring KeywordText(int n) {
  std::wstring text;
  for (int k = 0; k <= n % 3; ++k) {
    if (!text.empty()) text += L' ';
    text += ((n + k) % 2 ? kLatin : kChinese)[(n + k) % 8];
    text += std::to_wstring(n) + L"_" + std::to_wstring(k);
  }
  return text;
}

struct Fixture {
  Fixture() {
    std::random_device random;
    folder = std::filesystem::current_path() / ("auto_reply_bench_" + std::to_string(random()));
    std::filesystem::create_directories(folder);
    // The client logs each read of the rules to its day's file: so here.
    nbase::Logger::Instance().SetLogFile(folder / "bench.log");
    db = std::make_unique<ui::UserDateDB>(folder / "rules.db", kKey);
    for (int n = 1; n <= kRules; ++n) {
      db->InsertAutoReply({n, KeywordText(n), L"reply " + std::to_wstring(n)});
      keywords.push_back(AutoReplyStore::SplitKeywords(KeywordText(n)));
    }
    store = std::make_unique<AutoReplyStore>(db.get());
    store->Reload();
    const std::wstring last = keywords.back().back();
    texts = {L"你好，请问这个" + last + L"什么时候到？", L"你好，请问这个什么时候到？",
             std::wstring(500, L'货') + std::wstring(500, L'x')};
  }
  ~Fixture() {
    store.reset();
    db.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  std::filesystem::path folder;
  std::unique_ptr<ui::UserDateDB> db;
  std::unique_ptr<AutoReplyStore> store;
  std::vector<std::vector<std::wstring>> keywords;
  std::vector<std::wstring> texts;
};

Fixture& Shared() {
  static Fixture fixture;
  return fixture;
}

// The cases' names, in the order of Fixture::texts.
const char* const kCases[] = {"last rule hits", "no hit", "1000 characters"};

void BM_StoreMatch(benchmark::State& state) {
  Fixture& f = Shared();
  const std::wstring& text = f.texts[state.range(0)];
  for (auto _ : state) benchmark::DoNotOptimize(f.store->Match(text));
  state.SetLabel(kCases[state.range(0)]);
  state.SetItemsProcessed(state.iterations());
}

void BM_StoreMatchForcedReread(benchmark::State& state) {
  Fixture& f = Shared();
  const std::wstring& text = f.texts[state.range(0)];
  for (auto _ : state) {
    f.store->Reload();
    benchmark::DoNotOptimize(f.store->Match(text));
  }
  state.SetLabel(kCases[state.range(0)]);
  state.SetItemsProcessed(state.iterations());
}

void BM_PlainScan(benchmark::State& state) {
  Fixture& f = Shared();
  const std::wstring& text = f.texts[state.range(0)];
  for (auto _ : state) {
    const std::wstring folded = AutoReplyStore::FoldAscii(text);
    const std::vector<std::wstring>* hit = nullptr;
    for (const auto& rule : f.keywords) {
      for (const auto& keyword : rule) {
        if (folded.find(AutoReplyStore::FoldAscii(keyword)) != std::wstring::npos) {
          hit = &rule;
          break;
        }
      }
      if (hit) break;
    }
    benchmark::DoNotOptimize(hit);
  }
  state.SetLabel(kCases[state.range(0)]);
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_StoreMatch)->DenseRange(0, 2);
BENCHMARK(BM_StoreMatchForcedReread)->DenseRange(0, 2);
BENCHMARK(BM_PlainScan)->DenseRange(0, 2);

}  // namespace

int main(int argc, char** argv) {
  return bench_util::RunBenchmarks(argc, argv, [](const bench_util::RatioReporter& runs) {
    for (int n = 0; n < 3; ++n) {
      const std::string arg = "/" + std::to_string(n);
      bench_util::PrintRateRatio(runs, std::string("Match as run, ") + kCases[n], "BM_StoreMatch" + arg,
                                 "BM_PlainScan" + arg, 1);
      bench_util::PrintRateRatio(runs, std::string("Match with a re-read, ") + kCases[n],
                                 "BM_StoreMatchForcedReread" + arg, "BM_PlainScan" + arg, 1);
    }
  });
}
