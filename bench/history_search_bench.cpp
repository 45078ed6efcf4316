// The chat-history search over one customer's chat of 50,000 stored
// records (texts, with a file and an order card now and then):
// - the store's search on the encrypted file, beside the same statement on a
//   plain file of the same rows (the fair floor: what reading the chat costs
//   without the cipher) and beside a plain substring scan of the texts held
//   in memory (what matching alone costs);
// - the UI thread's time for one key typed into the history window's search
//   box while a search of the chat runs on the worker, beside the same key
//   in the same window while no search runs and beside a key typed into a
//   bare text box; each includes painting the window;
// - the UI thread's time to show an answer of 200 found records, and for
//   the key that clears it.
// Every benchmark runs three times, interleaved, and the ratios compare
// medians.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench_util.h"
#include "chat_content/bubble_media_road.h"
#include "chat_content/record_form.h"
#include "chat_content/record_search.h"
#include "core/app_context.h"
#include "core/global_settings.h"
#include "core/path_util.h"
#include "core/user_date_db.h"
#include "framework/base/string_util.h"
#include "framework/ui/box.h"
#include "framework/ui/global_manager.h"
#include "framework/ui/list_box.h"
#include "framework/ui/rich_edit.h"
#include "framework/ui/test_driver.h"
#include "framework/ui/window.h"
#include "record_insert_bench_util.h"

namespace {

using std::chrono::duration;
using std::chrono::steady_clock;

constexpr int kRecords = 50000;
// Keys timed per run: each waits for the search of the text before it to
// reach the worker, a pause of typing long.
constexpr int kKeys = 24;
// The keys go after this text, which no record holds: the result list
// stays empty and every search reads the whole chat.
constexpr wchar_t kNothingFound[] = L"没有这句话 4";

std::vector<ui::RecordRow> ChatRows() {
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
    rows.push_back(row);
  }
  return rows;
}

struct Chat {
  ~Chat() {
    if (db) db->Close();
    if (plain) plain->Close();
  }
  bench_util::StoreFolder folder{"history_search_bench"};
  // The signed-in account's file, which the history window searches.
  std::unique_ptr<ui::UserDateDB> db;
  // The same rows in a file without the cipher.
  std::unique_ptr<ui::UserDateDB> plain;
  std::vector<std::string> texts;  // the same contents, in memory
  bool ready = false;
};

// Made once; its folder goes with it when the program ends.
Chat& TheChat() {
  static Chat chat;
  static const bool filled = [] {
    Chat* c = &chat;
    // The account's store where the client keeps it, so that the window's
    // search, which goes through the process-wide store, finds this file.
    setenv("XDG_DATA_HOME", c->folder.File(0).parent_path().c_str(), 1);
    GlobalSettings::Instance().userKey = "BENCHACCOUNT";
    if (!CreateDataFolders()) return false;
    c->db = std::make_unique<ui::UserDateDB>();
    c->plain = std::make_unique<ui::UserDateDB>(c->folder.File(1), "");
    const std::vector<ui::RecordRow> rows = ChatRows();
    for (ui::UserDateDB* db : {c->db.get(), c->plain.get()}) {
      if (!db->Open()) return false;
      db->SetAgentId(L"10001");
      for (ui::RecordInsert outcome : db->InsertRecords(rows)) {
        if (outcome != ui::RecordInsert::kInserted) return false;
      }
    }
    for (const ui::RecordRow& row : rows) c->texts.push_back(row.content);
    AppContext::Instance().userDateDB = c->db.get();
    ui::UserDateDB::Instance().SetAgentId(L"10001");
    c->ready = true;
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

void MeasureStoreSearch(benchmark::State& state, bool plain_file) {
  Chat& chat = TheChat();
  if (!chat.ready) {
    state.SkipWithError("no chat stored");
    return;
  }
  ui::UserDateDB& db = plain_file ? *chat.plain : *chat.db;
  std::size_t n = 0;
  std::vector<ui::RecordRow> rows;
  for (auto _ : state) {
    if (db.SearchRecords(L"20001", Searches()[n++ % Searches().size()], rows) != 0) {
      state.SkipWithError("search failed");
      break;
    }
    benchmark::DoNotOptimize(rows);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_HistorySearch(benchmark::State& state) { MeasureStoreSearch(state, false); }
BENCHMARK(BM_HistorySearch)->Unit(benchmark::kMillisecond);

void BM_SameSearchOnPlainFile(benchmark::State& state) { MeasureStoreSearch(state, true); }
BENCHMARK(BM_SameSearchOnPlainFile)->Unit(benchmark::kMillisecond);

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

void StartKit() {
  static bool started = false;
  if (started) return;
  started = true;
  ui::TestDriver::EnsureUiThread();
  ui::GlobalManager::Startup(std::filesystem::path(ORV_BENCH_SOURCE_DIR) / "resources", L"themes/default", L"");
}

// The history window of the stored chat, kept for the whole run, with the
// search box active as after a click into it.
ui::RecordForm* History() {
  static ui::RecordForm* form = [] {
    StartKit();
    auto* f = new ui::RecordForm(L"20001", L"张小明");
    f->Create(nullptr, ui::RecordForm::kTitle, WS_VISIBLE | WS_OVERLAPPEDWINDOW, WS_EX_WINDOWEDGE, true);
    f->ShowWindow(true, true);
    ui::TestDriver::Pump();
    f->PaintNow();
    ui::TestDriver(f).Click(L"searchIn");
    ui::TestDriver::Pump();
    return f;
  }();
  return form;
}

// A window holding nothing but a text box as the search box is.
ui::Window* BareBoxWindow() {
  static ui::Window* window = [] {
    StartKit();
    auto* w = new ui::Window;
    w->Create(nullptr, L"bench", 0, 0, true, ui::UiRect(0, 0, 640, 720));
    auto* root = new ui::VBox;
    root->SetBkColor(L"bk_wnd");
    auto* box = new ui::RichEdit;
    box->SetName(L"box");
    box->SetFixedHeight(32);
    box->SetMultiLine(false);
    root->Add(box);
    root->Add(new ui::ListBox);
    w->AttachRoot(root);
    w->ShowWindow(true, true);
    ui::TestDriver(w).Click(L"box");
    ui::TestDriver::Pump();
    return w;
  }();
  return window;
}

// One key into the window's box and the paint that shows it, timed; the
// keys alternate between a digit and its erasure, so the text changes with
// every key. before_key runs untimed first.
template <typename BeforeKey>
void MeasureKeys(benchmark::State& state, ui::Window* window, BeforeKey before_key) {
  ui::TestDriver driver(window);
  bool typed = false;
  for (auto _ : state) {
    if (!before_key()) {
      state.SkipWithError("no search reached the worker");
      break;
    }
    const auto start = steady_clock::now();
    if (typed) {
      driver.Key(VK_BACK);
    } else {
      driver.Type(L"9");
    }
    window->PaintNow();
    state.SetIterationTime(duration<double>(steady_clock::now() - start).count());
    typed = !typed;
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_KeyWhileHistorySearches(benchmark::State& state) {
  if (!TheChat().ready) {
    state.SkipWithError("no chat stored");
    return;
  }
  ui::RecordForm* form = History();
  auto* box = static_cast<ui::RichEdit*>(form->FindControl(L"searchIn"));
  box->SetText(kNothingFound);
  // Each key is typed while the search of the text before it runs.
  MeasureKeys(state, form, [form] {
    return ui::TestDriver::RunUntil([form] { return form->GetSearch()->Running(); }, std::chrono::seconds(10));
  });
}
BENCHMARK(BM_KeyWhileHistorySearches)->UseManualTime()->Iterations(kKeys)->Unit(benchmark::kMillisecond);

// The same keys while no search runs: each waits for the search of the
// text before it to answer first.
void BM_KeyWhileHistoryIdle(benchmark::State& state) {
  if (!TheChat().ready) {
    state.SkipWithError("no chat stored");
    return;
  }
  ui::RecordForm* form = History();
  auto* box = static_cast<ui::RichEdit*>(form->FindControl(L"searchIn"));
  box->SetText(kNothingFound);
  MeasureKeys(state, form, [form] {
    return ui::TestDriver::RunUntil([form] { return !form->GetSearch()->Pending(); }, std::chrono::seconds(10)) &&
           ui::WaitBubbleRoadsIdle(std::chrono::seconds(10));
  });
}
BENCHMARK(BM_KeyWhileHistoryIdle)->UseManualTime()->Iterations(kKeys)->Unit(benchmark::kMillisecond);

// A key typed while an answer of 200 records is shown: the key clears it.
void BM_KeyClearingAnswerOf200Records(benchmark::State& state) {
  if (!TheChat().ready) {
    state.SkipWithError("no chat stored");
    return;
  }
  ui::RecordForm* form = History();
  auto* box = static_cast<ui::RichEdit*>(form->FindControl(L"searchIn"));
  MeasureKeys(state, form, [form, box] {
    // Every record holds "发货".
    box->SetText(L"发货");
    return ui::TestDriver::RunUntil([form] { return !form->GetSearch()->Pending(); }, std::chrono::seconds(10)) &&
           form->GetSearchList()->GetCount() == 200;
  });
}
BENCHMARK(BM_KeyClearingAnswerOf200Records)->UseManualTime()->Iterations(kKeys)->Unit(benchmark::kMillisecond);

void BM_KeyInBareBox(benchmark::State& state) {
  ui::Window* window = BareBoxWindow();
  static_cast<ui::RichEdit*>(window->FindControl(L"box"))->SetText(kNothingFound);
  MeasureKeys(state, window, [] {
    ui::TestDriver::Pump();
    return true;
  });
}
BENCHMARK(BM_KeyInBareBox)->UseManualTime()->Iterations(kKeys)->Unit(benchmark::kMillisecond);

// From the moment the worker has posted its answer: the answer's task on
// the UI thread builds the result rows; the paint that shows them is timed
// with it.
void BM_ShowAnswerOf200Records(benchmark::State& state) {
  if (!TheChat().ready) {
    state.SkipWithError("no chat stored");
    return;
  }
  ui::RecordForm* form = History();
  auto* box = static_cast<ui::RichEdit*>(form->FindControl(L"searchIn"));
  bool other = false;
  for (auto _ : state) {
    // Every record holds "发货"; two texts, so that each is a new search.
    box->SetText(other ? L"发货" : L"什么时候能发货");
    other = !other;
    if (!ui::TestDriver::RunUntil([form] { return form->GetSearch()->Running(); }, std::chrono::seconds(10)) ||
        !ui::WaitBubbleRoadsIdle(std::chrono::seconds(60))) {
      state.SkipWithError("no answer");
      break;
    }
    const auto start = steady_clock::now();
    ui::TestDriver::Pump();
    form->PaintNow();
    state.SetIterationTime(duration<double>(steady_clock::now() - start).count());
    if (form->GetSearchList()->GetCount() != 200) {
      state.SkipWithError("the answer was not shown");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ShowAnswerOf200Records)->UseManualTime()->Iterations(8)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  bench_util::RunDefaults defaults;
  defaults.repetitions = 3;
  return bench_util::RunBenchmarks(
      argc, argv,
      [](const bench_util::RatioReporter& runs) {
        bench_util::PrintRateRatio(runs, "history search of 50,000 records vs a plain scan in memory",
                                   "BM_HistorySearch", "BM_PlainScanInMemory", 2);
        bench_util::PrintRateRatio(runs, "history search of 50,000 records vs the same search on a plain file",
                                   "BM_HistorySearch", "BM_SameSearchOnPlainFile", 2);
        bench_util::PrintRateRatio(runs, "a key while the history searches vs the same key while it does not",
                                   "BM_KeyWhileHistorySearches", "BM_KeyWhileHistoryIdle", 2);
        bench_util::PrintRateRatio(runs, "a key while the history searches vs a key in a bare box",
                                   "BM_KeyWhileHistorySearches", "BM_KeyInBareBox", 2);
        const double keys = runs.Rate("BM_KeyWhileHistorySearches");
        if (keys > 0) {
          std::printf("UI thread per key while the history searches: %.3f ms (goal: at most 2 ms)\n", 1000.0 / keys);
        }
        const double clearing = runs.Rate("BM_KeyClearingAnswerOf200Records");
        if (clearing > 0) {
          std::printf("UI thread per key clearing an answer of 200 records: %.3f ms\n", 1000.0 / clearing);
        }
        const double answers = runs.Rate("BM_ShowAnswerOf200Records");
        if (answers > 0) std::printf("UI thread to show an answer of 200 records: %.1f ms\n", 1000.0 / answers);
      },
      defaults);
}
