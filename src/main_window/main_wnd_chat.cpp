// The main window's chat list: the messages the agent sends and receives
// in the open chat become bubbles, and sent ones records.

#include <chrono>

#include "chat_content/bubble_text.h"
#include "chat_content/con_list.h"
#include "core/app_context.h"
#include "core/time_util.h"
#include "core/user_date_db.h"
#include "framework/base/logger.h"
#include "framework/base/string_util.h"
#include "main_window/main_wnd.h"
#include "main_window/sent_message_kind.h"

namespace ui {

namespace {

constexpr const char* kLogSource = "main_wnd_chat";
// Sessions of this kind carry no read label on the agent's messages.
constexpr int kNoReceiptSession = 6;

std::int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

int NextSeq(const std::list<MessageInfo>& recent) { return recent.empty() ? 0 : recent.back().seq + 1; }

}  // namespace

void MainWnd::RenderMessageText(MessageInfo message) {
  ConList* list = GetChatList();
  if (auto* bubble = list ? dynamic_cast<BubbleText*>(list->FindBubble(message.MsgId)) : nullptr) {
    bubble->ShowContent(message.content);
  }
}

ConList* MainWnd::GetChatList() const { return dynamic_cast<ConList*>(controls_.chat_news_List); }

std::wstring MainWnd::GetOpenSessionId() const { return selected_row_ ? selected_row_->GetName() : std::wstring(); }

void MainWnd::ShowSentMessage(const std::wstring& content, const std::wstring& peer, const std::string& msg_id,
                              int msg_type) {
  const std::int64_t now = NowMs();
  std::string date, time;
  FormatDateTime(now, date, time);
  const UserInfo* agent = AppContext::Instance().userInfo;
  const std::wstring agent_id = agent ? agent->userId : std::wstring();
  SessionInfo* session = FindSession(peer);
  if (!session) return;
  const LoginData* login = FindLoginRecord(agent_id);
  const std::string agent_name = login ? login->name : std::string();

  std::wstring shown = content;
  const int kind = msg_type == kKindFromMarker ? SentMessageKind(content, &shown) : msg_type;

  // An answer sent to a chat that is not open (an automatic reply) is only
  // stored; that chat shows it from its records when it opens.
  if (peer == GetOpenSessionId()) {
    MessageInfo message;
    message.headImage = login ? nbase::UTF8ToUTF16(login->headpath) : std::wstring();
    message.senderName = nbase::UTF8ToUTF16(agent_name);
    message.fromId = agent_id;
    message.partnerName = GetOpenSessionNickname();
    message.Date = nbase::UTF8ToUTF16(date);
    message.Time = nbase::UTF8ToUTF16(time);
    message.MsgId = nbase::UTF8ToUTF16(msg_id);
    message.isAllChat = session->IsAllChat;
    message.seq = NextSeq(recent_messages_);
    message.isOwn = true;
    message.isRead = false;
    message.isRecent = true;
    message.receipt = session->isTwoWay != kNoReceiptSession;
    message.timeStamp = now;
    message.msgType = kind;
    message.content = shown;
    recent_messages_.push_back(std::move(message));
    if (ConList* list = GetChatList()) {
      list->AddMessage(&recent_messages_.back());
      list->EndDown();
    }
  }

  RecordRow row;
  row.fromId = nbase::UTF16ToUTF8(agent_id);
  row.fromName = agent_name;
  row.destId = nbase::UTF16ToUTF8(peer);
  row.MsgId = msg_id;
  row.content = nbase::UTF16ToUTF8(shown);
  row.Date = date;
  row.Time = time;
  row.msgType = kind;
  row.isRead = false;
  row.isSend = true;
  row.timeStamp = now;
  // Delivered whatever the store does: a record it refuses waits with the
  // chat, and the bubble says so.
  if (KeepRecord(peer, row) == RecordInsert::kFailed) {
    QLOG_ERR(kLogSource, L"sent message {0} not stored") << nbase::UTF8ToUTF16(msg_id);
  }
}

void MainWnd::ShowReceivedMessage(const std::wstring& content, const std::wstring& sender,
                                  const std::wstring& receiver, int msg_type, const std::string& msg_id) {
  SessionInfo* from = FindSession(sender);
  SessionInfo* to = FindSession(receiver);
  if (!from || !to) return;
  const std::int64_t now = NowMs();
  std::string date, time;
  FormatDateTime(now, date, time);
  const UserInfo* agent = AppContext::Instance().userInfo;

  MessageInfo message;
  message.fromId = sender;
  message.headImage = from->headPath;
  message.senderName = from->remark.empty() ? from->nickname : from->remark;
  message.partnerName = GetOpenSessionNickname();
  message.Date = nbase::UTF8ToUTF16(date);
  message.Time = nbase::UTF8ToUTF16(time);
  message.MsgId = nbase::UTF8ToUTF16(msg_id);
  message.seq = NextSeq(recent_messages_);
  message.isAllChat = from->IsAllChat || to->IsAllChat;
  message.msgType = msg_type;
  message.isOwn = agent && sender == agent->userId;
  message.isRead = false;
  message.isRecent = false;
  message.receipt = from->isTwoWay != kNoReceiptSession;
  // The time it reached the chat: the label shows it.
  message.timeStamp = now;
  message.content = content;
  recent_messages_.push_back(std::move(message));

  ConList* list = GetChatList();
  if (!list) return;
  list->AddMessage(&recent_messages_.back());
  ScrollChatToEnd();
}

}  // namespace ui
