// Recalling one of the agent's own messages in the open chat: its bubble
// and record become a notice that gives the text back for editing, and the
// withdraw envelope is written, which the client never hands to the chat
// websocket: the customer keeps the message.

#include <memory>
#include <string>

#include "chat_content/bubble_factory.h"
#include "chat_content/bubble_notice.h"
#include "chat_content/con_list.h"
#include "core/app_context.h"
#include "core/user_date_db.h"
#include "framework/base/logger.h"
#include "framework/base/string_util.h"
#include "main_window/main_wnd_pipeline.h"
#include "messaging/message_id.h"
#include "messaging/message_type.h"

namespace ui {

namespace {

constexpr const char* kLogSource = "main_wnd_recall";
constexpr const wchar_t* kRecallNotice = L"你撤回了一条消息";

}  // namespace

void MainWnd::RecallMessage(const std::wstring& msg_id) {
  MessageInfo* message = FindRecentMessage(msg_id);
  UserDateDB* db = AppContext::Instance().userDateDB;
  // Only the agent's own messages, which are the open chat's.
  const std::wstring customer = GetOpenSessionId();
  if (!message || !message->isOwn || customer.empty() || !db) return;
  RecordRow notice;
  notice.fromId = nbase::UTF16ToUTF8(message->fromId);
  notice.fromName = nbase::UTF16ToUTF8(message->senderName);
  notice.destId = nbase::UTF16ToUTF8(customer);
  notice.MsgId = NewMessageId();
  notice.content = nbase::UTF16ToUTF8(kRecallNotice);
  notice.Date = nbase::UTF16ToUTF8(message->Date);
  notice.Time = nbase::UTF16ToUTF8(message->Time);
  notice.msgType = MsgType::kRecalled;
  notice.isRead = true;
  notice.isSend = true;
  notice.timeStamp = message->timeStamp;
  // The notice is stored before the message goes: a notice the store
  // refuses leaves the message as it was.
  if (!db->InsertRecord(notice)) {
    QLOG_ERR(kLogSource, L"message {0} not recalled: its notice was not stored") << msg_id;
    return;
  }
  const std::string recalled_id = nbase::UTF16ToUTF8(msg_id);
  const std::string recalled_content = nbase::UTF16ToUTF8(message->content);
  db->DeleterecordByMsgId(recalled_id);
  ForgetUnkept(recalled_id);
  // Only a text can be edited again; faces stay as their codes.
  const std::wstring recalled = message->msgType == MsgType::kText ? message->content : std::wstring();

  // The notice's bubble stands where the message's stood, built from the
  // same shown record (bubbles point at it).
  const int place = RemoveBubbleByMsgId(recalled_id);
  message->MsgId = nbase::UTF8ToUTF16(notice.MsgId);
  message->msgType = MsgType::kRecalled;
  message->content = kRecallNotice;
  ConList* list = GetChatList();
  if (list && place >= 0) {
    std::unique_ptr<BubbleItem> bubble = CreateBubbleOfKind(MsgType::kRecalled, message->isOwn, nullptr);
    if (bubble && list->AddAt(bubble.get(), static_cast<std::size_t>(place))) {
      BubbleItem* shown = bubble.release();  // the list owns it now
      shown->BuildControls(message->isOwn);
      shown->FillFromMessage(*message);
      if (auto* recall = dynamic_cast<BubbleNotice*>(shown)) recall->SetRecalledText(recalled);
    }
  }

  MessageEnvelope& envelope = Envelope();
  envelope.fromType = 2;
  envelope.destId = ReadId(customer);
  envelope.messageType = MessageType::kWithdraw;
  envelope.msgId = NewMessageId();
  envelope.content.clear();
  envelope.content.put("fromName", AgentNickname());
  envelope.content.put("imageIconUrl", AgentAvatar());
  envelope.content.put("msgId", recalled_id);
  envelope.content.put("withdrawMsgString", recalled_content);
  envelope.content.put("withdrawTimeStep", std::to_string(NowMilliseconds()));
  SendMsg();
}

}  // namespace ui
