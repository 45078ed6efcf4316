// The waiting messages of an opened chat marked read and receipted, a batch
// at a time: the read road stores a batch's read states, then the UI thread
// sends its receipts and hands the road the next batch, so the window takes
// its turn between batches however many waited.
//
// A batch's read states and its receipts go together. A batch goes on the
// road only while the chat link is up, the road commits it only while the
// exit has not begun, and the exit sends the receipts of every batch
// committed before the link closes; a batch not committed stays unread,
// for the next sign-in to find waiting, and so does one whose receipts
// the exit finds no link for.

#include <algorithm>
#include <deque>
#include <functional>
#include <iterator>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "connection/websocket_client.h"
#include "core/app_context.h"
#include "core/user_date_db.h"
#include "framework/base/string_util.h"
#include "framework/base/thread_manager.h"
#include "main_window/main_wnd_pipeline.h"
#include "messaging/message_id.h"
#include "messaging/message_type.h"

namespace ui {

namespace {

// Read states stored per transaction: each holds the store's lock a few
// milliseconds at most, and its receipts are sent in one short task. The
// window's own writes (a burst of acknowledgements) wait for the lock: 256
// held it 5-19 ms on an idle machine, and several times that under load.
constexpr std::size_t kReadBatch = 64;

// A receipt's line, written on the road, and the message it tells read.
struct OwedReceipt {
  std::string msg_id;
  std::string line;
};

}  // namespace

struct MainWnd::Pipeline::ReadReceiptsOwed {
  // On the road, inside a batch's transaction: commits it unless the exit
  // has begun, and keeps its receipts when it did. The exit waits here for
  // a commit under way (a moment: the store syncs the disk elsewhere).
  void Commit(std::vector<OwedReceipt> batch, const std::function<bool()>& commit) {
    std::lock_guard<std::mutex> guard(lock);
    if (closed || !commit()) return;
    for (OwedReceipt& receipt : batch) receipts.push_back(std::move(receipt));
  }
  // The receipts of committed batches not taken yet; with close, no batch
  // commits after them.
  std::vector<OwedReceipt> Take(bool close) {
    std::lock_guard<std::mutex> guard(lock);
    closed = closed || close;
    std::vector<OwedReceipt> taken;
    taken.swap(receipts);
    return taken;
  }

  std::mutex lock;
  bool closed = false;
  std::vector<OwedReceipt> receipts;
};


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
  if (pipe.read_batch_out || pipe.read_waits_for_link || pipe.read_chats.empty()) return;
  // Receipts handed to a link that is down are lost while their messages
  // are kept as read: those of the batch stored last, and the next batch,
  // wait until the link is up again.
  if (!chat_client_ || !chat_client_->IsOpen()) {
    pipe.read_waits_for_link = true;
    return;
  }
  if (!pipe.read_owed) pipe.read_owed = std::make_shared<Pipeline::ReadReceiptsOwed>();
  for (OwedReceipt& receipt : pipe.read_owed->Take(false)) SendLine(std::move(receipt.line));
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
  auto done = ToWeakCallback([this] { OnReadBatchStored(); });
  pipe.read_road.Post([batch = std::move(batch), receipt = chat.receipt, agent_id = ReadId(AgentUserId()),
                       owed = pipe.read_owed, done]() mutable {
    // Written before the store's lock is taken; the lines of messages the
    // batch did not mark (never kept, or read already: an opened page lists
    // the newest waiting messages again) are dropped.
    std::vector<OwedReceipt> lines;
    lines.reserve(batch.size());
    for (const std::string& msg_id : batch) {
      receipt.content = ReadReceiptContent(msg_id);
      receipt.msgId = NewMessageId();
      lines.push_back({msg_id, TakeEnvelopeLine(receipt, agent_id, NowMilliseconds()).line});
    }
    UserDateDB::Instance().MarkRecordsRead(
        batch, [&](const std::vector<std::string>& marked, const std::function<bool()>& commit) {
          std::vector<OwedReceipt> kept;
          kept.reserve(marked.size());
          std::size_t at = 0;
          for (const std::string& msg_id : marked) {
            while (batch[at] != msg_id) ++at;
            kept.push_back(std::move(lines[at++]));
          }
          owed->Commit(std::move(kept), commit);
        });
    nbase::ThreadManager::PostTask(nbase::kThreadUI, done);
  });
}

void MainWnd::OnReadBatchStored() {
  Pipe().read_batch_out = false;
  PostReadBatch();
}

void MainWnd::ResumeReadReceipts() {
  if (!pipeline_ || !pipeline_->read_waits_for_link) return;
  pipeline_->read_waits_for_link = false;
  PostReadBatch();
}

void MainWnd::FinishReadReceipts() {
  if (!pipeline_ || !pipeline_->read_owed) return;
  std::vector<OwedReceipt> owed = pipeline_->read_owed->Take(true);
  if (owed.empty()) return;
  if (chat_client_ && chat_client_->IsOpen()) {
    for (OwedReceipt& receipt : owed) SendLine(std::move(receipt.line));
    return;
  }
  // The link went down after their batch went on the road: the receipts
  // cannot leave, so their messages are unread again, in one transaction,
  // for the next sign-in to find waiting.
  UserDateDB* db = AppContext::Instance().userDateDB;
  if (!db) return;
  const bool batch = db->BeginWriteBatch();
  for (const OwedReceipt& receipt : owed) db->UpdateIsRead(0, nbase::UTF8ToUTF16(receipt.msg_id));
  if (batch) db->EndWriteBatch();
}

}  // namespace ui
