// Chat records the store could not keep (a full disk, a file that cannot
// grow). Each waits with its chat, which shows it with its mark, until the
// store takes writes again: the next record the store keeps, or the
// window's own tick, brings it in. A new chat's contact waits the same
// way and goes in first. The agent is told when the store stops writing,
// and the bar over the chat says so until a write succeeds. No receipt
// vouches for a waiting record.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "chat_content/bubble_item.h"
#include "chat_content/con_list.h"
#include "core/app_context.h"
#include "core/msg_box.h"
#include "core/user_date_db.h"
#include "framework/base/logger.h"
#include "framework/base/string_util.h"
#include "main_window/chat_state_bar.h"
#include "main_window/main_wnd_pipeline.h"

namespace ui {

namespace {

constexpr const char* kLogSource = "main_wnd_unkept";
constexpr const wchar_t* kCannotWriteText =
    L"磁盘已满或无法写入，消息暂时无法保存。能写入后会自动补存；在此之前退出，未保存的消息记录将丢失。";
constexpr const wchar_t* kTipCaption = L"提示";
constexpr const wchar_t* kOkStringId = L"STRING_OK";
// How often the window tries the store again while records wait for it.
constexpr UINT kStoreRetryMs = 20000;

UnkeptRecords::Writers WritersInto(UserDateDB& db, std::function<RecordInsert(const SessionInfo&)> contact) {
  return {std::move(contact), [&db](const RecordRow& row) { return db.TryInsertRecord(row); }};
}

std::wstring ShortId(const std::string& msg_id) { return nbase::UTF8ToUTF16(msg_id.substr(0, 64)); }

}  // namespace

ChatStateBar& MainWnd::StateBar() {
  if (!state_bar_) {
    state_bar_ = std::unique_ptr<ChatStateBar, void (*)(ChatStateBar*)>(new ChatStateBar(GetRoot()),
                                                                        [](ChatStateBar* bar) { delete bar; });
  }
  return *state_bar_;
}

RecordInsert MainWnd::KeepRecord(const std::wstring& chat_id, const RecordRow& row) {
  Pipeline& pipe = Pipe();
  UserDateDB* db = AppContext::Instance().userDateDB;
  if (!db) {
    // Signing out: nothing can wait for a store that is gone, and nothing
    // vouches for the message.
    pipe.not_kept.insert(row.MsgId);
    return RecordInsert::kFailed;
  }
  if (pipe.unkept.Holds(row.MsgId)) {
    // Sent again by the service: its chat has it already; the copy that
    // waits is written, as it came and as the agent saw it.
    if (!WriteUnkept(row.MsgId)) RecordNotKept(row.MsgId);
    return RecordInsert::kDuplicate;
  }
  const RecordInsert outcome = db->TryInsertRecord(row);
  UnkeptRecords::Entry entry{chat_id, row, chat_id == GetOpenSessionId()};
  if (outcome == RecordInsert::kInserted) {
    if (pipe.burst_batch) {
      pipe.burst_written.push_back(std::move(entry));
    } else {
      StoreWrote();
    }
  } else if (outcome == RecordInsert::kFailed) {
    QLOG_ERR(kLogSource, L"record {0} of chat {1} not stored; it waits with its chat") << ShortId(row.MsgId) << chat_id;
    pipe.unkept.Hold(std::move(entry));
    ShowNotKeptMark(row.MsgId);
    RecordNotKept(row.MsgId);
  }
  return outcome;
}

void MainWnd::KeepContact(const SessionInfo& session) {
  if (!AppContext::Instance().userDateDB) {
    // Signing out: nothing can wait for a store that is gone.
    QLOG_WAR(kLogSource, L"contact {0} not stored") << session.Id;
    return;
  }
  if (StoreContact(session) != RecordInsert::kFailed) return;
  QLOG_ERR(kLogSource, L"contact {0} not stored; it waits with its chat") << session.Id;
  Pipe().unkept.HoldContact(session);
  StoreCannotWrite();
}

RecordInsert MainWnd::StoreContact(const SessionInfo& session) {
  Pipeline& pipe = Pipe();
  UserDateDB* db = AppContext::Instance().userDateDB;
  if (!db) return RecordInsert::kFailed;
  const RecordInsert outcome = db->TryInsertContact(session);
  if (outcome == RecordInsert::kInserted && pipe.burst_batch) pipe.burst_contacts.push_back(session.Id);
  return outcome;
}

std::function<RecordInsert(const SessionInfo&)> MainWnd::ContactWriter() {
  return [this](const SessionInfo& contact) { return StoreContact(contact); };
}

void MainWnd::RecordNotKept(const std::string& msg_id) {
  Pipe().not_kept.insert(msg_id);
  StoreCannotWrite();
}

int MainWnd::StoreFaultNotices() const { return pipeline_ ? pipeline_->store_fault_notices : 0; }

void MainWnd::StoreCannotWrite() {
  Pipeline& pipe = Pipe();
  // Without a store (signing out) there is nobody to tell.
  if (!AppContext::Instance().userDateDB) return;
  pipe.store_cannot_write = true;
  StateBar().SetStoreCannotWrite(true);
  if (!pipe.store_retry_armed && !pipe.unkept.Empty()) {
    pipe.store_retry_armed = true;
    SetTimer(kStoreRetryTimerId, kStoreRetryMs);
  }
  if (pipe.store_fault_told) return;
  pipe.store_fault_told = true;
  ++pipe.store_fault_notices;
  QLOG_ERR(kLogSource, L"the store cannot write; the agent is told");
  // It says what an exit now would lose: it stays until the agent has read it.
  nim_comp::MsgBox::Show(GetHWND(), nullptr, kCannotWriteText, false, kTipCaption, false, kOkStringId, true, L"",
                         false, /*closes_itself=*/false);
}

void MainWnd::StoreWrote() {
  Pipeline& pipe = Pipe();
  if (pipe.store_cannot_write) {
    pipe.store_cannot_write = false;
    // Should it stop writing again, the agent is told again.
    pipe.store_fault_told = false;
    QLOG_APP(kLogSource, L"the store writes again");
    StateBar().SetStoreCannotWrite(false);
    // So may the files that found no room.
    FetchFilesShortOfSpace();
  }
  // What waits may go in now.
  WriteUnkeptRecords();
}

// Never inside a burst's open batch, whose writes are not kept until it
// commits: its callers come after the batch or outside any.
void MainWnd::WriteUnkeptRecords() {
  Pipeline& pipe = Pipe();
  UserDateDB* db = AppContext::Instance().userDateDB;
  if (pipe.unkept.Empty() || !db) return;
  const UnkeptRecords::Written written = pipe.unkept.WriteAll(WritersInto(*db, ContactWriter()));
  for (const UnkeptRecords::Entry& entry : written.records) {
    ShowNotKeptMark(entry.row.MsgId);
    // Seen by the agent: the customer hears so now that it is kept, and it
    // is stored read once the service has the receipt.
    if (UnkeptRecords::OwesReadReceipt(entry)) MarkChatRead(entry.chatId, {entry.row.MsgId});
  }
  if (written.Any()) {
    QLOG_APP(kLogSource, L"{0} waiting records and {1} contacts stored") << written.records.size()
                                                                         << written.contacts;
  }
  if (!pipe.unkept.Empty()) {
    StoreCannotWrite();
  } else if (written.Any()) {
    StoreWrote();  // nothing waits: it writes nothing more
  }
}

bool MainWnd::WriteUnkept(const std::string& msg_id) {
  Pipeline& pipe = Pipe();
  UserDateDB* db = AppContext::Instance().userDateDB;
  UnkeptRecords::Entry written;
  if (!db || !pipe.unkept.WriteOne(msg_id, WritersInto(*db, ContactWriter()), &written)) return false;
  ShowNotKeptMark(msg_id);
  if (UnkeptRecords::OwesReadReceipt(written)) MarkChatRead(written.chatId, {msg_id});
  if (pipe.burst_batch) {
    pipe.burst_written.push_back(std::move(written));
  } else {
    StoreWrote();
  }
  return true;
}

void MainWnd::EndBurstRecords(const std::vector<std::string>& lost, bool committed) {
  Pipeline& pipe = Pipe();
  std::vector<UnkeptRecords::Entry> written = std::move(pipe.burst_written);
  pipe.burst_written.clear();
  const std::vector<std::wstring> contacts = std::move(pipe.burst_contacts);
  pipe.burst_contacts.clear();
  // The store made the batch's writes again one by one; a contact it still
  // does not hold waits. One it holds is found stored.
  if (!committed) {
    for (const std::wstring& id : contacts) {
      if (const SessionInfo* session = FindSession(id)) KeepContact(*session);
    }
  }
  for (const std::string& msg_id : lost) {
    for (UnkeptRecords::Entry& entry : written) {
      if (entry.row.MsgId != msg_id) continue;
      pipe.unkept.Hold(std::move(entry));
      ShowNotKeptMark(msg_id);
      break;
    }
    RecordNotKept(msg_id);
  }
  if (lost.empty() && !written.empty()) {
    StoreWrote();
  }
}

void MainWnd::WriteUnkeptBeforeClose() {
  if (!pipeline_ || pipeline_->unkept.Empty()) return;
  UserDateDB* db = AppContext::Instance().userDateDB;
  if (!db) return;
  UnkeptRecords& unkept = pipeline_->unkept;
  // The link is closed: no read receipt can leave now. Written unread, a
  // customer's message counts on its badge at the next sign-in, and its
  // chat's opening receipts it. The agent's own messages keep what the
  // customer's receipts said.
  unkept.WriteAll(WritersInto(*db, ContactWriter()));
  if (!unkept.Empty()) {
    QLOG_ERR(kLogSource, L"{0} chat records and {1} contacts not stored by the exit are lost")
        << unkept.Size() << unkept.ContactCount();
  }
}

std::vector<RecordRow> MainWnd::ShowUnkeptRecords(const std::wstring& chat_id) {
  Pipeline& pipe = Pipe();
  pipe.unkept.MarkSeen(chat_id);
  return pipe.unkept.RowsOf(chat_id);
}

void MainWnd::ShowNotKeptMark(BubbleItem& bubble) {
  const bool waits = pipeline_ && pipeline_->unkept.Holds(nbase::UTF16ToUTF8(bubble.GetName()));
  bubble.ShowNotKeptMark(waits);
}

void MainWnd::ShowNotKeptMark(const std::string& msg_id) {
  ConList* list = GetChatList();
  if (BubbleItem* bubble = list ? list->FindBubble(nbase::UTF8ToUTF16(msg_id)) : nullptr) ShowNotKeptMark(*bubble);
}

void MainWnd::ForgetUnkept(const std::string& msg_id) {
  if (pipeline_) pipeline_->unkept.Forget(msg_id);
}

bool MainWnd::SetUnkeptResend(const std::string& msg_id, bool resend) {
  return pipeline_ && pipeline_->unkept.SetResend(msg_id, resend);
}

void MainWnd::OnStoreRetryTimer() {
  Pipeline& pipe = Pipe();
  // A burst's batch is open only inside one task: a tick never meets it.
  WriteUnkeptRecords();
  if (pipe.unkept.Empty()) {
    KillTimer(kStoreRetryTimerId);
    pipe.store_retry_armed = false;
  }
}

}  // namespace ui
