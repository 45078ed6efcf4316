// Customers' messages marked read and receipted: the waiting messages of an
// opened chat, a message that comes while its chat is open, a message an
// assignment's history kept that the agent sees, and a waiting record the
// store takes once it writes again. All of them take the read road: it
// finds which of a batch are kept and unread, hands their receipts to the
// chat link, and commits the read marks of those whose receipts the
// service has acknowledged (998). Several batches are on their way at
// once, each committed on its own acknowledgements (those that end close
// together in one transaction), so the road runs at the service's pace;
// the UI thread only hands batches out.
//
// A mark records what happened: a message is stored as read only once the
// service has said it has its receipt. Neither a queued frame nor the
// service host's kernel says so: a reset link drops what the service had
// not read. A receipt whose acknowledgement does not come leaves its
// message unread, and the chat's next opening (or the next sign-in)
// receipts it again: a second receipt costs the service nothing, a read
// mark it never got costs the customer. Receipts lost with the link go
// again once it is up. The exit waits a moment for the batches on their
// way, then closes the gate: no batch commits after it.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "connection/websocket_client.h"
#include "core/app_context.h"
#include "core/user_date_db.h"
#include "framework/base/thread_manager.h"
#include "main_window/main_wnd_pipeline.h"
#include "main_window/read_commits.h"
#include "main_window/read_receipt_gate.h"
#include "messaging/message_id.h"
#include "messaging/message_type.h"

namespace ui {

namespace {

// Read states stored per transaction: each holds the store's lock a few
// milliseconds at most. The window's own writes (a burst of
// acknowledgements) wait for the lock: 256 held it 5-19 ms on an idle
// machine, and several times that under load.
constexpr std::size_t kReadBatch = 64;

// Batches whose receipts are on their way, or whose marks wait for their
// commit, at once. One at a time, the road waited a round trip per batch;
// with this many the store's commits, the slowest part (some 20-35 us a
// record), hardly ever wait for the service's acknowledgements.
constexpr std::size_t kReadBatchesOut = 32;

// How long the exit waits for the acknowledgements of the batches on their
// way. A service that keeps up acknowledges a batch within a few
// milliseconds; one that has not within this will not soon. With the
// link's closing grace (1 s) the exit stays well short of the three
// seconds the updater gives a client before it kills it.
constexpr std::chrono::milliseconds kReadAckWait{600};

// On the road of read marks: stores what the batches ended so far have had
// acknowledged, in one transaction. A store that cannot write leaves them
// unread: receipted again when the chat is next opened.
void CommitReadMarks(ReadCommits& commits, const std::shared_ptr<ReadReceiptGate>& gate) {
  commits.Drain([&gate](const std::vector<std::string>& msg_ids) {
    UserDateDB::Instance().MarkRecordsRead(
        msg_ids, [&gate](const std::vector<std::string>&, const std::function<bool()>& commit) {
          gate->CommitUnlessClosed(commit);
        });
  });
}

// On the read road: receipts the batch's kept, unread messages; `ended` is
// told, on the road of read marks, which of them go again (their receipts
// were lost with the link). Nothing goes again once the exit has begun.
void SendReadBatch(const std::vector<std::string>& batch, MessageEnvelope receipt, std::int64_t agent_id,
                   const std::shared_ptr<ReadReceiptGate>& gate, const std::shared_ptr<ReadCommits>& commits,
                   const WebsocketClient::TrackedSend& send, const SerialWorker::Poster& road,
                   std::function<void(std::vector<std::string> again)> ended) {
  // A receipt says the message is kept: only for records the store holds,
  // and only while unread.
  std::vector<std::string> unread = UserDateDB::Instance().UnreadAmong(batch);
  if (unread.empty()) {
    ended({});
    return;
  }
  std::vector<std::string> lines;
  lines.reserve(unread.size());
  for (const std::string& msg_id : unread) {
    receipt.content = ReadReceiptContent(msg_id);
    receipt.msgId = NewMessageId();
    lines.push_back(TakeEnvelopeLine(receipt, agent_id, NowMilliseconds()).line);
  }
  const ReadReceiptGate::Ticket ticket = gate->Begin();
  if (ticket == 0) {
    ended({});
    return;
  }
  auto told = [unread, gate, commits, ticket, road, ended](WebsocketClient::FramesOutcome outcome) {
    ReadCommits::Batch done{ticket, {}, {}, ended};
    for (std::size_t i = 0; i < unread.size(); ++i) {
      if (i < outcome.acknowledged.size() && outcome.acknowledged[i]) {
        done.acknowledged.push_back(unread[i]);
      } else if (outcome.link_ended) {
        done.again.push_back(unread[i]);
      }
    }
    // The commit is a road's, never the network thread's, which reads the
    // acknowledgements that come meanwhile; and not the read road's, which
    // hands out the next receipts meanwhile.
    if (!commits->Add(std::move(done))) return;
    // The road is gone with its window: nothing waits for the batches.
    if (!road([commits, gate] { CommitReadMarks(*commits, gate); })) commits->Abandon();
  };
  if (!send(std::move(lines), std::move(told))) {
    gate->End(ticket);
    ended(std::move(unread));
  }
}

}  // namespace

void MainWnd::MarkChatRead(const std::wstring& session_id, std::vector<std::string> msg_ids) {
  if (msg_ids.empty() || !AppContext::Instance().userDateDB) return;
  Pipeline& pipe = Pipe();
  // A message queued or on its way already is receipted by that batch (an
  // opened page lists the newest waiting messages again).
  std::deque<std::string> waiting;
  for (std::string& msg_id : msg_ids) {
    if (pipe.read_queued.insert(msg_id).second) waiting.push_back(std::move(msg_id));
  }
  if (waiting.empty()) return;
  // The envelope as the receipts leave it; the lines are written from a
  // copy, bound to this chat, in the order the messages came.
  MessageEnvelope& envelope = Envelope();
  envelope.fromType = 1;
  envelope.messageType = MessageType::kReadReceipt;
  envelope.destId = ReadId(session_id);
  const std::uint64_t place = pipe.read_places;
  pipe.read_places += waiting.size();
  pipe.read_chats.push_back(Pipeline::ReadChat{envelope, std::move(waiting), place});
  ++pipe.pending;
  PostReadBatch();
}

void MainWnd::PostReadBatch() {
  Pipeline& pipe = Pipe();
  while (!exited_ && !pipe.read_waits_for_link && pipe.read_batches_out < kReadBatchesOut) {
    if (pipe.read_again.empty() && pipe.read_chats.empty()) return;
    // Receipts handed to a link that is down never leave: the batches wait
    // until it is up again.
    if (!chat_client_ || !chat_client_->IsOpen()) {
      pipe.read_waits_for_link = true;
      return;
    }
    MessageEnvelope receipt;
    std::vector<std::string> batch;
    std::uint64_t place = 0;
    if (!TakeReadBatch(true, &receipt, &batch, &place) && !TakeReadBatch(false, &receipt, &batch, &place)) {
      return;
    }
    ++pipe.read_batches_out;
    ++pipe.pending;
    if (!pipe.read_gate) {
      pipe.read_gate = std::make_shared<ReadReceiptGate>();
      pipe.read_commits = std::make_shared<ReadCommits>(pipe.read_gate);
    }
    auto back = ToWeakCallback([this, place](MessageEnvelope receipt, std::vector<std::string> batch,
                                             std::vector<std::string> again) {
      OnReadBatchEnded(std::move(receipt), std::move(batch), place, std::move(again));
    });
    auto ended = [back, receipt, batch](std::vector<std::string> again) {
      nbase::ThreadManager::PostTask(nbase::kThreadUI, [back, receipt, batch, again = std::move(again)]() mutable {
        back(std::move(receipt), std::move(batch), std::move(again));
      });
    };
    pipe.read_road.Post([batch, receipt, agent_id = ReadId(AgentUserId()), gate = pipe.read_gate,
                         commits = pipe.read_commits, send = chat_client_->TrackedSender(),
                         road = pipe.read_marks_road.WeakPoster(), ended]() {
      SendReadBatch(batch, receipt, agent_id, gate, commits, send, road, ended);
    });
  }
}

bool MainWnd::TakeReadBatch(bool again, MessageEnvelope* receipt, std::vector<std::string>* batch,
                            std::uint64_t* place) {
  Pipeline& pipe = Pipe();
  std::deque<Pipeline::ReadChat>& chats = again ? pipe.read_again : pipe.read_chats;
  while (!chats.empty() && chats.front().msg_ids.empty()) {
    chats.pop_front();
    --pipe.pending;
  }
  if (chats.empty()) return false;
  Pipeline::ReadChat& chat = chats.front();
  const auto end = chat.msg_ids.begin() + static_cast<std::ptrdiff_t>(std::min(kReadBatch, chat.msg_ids.size()));
  batch->assign(std::make_move_iterator(chat.msg_ids.begin()), std::make_move_iterator(end));
  chat.msg_ids.erase(chat.msg_ids.begin(), end);
  *receipt = chat.receipt;
  *place = chat.place;
  chat.place += batch->size();
  return true;
}

void MainWnd::OnReadBatchEnded(MessageEnvelope receipt, std::vector<std::string> batch, std::uint64_t place,
                               std::vector<std::string> again) {
  Pipeline& pipe = Pipe();
  --pipe.read_batches_out;
  --pipe.pending;
  for (const std::string& msg_id : batch) {
    if (std::find(again.begin(), again.end(), msg_id) == again.end()) pipe.read_queued.erase(msg_id);
  }
  if (!again.empty()) {
    // In the order the messages came, not the order their batches ended: a
    // batch the link refused at once ends before one it had taken.
    auto at = std::find_if(pipe.read_again.begin(), pipe.read_again.end(),
                           [place](const Pipeline::ReadChat& chat) { return chat.place > place; });
    pipe.read_again.insert(
        at, Pipeline::ReadChat{std::move(receipt), std::deque<std::string>(again.begin(), again.end()), place});
    ++pipe.pending;
    if (!chat_client_ || !chat_client_->IsOpen()) pipe.read_waits_for_link = true;
  }
  PostReadBatch();
}

void MainWnd::ResumeReadReceipts() {
  if (!pipeline_ || !pipeline_->read_waits_for_link) return;
  pipeline_->read_waits_for_link = false;
  PostReadBatch();
}

void MainWnd::FinishReadReceipts() {
  if (!pipeline_ || !pipeline_->read_gate) return;
  // The only wait the exit makes: for acknowledgements of receipts on
  // their way. None is handed out meanwhile (exited_).
  pipeline_->read_gate->Close(kReadAckWait);
}

bool MainWnd::ReadReceiptsWaitForLink() const {
  return pipeline_ && pipeline_->read_waits_for_link && pipeline_->read_batches_out == 0;
}

}  // namespace ui
