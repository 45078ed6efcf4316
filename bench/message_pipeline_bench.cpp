// Received text envelopes through the whole receiving road of the main
// window, from the local service host's chat socket to a stored record:
// - into the rows (the customer's chat closed: badge and preview) and into
//   the chat list (the chat open: a bubble and a read receipt each), with
//   the memory each shown text bubble keeps;
// - beside the bare receive path of the same window (client, queue, one
//   pop per notice on the UI loop, nothing done with the text);
// - beside bare keyed inserts of the same records into a user database, in
//   one write batch per burst as the road stores them (the fair floor);
// - beside bare bubbles: the same texts appended to the open chat's list,
//   laid out and painted once per frame's worth, with nothing received.
// Every message must be stored, so the store is the floor: the ratio of
// the road to the batched insert says what the rest of the road costs.
// With the chat open every message is shown as well, so there the floor is
// the store and the bubble together.

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <list>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench_util.h"
#include "chat_content/con_list.h"
#include "connection/login_roads.h"
#include "connection/receive_queue.h"
#include "core/app_context.h"
#include "core/user_date_db.h"
#include "framework/base/string_util.h"
#include "framework/ui/test_driver.h"
#include "main_window/main_wnd.h"
#include "main_window/message_info.h"
#include "peer/peer_chat_envelope.h"
#include "peer/peer_chat_socket.h"
#include "record_insert_bench_util.h"
#include "signed_in_desk_bench_util.h"

namespace {

using std::chrono::milliseconds;
constexpr int kEnvelopes = 1000;

// The signed-in agent's window on the local service host, made once.
struct Desk {
  peer::PeerHost peer;
  ui::MainWnd* wnd = nullptr;
  std::int64_t next = 0;
  bool ready = false;
};

// The customer whose chat the open case shows; the closed case's texts come
// from another, so the cases may run in any order.
constexpr const char* kOpenCustomer = "20001";
constexpr const char* kClosedCustomer = "20002";

std::vector<std::string> Envelopes(Desk& desk, int count, const char* customer, std::string* last_id) {
  std::vector<std::string> texts;
  for (int i = 0; i < count; ++i) {
    peer::EnvelopeHead head;
    head.msg_id = "bench-" + std::to_string(desk.next++);
    head.from_id = customer;
    head.dest_id = "10001";
    head.from_type = 1;
    // Texts differ, as a customer's do: nothing measured for one serves the next.
    texts.push_back(peer::TextEnvelope(head, "请问这款还有货吗？我想买两件，什么时候能发货 " + std::to_string(desk.next),
                                       "张小明", "/a.png"));
    *last_id = head.msg_id;
  }
  return texts;
}

Desk& TheDesk() {
  static Desk* desk = [] {
    auto* d = new Desk;
    d->wnd = bench_util::SignInDesk(d->peer, "orv_pipeline_bench");
    d->ready = d->wnd != nullptr;
    // The open case's customer has written once, so its chat can be opened
    // whichever case runs first.
    std::string first;
    d->ready = d->ready && d->peer.chat_socket().PushAll(Envelopes(*d, 1, kOpenCustomer, &first)) == 1 &&
               ui::TestDriver::RunUntil([&first] { return AppContext::Instance().userDateDB->HasRecord(first); },
                                        milliseconds(5000));
    return d;
  }();
  return *desk;
}

// Bytes the process holds: on the heap, and resident.
struct Held {
  double heap = 0;
  double resident = 0;
};

Held HeldNow() {
  Held held;
  const struct mallinfo2 info = mallinfo2();
  held.heap = static_cast<double>(info.uordblks + info.hblkhd);
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  held.resident = static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE));
  return held;
}

// Pushes a round and runs the UI loop until its last record is stored and
// the window has nothing left to do. With the chat open, what the round
// left held (heap and resident) per message is its bubbles' memory.
void MeasureRoad(benchmark::State& state, bool chat_open) {
  Desk& desk = TheDesk();
  if (!desk.ready) {
    state.SkipWithError("no signed-in desk");
    return;
  }
  ui::UserDateDB* db = AppContext::Instance().userDateDB;
  const char* customer = chat_open ? kOpenCustomer : kClosedCustomer;
  if (chat_open && desk.wnd->GetOpenSessionId() != L"20001") desk.wnd->OpenChat(desk.wnd->FindSession(L"20001"));
  if (chat_open != (desk.wnd->GetOpenSessionId() == nbase::UTF8ToUTF16(customer))) {
    state.SkipWithError("the chat is not as this case needs it");
    return;
  }
  Held added;
  for (auto _ : state) {
    state.PauseTiming();
    std::string last;
    std::vector<std::string> texts = Envelopes(desk, kEnvelopes, customer, &last);
    const Held before = HeldNow();
    state.ResumeTiming();
    desk.peer.chat_socket().PushAll(texts);
    if (!ui::TestDriver::RunUntil(
            [&] { return db->HasRecord(last) && ui::ReceiveQueue::Instance().Size() == 0 && desk.wnd->PendingChatWork() == 0; },
            milliseconds(120000))) {
      state.SkipWithError("the round did not arrive");
      break;
    }
    state.PauseTiming();
    texts.clear();
    const Held after = HeldNow();
    added.heap += after.heap - before.heap;
    added.resident += after.resident - before.resident;
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kEnvelopes);
  if (chat_open && state.iterations() > 0) {
    const double messages = static_cast<double>(state.iterations()) * kEnvelopes;
    state.counters["heap_per_bubble"] = added.heap / messages;
    state.counters["rss_per_bubble"] = added.resident / messages;
  }
}

void BM_Road_ChatClosed(benchmark::State& state) { MeasureRoad(state, false); }
BENCHMARK(BM_Road_ChatClosed)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Road_ChatOpen(benchmark::State& state) { MeasureRoad(state, true); }
BENCHMARK(BM_Road_ChatOpen)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Baseline_BareReceivePath(benchmark::State& state) {
  Desk& desk = TheDesk();
  if (!desk.ready) {
    state.SkipWithError("no signed-in desk");
    return;
  }
  // Done when the round's last text was popped: acknowledgements of what
  // the cases before sent may still come in between.
  std::wstring last_id;
  bool seen_last = false;
  desk.wnd->SetReceivedTextHandler([&](const std::wstring& text) {
    if (text.find(last_id) != std::wstring::npos) seen_last = true;
    return true;
  });
  for (auto _ : state) {
    state.PauseTiming();
    std::string last;
    std::vector<std::string> texts = Envelopes(desk, kEnvelopes, kClosedCustomer, &last);
    last_id = L"\"" + std::wstring(last.begin(), last.end()) + L"\"";
    seen_last = false;
    state.ResumeTiming();
    desk.peer.chat_socket().PushAll(texts);
    if (!ui::TestDriver::RunUntil([&] { return seen_last; }, milliseconds(60000))) {
      state.SkipWithError("the round did not arrive");
      break;
    }
  }
  desk.wnd->SetReceivedTextHandler([wnd = desk.wnd](const std::wstring& text) { return wnd->HandleReceivedText(text); });
  state.SetItemsProcessed(state.iterations() * kEnvelopes);
}
BENCHMARK(BM_Baseline_BareReceivePath)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The fair floor of the road: the same records, keyed, stored as the road
// stores a burst (one write batch of its largest burst).
void BM_Baseline_BatchedKeyedInserts(benchmark::State& state) {
  bench_util::StoreFolder folder("pipeline_bench_store");
  ui::UserDateDB db(folder.File(0), bench_util::kUserDbKey);
  if (!db.Open()) {
    state.SkipWithError("no database");
    return;
  }
  db.SetAgentId(L"10001");
  std::int64_t next = 0;
  for (auto _ : state) {
    if (!bench_util::InsertTextRecordsInBatches(state, db, next, kEnvelopes, ui::MainWnd::kReceiveBurstTexts)) break;
    next += kEnvelopes;
  }
  db.Close();
  state.SetItemsProcessed(state.iterations() * kEnvelopes);
}
BENCHMARK(BM_Baseline_BatchedKeyedInserts)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Baseline_BareBubbles(benchmark::State& state) {
  Desk& desk = TheDesk();
  ui::ConList* list = desk.ready ? desk.wnd->GetChatList() : nullptr;
  if (!list) {
    state.SkipWithError("no chat list");
    return;
  }
  // Bubbles point into it until the process ends; a list's elements never move.
  static std::list<ui::MessageInfo> shown;
  std::int64_t n = 0;
  for (auto _ : state) {
    for (int added = 0; added < kEnvelopes;) {
      // A frame's worth, as the receiving road takes them.
      const auto until = std::chrono::steady_clock::now() + milliseconds(16);
      do {
        ui::MessageInfo message;
        message.fromId = L"20001";
        message.senderName = L"张小明";
        message.MsgId = L"bubble-" + std::to_wstring(n);
        message.content = L"请问这款还有货吗？我想买两件，什么时候能发货 " + std::to_wstring(n++);
        message.Date = L"26-12-12";
        message.Time = L"10:30";
        message.timeStamp = 1765500000000LL + n;
        shown.push_back(std::move(message));
        list->AddMessage(&shown.back());
      } while (++added < kEnvelopes && std::chrono::steady_clock::now() < until);
      list->ReApplyPos();
      list->EndDown();
      desk.wnd->PaintNow();
    }
  }
  state.SetItemsProcessed(state.iterations() * kEnvelopes);
}
BENCHMARK(BM_Baseline_BareBubbles)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  // The figures vary from run to run on a shared machine: medians of three.
  bench_util::RunDefaults defaults;
  defaults.repetitions = 3;
  return bench_util::RunBenchmarks(argc, argv, [](const bench_util::RatioReporter& runs) {
    bench_util::PrintRateRatio(runs, "receive road into the rows vs batched keyed inserts", "BM_Road_ChatClosed",
                               "BM_Baseline_BatchedKeyedInserts");
    bench_util::PrintRateRatio(runs, "receive road into the chat list vs batched keyed inserts", "BM_Road_ChatOpen",
                               "BM_Baseline_BatchedKeyedInserts");
    // Storing and showing each message, one after the other.
    const double insert = runs.Rate("BM_Baseline_BatchedKeyedInserts"), bubble = runs.Rate("BM_Baseline_BareBubbles");
    const double open = runs.Rate("BM_Road_ChatOpen");
    if (insert > 0 && bubble > 0 && open > 0) {
      const double floor = 1.0 / (1.0 / insert + 1.0 / bubble);
      std::printf("ratio receive road into the chat list vs batched keyed inserts and bare bubbles: %.2f  (%.0f vs %.0f)\n",
                  open / floor, open, floor);
    }
    if (open > 0) {
      std::printf("burst of %d texts into the open chat: %.0f ms (goal 500 ms)\n", kEnvelopes, 1000.0 * kEnvelopes / open);
    }
    const double heap = runs.Counter("BM_Road_ChatOpen", "heap_per_bubble");
    const double resident = runs.Counter("BM_Road_ChatOpen", "rss_per_bubble");
    if (heap > 0 || resident > 0) {
      std::printf("memory per shown text bubble: %.1f KB on the heap, %.1f KB resident (goal 8 KB)\n", heap / 1024,
                  resident / 1024);
    }
    bench_util::PrintRateRatio(runs, "receive road into the rows vs the bare receive path", "BM_Road_ChatClosed",
                               "BM_Baseline_BareReceivePath");
    bench_util::PrintRateRatio(runs, "bare receive path vs batched keyed inserts", "BM_Baseline_BareReceivePath",
                               "BM_Baseline_BatchedKeyedInserts");
  }, defaults);
}
