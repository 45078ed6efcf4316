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

constexpr const char* kLogSource = "main_wnd_send";

const UserInfo* Agent() { return AppContext::Instance().userInfo; }

}  // namespace

std::wstring AgentUserId() { return Agent() ? Agent()->userId : std::wstring(); }
std::string AgentAvatar() { return Agent() ? nbase::UTF16ToUTF8(Agent()->avatar) : std::string(); }
std::string AgentNickname() { return Agent() ? nbase::UTF16ToUTF8(Agent()->nickname) : std::string(); }
std::string AgentStoreId() { return std::to_string(ReadId(Agent() ? Agent()->storeId : std::wstring())); }

MainWnd::Pipeline& MainWnd::Pipe() {
  if (!pipeline_) {
    pipeline_ = std::unique_ptr<Pipeline, void (*)(Pipeline*)>(new Pipeline, [](Pipeline* p) { delete p; });
  }
  return *pipeline_;
}

MessageEnvelope& MainWnd::Envelope() { return Pipe().envelope; }

int MainWnd::PendingChatWork() const {
  if (!pipeline_) return 0;
  const Pipeline& pipe = *pipeline_;
  return pipe.pending + static_cast<int>(pipe.avatar_fetches.size()) + static_cast<int>(pipe.send_steps.size()) +
         (pipe.send_step_running ? 1 : 0) + (pipe.receive_in_flight ? 1 : 0);
}

void MainWnd::SendMsg() {
  EnvelopeSend send = TakeEnvelopeLine(Envelope(), ReadId(AgentUserId()), NowMilliseconds());
  if (send.hand_over) SendLine(std::move(send.line));
}

void MainWnd::SendLine(std::string line, const std::string& vouches_for) {
  Pipeline& pipe = Pipe();
  if (pipe.receive_burst) {
    pipe.held_lines.push_back({std::move(line), vouches_for});
    return;
  }
  if (!vouches_for.empty()) {
    if (pipe.not_kept.count(vouches_for) > 0) return;
    pipe.shown_not_kept.erase(vouches_for);
  }
  if (chat_client_) chat_client_->Send(line);
}

void MainWnd::SendMsgReceipt(const std::string& msg_id) {
  SendLine(TakeReceiptLine(Envelope(), msg_id, ReadId(AgentUserId()), NowMilliseconds()), msg_id);
}

void MainWnd::FillHeader(const SessionInfo& session, int message_type) {
  MessageEnvelope& envelope = Envelope();
  envelope.fromType = 1;
  envelope.destId = ReadId(session.Id);
  envelope.mapId = session.mapId;
  envelope.content.clear();
  envelope.messageType = message_type;
  envelope.msgId = NewMessageId();
}

void MainWnd::SendReadReceipt(const std::wstring& session_id, const std::string& read_msg_id) {
  MessageEnvelope& envelope = Envelope();
  // The map id stays as the last message left it.
  envelope.fromType = 1;
  envelope.messageType = MessageType::kReadReceipt;
  envelope.destId = ReadId(session_id);
  envelope.content = ReadReceiptContent(read_msg_id);
  envelope.msgId = NewMessageId();
  EnvelopeSend send = TakeEnvelopeLine(envelope, ReadId(AgentUserId()), NowMilliseconds());
  if (send.hand_over) SendLine(std::move(send.line), read_msg_id);
}

void MainWnd::QueueSendStep(std::function<void(std::function<void()> done)> step) {
  Pipe().send_steps.push_back(std::move(step));
  RunNextSendStep();
}

void MainWnd::RunNextSendStep() {
  Pipeline& pipe = Pipe();
  // A step that ends at once comes back here through done: the loop below
  // takes the next one instead of going deeper.
  if (pipe.send_loop_running) return;
  pipe.send_loop_running = true;
  while (!pipe.send_step_running && !pipe.send_steps.empty()) {
    auto step = std::move(pipe.send_steps.front());
    pipe.send_steps.pop_front();
    pipe.send_step_running = true;
    step(ToWeakCallback([this] {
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
  // typed.
  if (!FindSession(GetOpenSessionId())) return;
  const std::vector<ContentElement> elements = GetRichEditElements(input);
  bool empty = elements.empty();
  for (const ContentElement& element : elements) {
    switch (element.type) {
      case 0:
        if (StripWhitespace(element.text).empty()) {
          if (elements.size() == 1) empty = true;
          break;
        }
        SendText(nbase::UTF16ToUTF8(element.text));
        break;
      case 2: {
        std::error_code error;
        if (std::filesystem::exists(std::filesystem::u8path(nbase::UTF16ToUTF8(element.path)), error)) {
          SendImage(element.path);
        }
        break;
      }
      case 4:
        SendFile(element.text);
        break;
      case 5:
        SendVideo(element.text);
        break;
      default:
        break;
    }
  }
  input->SetText(L"");
  if (empty) return;
  SetFocus(input);
  // The rows show the last message once every element has been written.
  QueueSendStep([this](std::function<void()> done) {
    RefreshTouristListItem();
    RefreshUserListItem();
    done();
  });
}

void MainWnd::SendText(const std::string& text) {
  QueueSendStep([this, text](std::function<void()> done) {
    SessionInfo* session = FindSession(GetOpenSessionId());
    if (!session) return done();
    if ((!session->IsChat || session->isTwoWay == 1) &&
        !SessionList::FindRow(controls_.tourist_list_item, session->Id) && controls_.tourist_list_item) {
      auto* row = new ContactListItemUI;
      row->InitFromSession(*session);
      controls_.tourist_list_item->Add(row);
      if (UserDateDB* db = AppContext::Instance().userDateDB) db->UpdateContact(session->Id, L"IsChat", 1);
    }
    SendTextTo(*session, text);
    done();
  });
}

void MainWnd::SendAutoReply(const std::string& text, const std::wstring& customer_id) {
  QueueSendStep([this, text, customer_id](std::function<void()> done) {
    SessionInfo* session = FindSession(customer_id);
    if (!session) return done();
    SendTextTo(*session, text);
    // The reply is the customer's last message, whether or not the chat
    // is open.
    if ((session = FindSession(customer_id))) {
      session->preview = nbase::UTF8ToUTF16(text);
      UpdateSessionItems(session);
      UpdateSessionPreview(*session);
    }
    done();
  });
}

void MainWnd::SendTextTo(const SessionInfo& session, const std::string& text) {
  const std::wstring session_id = session.Id;
  FillHeader(session, MessageType::kText);
  boost::property_tree::ptree& content = Envelope().content;
  content.put("imageIconUrl", AgentAvatar());
  content.put("msgString", text);
  content.put("fromName", AgentNickname());
  content.put("storeId", AgentStoreId());
  const std::string msg_id = Envelope().msgId;
  SendMsg();
  ShowSentMessage(nbase::UTF8ToUTF16(text), session_id, msg_id, MsgType::kText);
  // Only the open chat shows it; a reply to another chat is stored only.
  if (!recent_messages_.empty() && recent_messages_.back().MsgId == nbase::UTF8ToUTF16(msg_id)) {
    RenderMessageText(recent_messages_.back());
  }
}

void MainWnd::MarkForResend(const std::string& msg_id) {
  if (UserDateDB* db = AppContext::Instance().userDateDB) db->UpdateIsResend(msg_id, true);
  ConList* list = GetChatList();
  if (BubbleItem* bubble = list ? list->FindBubble(nbase::UTF8ToUTF16(msg_id)) : nullptr) bubble->ShowResendMark();
}

}  // namespace ui
