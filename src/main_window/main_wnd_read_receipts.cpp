// The waiting messages of an opened chat marked read and receipted, a batch
// at a time: the read road finds which of a batch are kept and unread,
// hands their receipts to the chat link, and commits their read marks once
// the link tells that the receipts have left this host; then the UI thread
// hands it the next batch, so the window takes its turn between batches
// however many waited.
//
// A mark records what happened: a message is stored as read only once its
// receipt has left. A batch whose receipts did not leave (the link went
// down) stays unread and waits for the link; the exit waits a moment for
// the batch under way and then closes the gate, so that no batch commits
// after it. What is not committed stays unread for the next sign-in, which
// receipts it again: a message may be receipted twice, never read without
// its receipt.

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
#include "main_window/read_receipt_gate.h"
#include "messaging/message_id.h"
#include "messaging/message_type.h"

namespace ui {

namespace {

// Read states stored per transaction, and receipts on their way at a time:
// each transaction holds the store's lock a few milliseconds at most. The
// window's own writes (a burst of acknowledgements) wait for the lock: 256
// held it 5-19 ms on an idle machine, and several times that under load.
constexpr std::size_t kReadBatch = 64;

// How long the exit waits for the batch under way to leave and be stored.
// A batch leaves within a tenth of a second on a service that reads a few
// thousand frames a second; one that has not left after this will not soon.
// Together with the link's closing grace (1 s) it stays short of the three
// seconds the updater gives a client before it kills it.
constexpr std::chrono::milliseconds kReadLeaveWait{1500};

// On the read road: receipts the batch's kept, unread messages, and marks
// them read once the receipts have left. False when they did not leave
// (the link went down, or the exit closed the gate first).
bool LeaveAndMarkRead(const std::vector<std::string>& batch, MessageEnvelope receipt, std::int64_t agent_id,
                      const std::shared_ptr<ReadReceiptGate>& gate, const WebsocketClient::TrackedSend& send) {
  // A receipt says the message is kept: only for records the store holds,
  // and only once each (an opened page lists the newest waiting messages
  // again).
  const std::vector<std::string> unread = UserDateDB::Instance().UnreadAmong(batch);
  if (unread.empty()) return true;
  std::vector<std::string> lines;
  lines.reserve(unread.size());
  for (const std::string& msg_id : unread) {
    receipt.content = ReadReceiptContent(msg_id);
    receipt.msgId = NewMessageId();
    lines.push_back(TakeEnvelopeLine(receipt, agent_id, NowMilliseconds()).line);
  }
  const ReadReceiptGate::Ticket ticket = gate->Begin();
  if (ticket == 0) return false;
  bool left = false;
  if (send(std::move(lines), [gate, ticket](bool leaving) { gate->Tell(ticket, leaving); })) {
    left = gate->AwaitLeft(ticket);
  }
  if (left) {
    // A store that cannot write leaves them unread: receipted again when
    // the chat is next opened.
    UserDateDB::Instance().MarkRecordsRead(
        unread, [&gate](const std::vector<std::string>&, const std::function<bool()>& commit) {
          gate->CommitUnlessClosed(commit);
        });
  }
  gate->End(ticket);
  return left;
}

}  // namespace

void MainWnd::MarkChatRead(const std::wstring& session_id, std::vector<std::string> msg_ids) {
  if (msg_ids.empty() || !AppContext::Instance().userDateDB) return;
  // The envelope as the receipts leave it; the lines are written from a
  // copy, bound to this chat, in the order the messages came.
  MessageEnvelope& envelope = Envelope();
  envelope.fromType = 1;
  envelope.messageType = MessageType::kReadReceipt;
  envelope.destId = ReadId(session_id);
  Pipeline& pipe = Pipe();
  std::deque<std::string> waiting(std::make_move_iterator(msg_ids.begin()), std::make_move_iterator(msg_ids.end()));
  pipe.read_chats.push_back(Pipeline::ReadChat{envelope, std::move(waiting)});
  ++pipe.pending;
  PostReadBatch();
}

void MainWnd::PostReadBatch() {
  Pipeline& pipe = Pipe();
  if (exited_ || pipe.read_batch_out || pipe.read_waits_for_link || pipe.read_chats.empty()) return;
  // Receipts handed to a link that is down never leave: the batches wait
  // until it is up again.
  if (!chat_client_ || !chat_client_->IsOpen()) {
    pipe.read_waits_for_link = true;
    return;
  }
  if (pipe.read_chats.front().msg_ids.empty()) {
    pipe.read_chats.pop_front();
    --pipe.pending;
    if (pipe.read_chats.empty()) return;
  }
  Pipeline::ReadChat& chat = pipe.read_chats.front();
  const auto end = chat.msg_ids.begin() + static_cast<std::ptrdiff_t>(std::min(kReadBatch, chat.msg_ids.size()));
  std::vector<std::string> batch(std::make_move_iterator(chat.msg_ids.begin()), std::make_move_iterator(end));
  chat.msg_ids.erase(chat.msg_ids.begin(), end);
  pipe.read_batch_out = true;
  if (!pipe.read_gate) pipe.read_gate = std::make_shared<ReadReceiptGate>();
  auto done = ToWeakCallback(
      [this](bool left, std::vector<std::string> batch) { OnReadBatchEnded(left, std::move(batch)); });
  pipe.read_road.Post([batch = std::move(batch), receipt = chat.receipt, agent_id = ReadId(AgentUserId()),
                       gate = pipe.read_gate, send = chat_client_->TrackedSender(), done]() mutable {
    const bool left = LeaveAndMarkRead(batch, receipt, agent_id, gate, send);
    nbase::ThreadManager::PostTask(nbase::kThreadUI,
                                   [done, left, batch = std::move(batch)]() mutable { done(left, std::move(batch)); });
  });
}

void MainWnd::OnReadBatchEnded(bool left, std::vector<std::string> batch) {
  Pipeline& pipe = Pipe();
  pipe.read_batch_out = false;
  if (!left && !pipe.read_chats.empty()) {
    // Its chat is still the first: the next batch is taken only after this
    // one ended. The batch goes again once its receipts can leave.
    std::deque<std::string>& waiting = pipe.read_chats.front().msg_ids;
    waiting.insert(waiting.begin(), std::make_move_iterator(batch.begin()), std::make_move_iterator(batch.end()));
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
  // The only wait the exit makes: for receipts it is about to store as
  // sent. None is handed out meanwhile (exited_).
  pipeline_->read_gate->Close(kReadLeaveWait);
}

bool MainWnd::ReadReceiptsWaitForLink() const {
  return pipeline_ && pipeline_->read_waits_for_link && !pipeline_->read_batch_out;
}

}  // namespace ui
