// Writing the outgoing envelope, the send button's walk over the input box
// and the text senders. Pictures, files, videos and order cards are in
// main_wnd_send_media.cpp.

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "chat_content/bubble_item.h"
#include "chat_content/con_list.h"
#include "chat_content/content_element.h"
#include "chat_content/rich_edit_draft.h"
#include "chat_content/rich_edit_objects.h"
#include "connection/websocket_client.h"
#include "core/app_context.h"
#include "core/text_util.h"
#include "core/user_date_db.h"
#include "framework/base/logger.h"
#include "framework/base/string_util.h"
#include "main_window/contact_list_item_ui.h"
#include "main_window/main_wnd_pipeline.h"
#include "main_window/session_list.h"
#include "messaging/message_id.h"
#include "messaging/message_type.h"

namespace ui {

namespace {

// Tag under which this file's log lines are written.
constexpr const char* kLogSource = "main_wnd_send";

// May be null. Each helper below then yields an empty string.
const UserInfo* Agent() { return AppContext::Instance().userInfo; }

}  // namespace

std::wstring AgentUserId() { return Agent() ? Agent()->userId : std::wstring(); }
std::string AgentAvatar() { return Agent() ? nbase::UTF16ToUTF8(Agent()->avatar) : std::string(); }
std::string AgentNickname() { return Agent() ? nbase::UTF16ToUTF8(Agent()->nickname) : std::string(); }
// The store id goes through ReadId and is printed back as a decimal number.
std::string AgentStoreId() { return std::to_string(ReadId(Agent() ? Agent()->storeId : std::wstring())); }

// Created on first use. The deleter is a plain delete written here, where Pipeline is a complete
// type.
MainWnd::Pipeline& MainWnd::Pipe() {
  if (!pipeline_) {
    pipeline_ = std::unique_ptr<Pipeline, void (*)(Pipeline*)>(new Pipeline, [](Pipeline* p) { delete p; });
  }
  return *pipeline_;
}

// A single envelope is shared by every send. Each sender fills it with FillHeader and writes it
// with SendMsg without another send in between.
MessageEnvelope& MainWnd::Envelope() { return Pipe().envelope; }

// Const, so it never creates the pipeline. It returns 0 before the first send. Example: 2 pending,
// 1 avatar fetch, 3 queued steps and a running step give 7.
int MainWnd::PendingChatWork() const {
  if (!pipeline_) return 0;
  const Pipeline& pipe = *pipeline_;
  return pipe.pending + static_cast<int>(pipe.avatar_fetches.size()) + static_cast<int>(pipe.send_steps.size()) +
         (pipe.send_step_running ? 1 : 0) + (pipe.receive_in_flight ? 1 : 0);
}

// The line is written only when TakeEnvelopeLine sets hand_over.
void MainWnd::SendMsg() {
  EnvelopeSend send = TakeEnvelopeLine(Envelope(), ReadId(AgentUserId()), NowMilliseconds());
  if (send.hand_over) SendLine(std::move(send.line));
}

// During a receive burst, lines are held with what they vouch for. Outside a burst, a line
// vouching for a message id in not_kept is dropped. A line that vouches for nothing is written
// whenever a client exists.
void MainWnd::SendLine(std::string line, const std::string& vouches_for) {
  Pipeline& pipe = Pipe();
  if (pipe.receive_burst) {
    pipe.held_lines.push_back({std::move(line), vouches_for});
    return;
  }
  if (!vouches_for.empty() && pipe.not_kept.count(vouches_for) > 0) return;
  if (chat_client_) chat_client_->Send(line);
}

// The receipt vouches for msg_id, so it is dropped if that message is not kept.
void MainWnd::SendMsgReceipt(const std::string& msg_id) {
  SendLine(TakeReceiptLine(Envelope(), msg_id, ReadId(AgentUserId()), NowMilliseconds()), msg_id);
}

// Each call clears the content and draws a fresh msgId. A caller that needs a fixed id overwrites
// it afterwards, as UploadThenSend does.
void MainWnd::FillHeader(const BoundChat& chat, int message_type) {
  MessageEnvelope& envelope = Envelope();
  envelope.fromType = 1;
  envelope.destId = ReadId(chat.id);
  envelope.mapId = chat.mapId;
  envelope.content.clear();
  envelope.messageType = message_type;
  envelope.msgId = NewMessageId();
}

// On false, *chat is left as it was.
bool MainWnd::BindOpenChat(BoundChat* chat) {
  const SessionInfo* session = FindSession(GetOpenSessionId());
  if (!session) return false;
  *chat = BindChat(*session);
  return true;
}

// The handover state is captured now, at bind time, and FindBoundChat compares against it later.
BoundChat MainWnd::BindChat(const SessionInfo& session) {
  return BoundChat{session.Id, session.mapId, IsHandedOver(session.Id)};
}

// Null if the session is gone, or if it was handed over after the bind. A chat already handed over
// at bind time still resolves.
SessionInfo* MainWnd::FindBoundChat(const BoundChat& chat) {
  SessionInfo* session = FindSession(chat.id);
  if (!session || (!chat.handedOver && IsHandedOver(chat.id))) return nullptr;
  return session;
}

// If a step is already running, the loop returns at once and that step's done picks this one up.
void MainWnd::QueueSendStep(const BoundChat& chat, Draft parts, SendStep step) {
  Pipe().send_steps.push_back(Pipeline::QueuedSend{chat, std::move(parts), std::move(step)});
  RunNextSendStep();
}

void MainWnd::RunNextSendStep() {
  Pipeline& pipe = Pipe();
  // A step that ends at once comes back here through done: the loop below
  // takes the next one instead of going deeper.
  if (pipe.send_loop_running) return;
  pipe.send_loop_running = true;
  // Steps run one at a time. send_step_running is set before the step is called, so a done that
  // fires synchronously clears it and re-enters RunNextSendStep. That call returns on
  // send_loop_running, and this while loop goes on with the next step.
  while (!pipe.send_step_running && !pipe.send_steps.empty()) {
    Pipeline::QueuedSend next = std::move(pipe.send_steps.front());
    pipe.send_steps.pop_front();
    SessionInfo* session = FindBoundChat(next.chat);
    if (!session) {
      // Every later step of the chat is gone too: they go back together,
      // in their order.
      Draft parts = std::move(next.parts);
      // Example: queue A(X), B(Y), C(X) with chat X gone. The parts of A and C are joined in
      // order, B stays queued, and unsent is 2.
      int unsent = 1;
      for (auto it = pipe.send_steps.begin(); it != pipe.send_steps.end();) {
        if (it->chat.id != next.chat.id) {
          ++it;
          continue;
        }
        parts.insert(parts.end(), it->parts.begin(), it->parts.end());
        it = pipe.send_steps.erase(it);
        ++unsent;
      }
      QLOG_WAR(kLogSource, L"{0} steps for {1} not sent: the chat is gone; its draft keeps them")
          << unsent << next.chat.id;
      PutInDraft(next.chat.id, std::move(parts), DraftEnd::kFront);
      continue;
    }
    pipe.send_step_running = true;
    // done clears the running flag and pulls the next step.
    next.step(*session, ToWeakCallback([this] {
      Pipe().send_step_running = false;
      RunNextSendStep();
    }));
  }
  pipe.send_loop_running = false;
}

void MainWnd::DoBtnSend() {
  RichEdit* input = controls_.input_edit;
  if (!input) {
    QLOG_ERR(kLogSource, L"DoBtnSend occur error. text service null.");
    return;
  }
  // Nothing can be sent without an open chat: the agent keeps what they
  // typed. Every message of this press goes to the chat open now.
  BoundChat chat;
  if (!BindOpenChat(&chat)) return;
  // Each message is one element of the input box, together with the parts that go back into the
  // draft if its chat is gone.
  const std::vector<DraftMessage> messages = SplitDraftIntoMessages(ReadDraft(input));
  // Starts true only when there are no messages. A single whitespace-only text also counts as
  // empty. Whitespace among other messages is just skipped.
  bool empty = messages.empty();
  for (const DraftMessage& message : messages) {
    const ContentElement& element = message.element;
    switch (element.type) {
      case 0:
        if (StripWhitespace(element.text).empty()) {
          if (messages.size() == 1) empty = true;
          break;
        }
        QueueText(chat, nbase::UTF16ToUTF8(element.text), message.parts);
        break;
      case 2: {
        std::error_code error;
        // The picture must still exist when the button is pressed. The error_code overload turns a
        // failure into "not there" instead of throwing.
        if (std::filesystem::exists(std::filesystem::u8path(nbase::UTF16ToUTF8(element.path)), error)) {
          QueueImage(chat, element.path, message.parts);
        }
        break;
      }
      case 4:
        QueueFile(chat, element.text, message.parts);
        break;
      case 5:
        QueueVideo(chat, element.text, message.parts);
        break;
      default:
        break;
    }
  }
  // The box is cleared before the empty check, so it is cleared in both cases.
  input->SetText(L"");
  if (empty) return;
  SetFocus(input);
  // The rows show the last message once every element has been written;
  // they follow the shown messages, which are the open chat's.
  QueueSendStep(chat, Draft(), [this, id = chat.id](SessionInfo&, std::function<void()> done) {
    if (GetOpenSessionId() == id) {
      RefreshTouristListItem();
      RefreshUserListItem();
    }
    done();
  });
}

void MainWnd::SendText(const std::string& text) {
  BoundChat chat;
  if (!BindOpenChat(&chat)) return;
  DraftElement typed;
  typed.text = nbase::UTF8ToUTF16(text);
  QueueText(chat, text, Draft{typed});
}

void MainWnd::QueueText(const BoundChat& chat, const std::string& text, Draft parts) {
  QueueSendStep(chat, std::move(parts), [this, chat, text](SessionInfo& session, std::function<void()> done) {
    // A session that is not yet a chat, or whose isTwoWay is 1, gets a tourist row if it has none,
    // and its contact is stored with IsChat 1. This happens before the text is written.
    if ((!session.IsChat || session.isTwoWay == 1) &&
        !SessionList::FindRow(controls_.tourist_list_item, session.Id) && controls_.tourist_list_item) {
      auto* row = new ContactListItemUI;
      row->InitFromSession(session);
      controls_.tourist_list_item->Add(row);
      if (UserDateDB* db = AppContext::Instance().userDateDB) db->UpdateContact(session.Id, L"IsChat", 1);
    }
    SendTextTo(chat, text);
    done();
  });
}

// Bound to the customer's own session, not the open one. An unknown customer gets nothing.
void MainWnd::SendAutoReply(const std::string& text, const std::wstring& customer_id) {
  const SessionInfo* session = FindSession(customer_id);
  if (!session) return;
  const BoundChat chat = BindChat(*session);
  QueueSendStep(chat, Draft(), [this, chat, text](SessionInfo&, std::function<void()> done) {
    SendTextTo(chat, text);
    // The reply is the customer's last message, whether or not the chat
    // is open.
    if (SessionInfo* customer = FindSession(chat.id)) {
      customer->preview = nbase::UTF8ToUTF16(text);
      UpdateSessionItems(customer);
      UpdateSessionPreview(*customer);
    }
    done();
  });
}

void MainWnd::SendTextTo(const BoundChat& chat, const std::string& text) {
  FillHeader(chat, MessageType::kText);
  boost::property_tree::ptree& content = Envelope().content;
  content.put("imageIconUrl", AgentAvatar());
  content.put("msgString", text);
  content.put("fromName", AgentNickname());
  content.put("storeId", AgentStoreId());
  // Read before SendMsg, so the shown copy carries the id that was written.
  const std::string msg_id = Envelope().msgId;
  SendMsg();
  ShowSentMessage(nbase::UTF8ToUTF16(text), chat.id, msg_id, MsgType::kText);
  // Only the open chat shows it; a reply to another chat is stored only.
  if (!recent_messages_.empty() && recent_messages_.back().MsgId == nbase::UTF8ToUTF16(msg_id)) {
    RenderMessageText(recent_messages_.back());
  }
}

// The resend flag is always stored. The bubble is marked only if the chat list currently shows it.
void MainWnd::MarkForResend(const std::string& msg_id) {
  if (UserDateDB* db = AppContext::Instance().userDateDB) db->UpdateIsResend(msg_id, true);
  ConList* list = GetChatList();
  if (BubbleItem* bubble = list ? list->FindBubble(nbase::UTF8ToUTF16(msg_id)) : nullptr) bubble->ShowResendMark();
}

}  // namespace ui
