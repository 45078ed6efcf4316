// Opening a customer's chat while messages wait on its badge, through the
// real main window signed in on the local service host: the time the UI
// thread spends in the click that opens it (header, history page, drafts,
// badge, read state and receipts handed on) and in painting the window
// once, with 100, 10,000 and 40,000 messages waiting. What is shown is one
// page whatever waited, so the 100 case is the baseline: 10,000 should cost
// at most 1.5 times as much, 40,000 at most twice.
// Then the read road: the time from the click until every waiting message
// is stored read, which happens only on the service's acknowledgements of
// their read receipts, against the time the same number of receipts alone
// takes to reach the service when the window hands them to the link at
// once, in the same program: at most 1.5 times as long, so that the road
// runs at the service's pace, not at a round trip per batch.
// Meanwhile the loop's longest turn is noted: the longest the UI thread
// ran its work after the click without looking for input, which should
// stay under 50 ms however many waited. Repetitions in random
// interleaving, medians; the longest turn is the longest of all rounds.

#include <benchmark/benchmark.h>
#include <glib.h>

#include <atomic>
#include <chrono>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench_util.h"
#include "connection/receive_queue.h"
#include "connection/websocket_client.h"
#include "core/app_context.h"
#include "core/service_settings.h"
#include "core/sqlite_db.h"
#include "core/user_date_db.h"
#include "framework/base/string_util.h"
#include "framework/ui/list_box.h"
#include "framework/ui/list_container_element.h"
#include "framework/ui/test_driver.h"
#include "main_window/main_wnd.h"
#include "messaging/message_envelope.h"
#include "messaging/message_id.h"
#include "messaging/message_type.h"
#include "peer/peer_chat_envelope.h"
#include "peer/peer_chat_socket.h"
#include "signed_in_desk_bench_util.h"

namespace {

using std::chrono::milliseconds;

struct Desk {
  peer::PeerHost peer;
  ui::MainWnd* wnd = nullptr;
  std::int64_t next = 0;
  bool ready = false;
};

// The chat open between rounds, so that the measured one starts closed.
constexpr const char* kElsewhere = "20001";

std::vector<std::string> Texts(Desk& desk, int count, const std::string& customer, std::string* last_id) {
  std::vector<std::string> texts;
  for (int i = 0; i < count; ++i) {
    peer::EnvelopeHead head;
    head.msg_id = "wait-" + std::to_string(desk.next++);
    head.from_id = customer;
    head.dest_id = "10001";
    head.from_type = 1;
    texts.push_back(peer::TextEnvelope(head, "请问这款还有货吗？我想买两件，什么时候能发货 " + std::to_string(desk.next),
                                       "张小明", "/a.png"));
    *last_id = head.msg_id;
  }
  return texts;
}

// Waits until the window has handled everything it was sent, its roads
// are idle and the service has acknowledged all it was sent (the
// receipts of what arrived): a round starts on a service with nothing
// left to read.
bool Settle(Desk& desk, const std::string& last_id) {
  ui::UserDateDB* db = AppContext::Instance().userDateDB;
  return ui::TestDriver::RunUntil(
      [&] {
        return (last_id.empty() || db->HasRecord(last_id)) && ui::ReceiveQueue::Instance().Size() == 0 &&
               desk.wnd->PendingChatWork() == 0 && desk.wnd->GetChatClient()->PendingAcks() == 0;
      },
      std::chrono::seconds(300));
}

// Runs the UI loop until pred holds, one turn at a time, and notes in
// longest the longest turn: a turn runs what is ready (tasks, messages,
// painting) and looks for input only when it ends.
bool RunTimingTurns(const std::function<bool()>& pred, std::chrono::seconds limit, double* longest_ms) {
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    bool ran = true;
    while (ran) {
      const auto start = std::chrono::steady_clock::now();
      ran = g_main_context_iteration(nullptr, FALSE);
      const std::chrono::duration<double, std::milli> turn = std::chrono::steady_clock::now() - start;
      *longest_ms = std::max(*longest_ms, turn.count());
    }
    if (pred()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(milliseconds(1));
  }
}

// The longest turn after the click by case, over every round.
std::map<int, double> longest_turn_ms;

// Read receipts of `count` messages of the customer, as the read road
// writes them.
std::vector<std::string> ReceiptLines(const std::string& customer, int count) {
  MessageEnvelope receipt;
  receipt.fromType = 1;
  receipt.messageType = MessageType::kReadReceipt;
  receipt.destId = std::stoll(customer);
  std::vector<std::string> lines;
  for (int i = 0; i < count; ++i) {
    receipt.content = ReadReceiptContent("alone-" + std::to_string(i));
    receipt.msgId = NewMessageId();
    lines.push_back(TakeEnvelopeLine(receipt, 10001, NowMilliseconds()).line);
  }
  return lines;
}

// The time the receipts take to reach the service (each acknowledged),
// handed to the link at once by the UI thread.
double ReceiptsAloneMs(Desk& desk, const std::vector<std::string>& lines) {
  peer::ChatSocketServer& service = desk.peer.chat_socket();
  ui::WebsocketClient* link = desk.wnd->GetChatClient();
  const std::size_t before = service.AcksSent();
  const auto start = std::chrono::steady_clock::now();
  for (const std::string& line : lines) link->Send(line);
  if (!ui::TestDriver::RunUntil([&] { return service.AcksSent() >= before + lines.size(); }, std::chrono::seconds(300))) {
    return -1;
  }
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Notes when the store first holds no received message unread, looking
// through a connection of its own every 2 ms, beside the window: the
// window's own idea of it waits behind the acknowledgements it has still
// to handle.
class AllReadWatch {
 public:
  AllReadWatch() : thread_([this] { Watch(); }) {}
  ~AllReadWatch() {
    stop_ = true;
    thread_.join();
  }
  // When every message was stored read; none when that did not come
  // within the limit.
  std::optional<std::chrono::steady_clock::time_point> AllReadAt(std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> guard(lock_);
    seen_.wait_for(guard, limit, [this] { return all_read_at_.has_value(); });
    return all_read_at_;
  }

 private:
  void Watch() {
    ndb::SQLiteDB db;
    if (!db.Open(AppContext::Instance().userDateDB->dbPath(), ui::ServiceSettings::Instance().user_db_key)) return;
    while (!stop_) {
      ndb::SQLiteStatement count(db, "SELECT count(*) FROM record WHERE destId = '10001' AND isRead = 0");
      if (count.Step() == ndb::kSqliteRow && count.ColumnInt(0) == 0) {
        {
          std::lock_guard<std::mutex> guard(lock_);
          all_read_at_ = std::chrono::steady_clock::now();
        }
        seen_.notify_all();
        return;
      }
      std::this_thread::sleep_for(milliseconds(2));
    }
  }

  std::mutex lock_;
  std::condition_variable seen_;
  std::optional<std::chrono::steady_clock::time_point> all_read_at_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// The customer's messages the store holds unread.
int UnreadOf(const std::string& customer) {
  std::vector<ui::UnreadRecord> records;
  AppContext::Instance().userDateDB->SelectUnreadReceived(records);
  int unread = 0;
  for (const ui::UnreadRecord& record : records) unread += record.fromId == customer;
  return unread;
}

ui::ListContainerElement* RowOf(Desk& desk, const std::string& customer) {
  auto* list = dynamic_cast<ui::ListBox*>(desk.wnd->FindControl(L"tourist_list_item"));
  return list ? dynamic_cast<ui::ListContainerElement*>(list->FindSubControl(nbase::UTF8ToUTF16(customer)))
              : nullptr;
}

// Opens the customer's chat as a click on its row does.
void Click(Desk& desk, ui::ListContainerElement* row) {
  ui::EventArgs args;
  args.Type = ui::kEventClick;
  args.pSender = row;
  desk.wnd->OnSessionRowClick(&args);
}

Desk* made_desk = nullptr;

Desk& TheDesk() {
  static Desk* desk = [] {
    auto* d = new Desk;
    d->wnd = bench_util::SignInDesk(d->peer, "orv_open_chat_bench");
    std::string last;
    d->ready = d->wnd && d->peer.chat_socket().PushAll(Texts(*d, 1, kElsewhere, &last)) == 1 && Settle(*d, last) &&
               RowOf(*d, kElsewhere);
    made_desk = d;
    return d;
  }();
  return *desk;
}

void BM_OpenChat(benchmark::State& state) {
  Desk& desk = TheDesk();
  if (!desk.ready) {
    state.SkipWithError("no signed-in desk");
    return;
  }
  const int waiting = static_cast<int>(state.range(0));
  // A customer of its own per case, so the cases may run in any order.
  const std::string customer = std::to_string(300000 + waiting);
  double longest_in_run = 0;
  double read_ms = 0, alone_ms = 0;
  const std::vector<std::string> alone = ReceiptLines(customer, waiting);
  for (auto _ : state) {
    // Another chat open, then the customer's messages wait on the badge.
    Click(desk, RowOf(desk, kElsewhere));
    std::string last;
    if (desk.peer.chat_socket().PushAll(Texts(desk, waiting, customer, &last)) != 1 || !Settle(desk, last)) {
      state.SkipWithError("the messages did not arrive");
      return;
    }
    ui::ListContainerElement* row = RowOf(desk, customer);
    if (!row) {
      state.SkipWithError("no row for the customer");
      return;
    }
    std::optional<AllReadWatch> watch;
    watch.emplace();
    const auto start = std::chrono::steady_clock::now();
    Click(desk, row);
    desk.wnd->PaintNow();
    const auto end = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    // Every message is stored read before the next round.
    double longest = 0;
    const bool settled = RunTimingTurns(
        [&desk] { return ui::ReceiveQueue::Instance().Size() == 0 && desk.wnd->PendingChatWork() == 0; },
        std::chrono::seconds(300), &longest);
    if (desk.wnd->GetOpenSessionId() != nbase::UTF8ToUTF16(customer) || !settled) {
      state.SkipWithError("the chat did not open");
      return;
    }
    const std::optional<std::chrono::steady_clock::time_point> all_read = watch->AllReadAt(milliseconds(5000));
    watch.reset();
    if (!all_read || UnreadOf(customer) != 0) {
      state.SkipWithError("messages left unread");
      return;
    }
    read_ms += std::chrono::duration<double, std::milli>(*all_read - start).count();
    longest_turn_ms[waiting] = std::max(longest_turn_ms[waiting], longest);
    longest_in_run = std::max(longest_in_run, longest);
    const double took = ReceiptsAloneMs(desk, alone);
    if (took < 0) {
      state.SkipWithError("the receipts alone did not arrive");
      return;
    }
    alone_ms += took;
    if (!Settle(desk, std::string())) {
      state.SkipWithError("the window did not settle");
      return;
    }
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["longest_turn_ms"] = longest_in_run;
  state.counters["read_ms"] = read_ms / static_cast<double>(state.iterations());
  state.counters["receipts_alone_ms"] = alone_ms / static_cast<double>(state.iterations());
}
BENCHMARK(BM_OpenChat)->Arg(100)->Arg(10000)->Arg(40000)->UseManualTime()->Iterations(3)->Unit(
    benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  bench_util::RunDefaults defaults;
  defaults.repetitions = 3;
  const int result = bench_util::RunBenchmarks(
      argc, argv,
      [](const bench_util::RatioReporter& runs) {
        const double base = runs.Rate("BM_OpenChat/100/");
        for (const char* waiting : {"10000", "40000"}) {
          const double rate = runs.Rate(std::string("BM_OpenChat/") + waiting + "/");
          if (base > 0 && rate > 0) {
            std::printf("ratio opening a chat with %s waiting vs with 100, time: %.2f  (goal <= %s)\n", waiting,
                        base / rate, std::string(waiting) == "10000" ? "1.5" : "2");
          }
          const std::string name = std::string("BM_OpenChat/") + waiting + "/";
          const double read = runs.Counter(name, "read_ms");
          const double alone = runs.Counter(name, "receipts_alone_ms");
          if (read > 0 && alone > 0) {
            std::printf(
                "ratio every message stored read after the click vs the same receipts alone at the service, with %s "
                "waiting, time: %.2f  (%.0f ms vs %.0f ms; goal <= 1.5)\n",
                waiting, read / alone, read, alone);
          }
          auto longest = longest_turn_ms.find(std::atoi(waiting));
          if (longest != longest_turn_ms.end()) {
            std::printf("longest run of UI work after the click with %s waiting: %.1f ms  (goal <= 50)\n", waiting,
                        longest->second);
          }
        }
      },
      defaults);
  if (made_desk) bench_util::CloseDesk(made_desk->peer);
  return result;
}
