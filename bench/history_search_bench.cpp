// The chat-history search over one customer's chat of 50,000 stored
// records (texts, with a file and an order card now and then), beside a
// plain substring scan of the same texts held in memory. The search reads
// the chat from the encrypted store through its index and matches in the
// statement, so the scan in memory is the floor; the ratio says what the
// store and its reading cost on top.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench_util.h"
#include "core/user_date_db.h"
#include "framework/base/string_util.h"
#include "record_insert_bench_util.h"

namespace {

constexpr int kRecords = 50000;

struct Chat {
  ~Chat() {
    if (db) db->Close();
  }
  bench_util::StoreFolder folder{"history_search_bench"};
  std::unique_ptr<ui::UserDateDB> db;
  std::vector<std::string> texts;  // the same contents, in memory
};

// Made once; its folder goes with it when the program ends.
Chat& TheChat() {
  static Chat chat;
  static const bool filled = [] {
    Chat* c = &chat;
    c->db = std::make_unique<ui::UserDateDB>(c->folder.File(0), bench_util::kUserDbKey);
    if (!c->db->Open()) return false;
    c->db->SetAgentId(L"10001");
    std::vector<ui::RecordRow> rows;
    for (int n = 0; n < kRecords; ++n) {
      ui::RecordRow row = bench_util::TextRecord(n);
      if (n % 50 == 7) {
        row.msgType = 5;
        row.content = R"({"fileName":"发票)" + std::to_string(n) + R"(.pdf","fileSize":"1.00KB"})";
      } else if (n % 50 == 19) {
        row.msgType = 8;
        row.content = R"({"orderNo":"2024)" + std::to_string(n) + R"(","goodTitle":"纯棉衬衫"})";
      }
      c->texts.push_back(row.content);
      rows.push_back(row);
    }
    c->db->InsertRecords(rows);
    return true;
  }();
  (void)filled;
  return chat;
}

// What an agent types into the history's search box.
const std::vector<std::wstring>& Searches() {
  static const std::vector<std::wstring> typed = {L"发货 4999", L"发票", L"衬衫", L"没有这句话"};
  return typed;
}

void BM_HistorySearch(benchmark::State& state) {
  Chat& chat = TheChat();
  std::size_t n = 0;
  std::vector<ui::RecordRow> rows;
  for (auto _ : state) {
    if (chat.db->SearchRecords(L"20001", Searches()[n++ % Searches().size()], rows) != 0) {
      state.SkipWithError("search failed");
      break;
    }
    benchmark::DoNotOptimize(rows);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HistorySearch)->Unit(benchmark::kMillisecond);

void BM_PlainScanInMemory(benchmark::State& state) {
  Chat& chat = TheChat();
  std::vector<std::string> typed;
  for (const std::wstring& t : Searches()) typed.push_back(nbase::UTF16ToUTF8(t));
  std::size_t n = 0;
  for (auto _ : state) {
    const std::string& text = typed[n++ % typed.size()];
    std::vector<const std::string*> found;
    // Newest first, at most 200, as the search gives them.
    for (auto it = chat.texts.rbegin(); it != chat.texts.rend() && found.size() < 200; ++it) {
      if (it->find(text) != std::string::npos) found.push_back(&*it);
    }
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlainScanInMemory)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return bench_util::RunBenchmarks(argc, argv, [](const bench_util::RatioReporter& runs) {
    bench_util::PrintRateRatio(runs, "history search of 50,000 records vs a plain scan in memory", "BM_HistorySearch",
                               "BM_PlainScanInMemory", 2);
  });
}
