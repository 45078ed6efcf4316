#pragma once
// Private to the main window's message pipeline: its state and the way a
// slow step runs on a road and comes back.

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "connection/http_client.h"
#include "framework/base/callback.h"
#include "framework/base/thread_manager.h"
#include "main_window/head_image_fetcher.h"
#include "main_window/main_wnd.h"
#include "main_window/read_commits.h"
#include "main_window/read_receipt_gate.h"
#include "main_window/serial_worker.h"
#include "main_window/unkept_records.h"
#include "messaging/message_envelope.h"

namespace ui {

struct MainWnd::Pipeline {
  MessageEnvelope envelope;
  // One road each, so an upload never holds a received picture back.
  SerialWorker send_road{"chat_send"};
  SerialWorker receive_road{"chat_receive"};
  SerialWorker fetch_road{"chat_fetch"};
  // Received pictures go on the receive road and files on their own, so a
  // large file never holds a picture back. No text waits for either: their
  // records are kept and shown while they download.
  SerialWorker file_road{"chat_files"};
  // The store's own work off the UI thread: read receipts of opened chats
  // (main_wnd_read_receipts.cpp), and the day's chat flags at start; and
  // the read marks their acknowledgements let commit, beside them.
  SerialWorker read_road{"chat_read"};
  SerialWorker read_marks_road{"chat_read_marks"};
  HeadImageFetcher avatars;
  // Waiting messages of opened chats still to be marked read, oldest first,
  // each chat with the receipt envelope its lines start from; before them,
  // those whose receipts were lost with the link, which go again first.
  struct ReadChat {
    MessageEnvelope receipt;
    std::deque<std::string> msg_ids;
    // The place of its first message among all marked read, which keeps
    // those going again in the order they came, whichever batch ended first.
    std::uint64_t place = 0;
  };
  std::deque<ReadChat> read_chats;
  std::deque<ReadChat> read_again;
  std::uint64_t read_places = 0;
  // Every message queued or on the road: each is receipted once at a time.
  std::set<std::string> read_queued;
  // Shared by the read road, the chat link and the exit; made with the
  // first batch (main_wnd_read_receipts.cpp).
  std::shared_ptr<ReadReceiptGate> read_gate;
  std::shared_ptr<ReadCommits> read_commits;
  // Batches on the road; whether the road waits for the chat link to open.
  std::size_t read_batches_out = 0;
  bool read_waits_for_link = false;
  // A window that ends without the exit (its roads end first, below)
  // commits no read mark after it.
  ~Pipeline() {
    if (read_gate) read_gate->Close(std::chrono::milliseconds(0));
  }
  // The exit ends every transfer on the roads before it tears them down.
  // The read road goes on: it commits what the service acknowledges while
  // the exit waits for it, and begins nothing once the exit has begun.
  void CancelRoads() {
    send_road.Cancel();
    receive_road.Cancel();
    fetch_road.Cancel();
    file_road.Cancel();
    avatars.Cancel();
  }
  // Senders whose avatar is on its way: one fetch per sender at a time.
  std::set<std::wstring> avatar_fetches;
  // The address each sender's avatar file was last fetched from.
  std::map<std::wstring, std::string> avatar_addresses;
  struct QueuedSend {
    BoundChat chat;
    Draft parts;
    SendStep step;
  };
  std::deque<QueuedSend> send_steps;
  bool send_step_running = false;
  bool send_loop_running = false;
  // A received text whose handling goes on off the UI thread; its
  // handler sends its receipt.
  bool receive_in_flight = false;
  // Set while a burst of received texts is handled: the lines sent meanwhile,
  // in order, each with the message it vouches for (empty: none), and
  // whether the store's write batch is open. It opens with the first text
  // that may write: a burst of acknowledgements leaves the store to the
  // read road, which waits for any batch to end.
  struct HeldLine {
    std::string line;
    std::string vouches_for;
  };
  bool receive_burst = false;
  bool burst_batch = false;
  bool burst_batch_tried = false;
  std::vector<HeldLine> held_lines;
  // Messages of the text or burst at hand whose records the store did not
  // keep: no receipt leaves for them, and the service sends them again.
  std::set<std::string> not_kept;
  // Records the store could not keep yet, each with its chat, shown there
  // until written (main_wnd_unkept.cpp).
  UnkeptRecords unkept;
  // Records the burst's open batch took: those it cannot commit wait. The
  // contacts it took (their ids), made again should it not commit.
  std::vector<UnkeptRecords::Entry> burst_written;
  std::vector<std::wstring> burst_contacts;
  // From a write the store refused to the next one it took; the agent is
  // told once in between.
  bool store_cannot_write = false;
  bool store_fault_told = false;
  int store_fault_notices = 0;
  bool store_retry_armed = false;
  // What the burst's texts asked for once it ends: the open chat scrolled
  // to its newest message, the session rows refreshed and sorted, the
  // new-message chime.
  bool chat_scroll_owed = false;
  bool rows_refresh_owed = false;
  bool chime_owed = false;
  // Jobs whose answer has not come back to the UI thread yet.
  int pending = 0;
  // The chat whose orders were asked last; an answer for another is late.
  std::wstring orders_for;
};

// The signed-in agent's values as senders write them (UTF-8); empty
// without an agent. The store id goes as a number's decimal text.
std::wstring AgentUserId();
std::string AgentAvatar();
std::string AgentNickname();
std::string AgentStoreId();

// A service client for a job on road: its exchanges end when the road is
// cancelled.
inline std::shared_ptr<HttpClient> ClientOnRoad(const SerialWorker& road) {
  auto client = std::make_shared<HttpClient>();
  client->SetCancel(road.CancelFlag());
  return client;
}

// Runs job on road and then(result) on the UI thread, unless owner is gone
// by then. Call on the UI thread; job must not touch any window.
template <typename Result>
void RunOnRoad(SerialWorker& road, nbase::SupportWeakCallback& owner, int* pending, std::function<Result()> job,
               std::function<void(Result)> then) {
  ++*pending;
  auto back = owner.ToWeakCallback([pending, then = std::move(then)](Result result) {
    --*pending;
    then(std::move(result));
  });
  road.Post([job = std::move(job), back = std::move(back)]() mutable {
    Result result = job();
    nbase::ThreadManager::PostTask(nbase::kThreadUI,
                                   [back, result = std::move(result)]() mutable { back(std::move(result)); });
  });
}

}  // namespace ui
