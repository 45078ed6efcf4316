// The receiving side of the chat: one received text per notice, read and
// handed to its kind's handler; what every chat handler shares (the
// sender's contact, the session a message belongs to, the avatar, showing
// or counting it); read receipts and withdraw notices.

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "chat_content/bubble_item.h"
#include "chat_content/con_list.h"
#include "connection/websocket_client.h"
#include "core/app_context.h"
#include "core/digest_util.h"
#include "core/path_util.h"
#include "core/url_download.h"
#include "core/user_date_db.h"
#include "framework/base/logger.h"
#include "framework/base/string_util.h"
#include "framework/base/trace.h"
#include "framework/ui/list_container_element.h"
#include "main_window/main_wnd_pipeline.h"
#include "main_window/session_list.h"
#include "main_window/session_row.h"
#include "messaging/incoming_envelope.h"
#include "messaging/message_type.h"
#include "messaging/notice_content.h"
#include "messaging/received_json.h"

namespace ui {

namespace {

constexpr const char* kLogSource = "main_wnd_receive";
constexpr const wchar_t* kReadLabel = L"已读";

using Tree = Json::Value;
using Handler = void (MainWnd::*)(const Tree&, std::string, std::string, std::string);

Handler HandlerOf(int message_type) {
  switch (message_type) {
    case MessageType::kPicture: return &MainWnd::OnReceiveImage;
    case MessageType::kFile: return &MainWnd::OnReceiveFile;
    case MessageType::kVoice: return &MainWnd::OnReceiveVoice;
    case MessageType::kVideo: return &MainWnd::OnReceiveVideo;
    case MessageType::kWithdraw: return &MainWnd::OnReceiveWithdraw;
    case MessageType::kReadReceipt: return &MainWnd::OnReceiveReadReceipt;
    case MessageType::kText: return &MainWnd::OnReceiveText;
    case MessageType::kCustomerAssigned: return &MainWnd::OnReceiveHistory;
    case MessageType::kOrderCard: return &MainWnd::OnReceiveOrder;
    case MessageType::kServerAck: return &MainWnd::OnReceiveServerAck;
    default: return nullptr;
  }
}

// What the envelope of a handled kind says the service has of the agent's
// messages: the chat client's watch reads it the same way.
std::vector<std::string> Delivered(int message_type, const std::string& dest_id, const Tree& tree) {
  return DeliveredMessageIds(message_type, dest_id, ReadText(tree, "content"), nbase::UTF16ToUTF8(AgentUserId()));
}

// The file every view reads a contact's avatar from.
std::filesystem::path AvatarFileOf(const std::wstring& contact_id) {
  return GetUserDataPath() / "Head" / (Md5HexUpper(nbase::UTF16ToUTF8(contact_id)) + ".jpg");
}

}  // namespace

bool MainWnd::HandleReceivedText(const std::wstring& text) {
  IncomingEnvelope in = ReadIncomingEnvelope(text);
  Pipe().receive_in_flight = false;
  // An acknowledgement stores nothing of its own.
  if (in.verdict == IncomingVerdict::kDispatch && in.messageType != MessageType::kServerAck) OpenBurstBatch();
  if (in.verdict == IncomingVerdict::kDispatch) {
    if (Handler handler = HandlerOf(in.messageType)) (this->*handler)(in.tree, in.fromId, in.destId, in.msgId);
  }
  // A handler at work ends its text later and answers it itself: only it
  // knows whether what it fetched was kept.
  if (Pipe().receive_in_flight) return false;
  // A text that could not be read asks for no receipt.
  EndReceivedText(in.verdict == IncomingVerdict::kNotJson ? 0 : in.fromType, in.msgId);
  return true;
}

void MainWnd::EndReceivedText(int from_type, const std::string& msg_id) {
  if (from_type == 1 && !msg_id.empty()) SendMsgReceipt(msg_id);
  Pipeline& pipe = Pipe();
  if (pipe.receive_burst) {
    pipe.rows_refresh_owed = true;
    return;
  }
  // The text's receipts have been sent or dropped.
  pipe.not_kept.clear();
  RefreshSessionRows();
}

void MainWnd::RefreshSessionRows() {
  RefreshTouristListItem();
  RefreshUserListItem();
  SortSessions();
}

void MainWnd::FinishReceivedText() {
  Pipeline& pipe = Pipe();
  if (!pipe.receive_in_flight) return;
  pipe.receive_in_flight = false;
  // Its handler has sent its receipt.
  EndReceivedText(0, std::string());
  // Only now may the next text be taken.
  if (chat_client_) chat_client_->NotifyIfOwed();
}

void MainWnd::BeginReceiveBurst() {
  Pipeline& pipe = Pipe();
  pipe.receive_burst = true;
  pipe.burst_batch = false;
  pipe.burst_batch_tried = false;
}

void MainWnd::OpenBurstBatch() {
  Pipeline& pipe = Pipe();
  if (!pipe.receive_burst || pipe.burst_batch_tried) return;
  pipe.burst_batch_tried = true;
  UserDateDB* db = AppContext::Instance().userDateDB;
  pipe.burst_batch = db && db->BeginWriteBatch();
}

void MainWnd::EndReceiveBurst() {
  Pipeline& pipe = Pipe();
  if (!pipe.receive_burst) return;
  pipe.receive_burst = false;
  if (pipe.burst_batch) {
    pipe.burst_batch = false;
    // A handler may have signed out meanwhile: closing the store committed.
    // A batch that could not be committed was stored again record by
    // record; what still is not stored waits with its chat and gets no
    // receipt.
    std::vector<std::string> lost;
    bool committed = true;
    if (UserDateDB* db = AppContext::Instance().userDateDB) committed = db->EndWriteBatch(&lost);
    EndBurstRecords(lost, committed);
  }
  if (pipe.rows_refresh_owed) {
    pipe.rows_refresh_owed = false;
    RefreshSessionRows();
  }
  if (pipe.chat_scroll_owed) {
    pipe.chat_scroll_owed = false;
    ScrollChatToEnd();
  }
  if (pipe.chime_owed) {
    pipe.chime_owed = false;
    PlayNewMessageSound();
  }
  std::vector<Pipeline::HeldLine> lines = std::move(pipe.held_lines);
  pipe.held_lines.clear();
  for (Pipeline::HeldLine& held : lines) SendLine(std::move(held.line), held.vouches_for);
  pipe.not_kept.clear();
}

void MainWnd::ScrollChatToEnd() {
  Pipeline& pipe = Pipe();
  if (pipe.receive_burst) {
    pipe.chat_scroll_owed = true;
    return;
  }
  ConList* list = GetChatList();
  if (!list) return;
  list->ReApplyPos();
  list->EndDown();
}

void MainWnd::ChimeForNewMessage() {
  Pipeline& pipe = Pipe();
  // One chime for a burst: the device is busy with it for the rest anyway.
  if (pipe.receive_burst) {
    pipe.chime_owed = true;
    return;
  }
  PlayNewMessageSound();
}

void MainWnd::RefreshSenderAvatar(const std::wstring& sender_id, const std::string& avatar) {
  if (avatar.empty()) return;
  Pipeline& pipe = Pipe();
  // A slow media server costs one fetch per sender, not one per message,
  // and an address fetched for a sender already is not fetched again.
  auto fetched = pipe.avatar_addresses.find(sender_id);
  if (fetched != pipe.avatar_addresses.end() && fetched->second == avatar) return;
  if (!pipe.avatar_fetches.insert(sender_id).second) return;
  pipe.avatar_addresses[sender_id] = avatar;
  const std::filesystem::path file = AvatarFileOf(sender_id);
  nbase::Trace("ReceiveMsgInit avatar -> " + file.u8string());
  pipe.avatars.Fetch(FullMediaUrl(avatar), file, ToWeakCallback([this, sender_id](bool ok) {
                       Pipe().avatar_fetches.erase(sender_id);
                       if (!ok) return;
                       SessionInfo* session = FindSession(sender_id);
                       if (!session) return;
                       for (ListBox* list : {controls_.tourist_list_item, controls_.user_list_item}) {
                         ListContainerElement* row = SessionList::FindRow(list, sender_id);
                         if (Control* picture = row ? row->FindSubControl(kRowPicture) : nullptr) {
                           picture->SetBkImage(RowHeadImage(session->headPath));
                         }
                       }
                     }));
}

void MainWnd::SaveSenderContact(const std::wstring& sender_id, const std::string& content, SessionInfo& target) {
  Tree tree;
  if (!ParseReceivedJson(content, &tree)) return;
  const Json::Value* name = ReadLeaf(tree, "fromName");
  const Json::Value* icon = ReadLeaf(tree, "imageIconUrl");
  if (!name || !icon) return;
  std::string avatar = icon->isString() ? icon->asString() : std::string();
  std::wstring head_path;
  if (avatar.empty()) {
    avatar = (GetExeDir() / "resources" / "themes" / "default" / "SysFile" / "Image" / "default.jpg").u8string();
  } else {
    // The same file as every later message's avatar; the sign-in window's
    // picture is never touched.
    head_path = nbase::UTF8ToUTF16(AvatarFileOf(sender_id).u8string());
    RefreshSenderAvatar(sender_id, avatar);
  }
  const std::wstring nickname = nbase::UTF8ToUTF16(name->isString() ? name->asString() : std::string());
  if (nickname.empty()) return;
  target.Id = sender_id;
  target.nickname = nickname;
  target.remark = nickname;
  target.IsChat = true;
  target.IsAllChat = true;
  target.IsTop = false;
  target.IsReceive = false;
  target.avatarFile = nbase::UTF8ToUTF16(avatar);
  target.headPath = head_path;
  target.isTwoWay = 1;
  sessions_.push_back(target);
  KeepContact(target);
}

SessionInfo* MainWnd::ReceiveMsgInit(const std::wstring& from_id, const std::wstring& dest_id,
                                     const std::string& avatar) {
  const std::wstring agent = AgentUserId();
  const std::wstring session_id = from_id != agent && dest_id == agent ? from_id : dest_id;
  RefreshSenderAvatar(from_id, avatar);
  nbase::Trace(L"ReceiveMsgInit->" + session_id);
  return FindSession(session_id);
}

void MainWnd::ReceiveMsgShow(const std::wstring& session_id, const std::wstring& text, const std::wstring& sender,
                             const std::string& msg_id, int msg_type) {
  if (selected_row_ && selected_row_->GetName() == session_id) {
    const std::wstring id = nbase::UTF8ToUTF16(msg_id);
    ShowReceivedMessage(text, sender, session_id, msg_type, msg_id);
    if (msg_type == MsgType::kText) {
      // The message just shown is the newest one.
      MessageInfo* shown = !recent_messages_.empty() && recent_messages_.back().MsgId == id
                               ? &recent_messages_.back()
                               : FindRecentMessage(id);
      if (shown) RenderMessageText(*shown);
    }
    ShowNotKeptMark(msg_id);
    // Seen as it comes: stored read once the service has its receipt.
    if (sender == session_id) MarkChatRead(session_id, {msg_id});
    return;
  }
  UnreadList* unread = FindUnreadList(session_id);
  if (!unread) {
    unread_lists_.push_back(UnreadList{session_id, {}});
    unread = &unread_lists_.back();
  }
  unread->msgIds.push_back(msg_id);
  Sessions().ShowUnreadBadge(session_id, unread->msgIds.size());
}

void MainWnd::OnReceiveReadReceipt(const Tree& tree, std::string from_id, std::string dest_id, std::string msg_id) {
  ConList* list = GetChatList();
  UserDateDB* db = AppContext::Instance().userDateDB;
  for (const std::string& id : Delivered(MessageType::kReadReceipt, dest_id, tree)) {
    const std::wstring wide = nbase::UTF8ToUTF16(id);
    if (BubbleItem* bubble = list ? list->FindBubble(wide) : nullptr) {
      if (Label* label = bubble->status_reload()) label->SetText(kReadLabel);
    }
    if (db) db->UpdateIsRead(1, wide);
    // A message that waits for the store is written read.
    Pipe().unkept.SetRead(id);
    ClearResendMark(id);
  }
}

void MainWnd::OnReceiveServerAck(const Tree& tree, std::string from_id, std::string dest_id, std::string msg_id) {
  // The chat client has ended the message's watch already. Only a watch
  // that gave up before this came has left a mark, and it is wrong now;
  // the acknowledgements of the rest (each read receipt's among them) do
  // not touch the store.
  for (const std::string& id : Delivered(MessageType::kServerAck, dest_id, tree)) {
    if (chat_client_ && chat_client_->AckWatchGaveUp(id)) ClearResendMark(id);
  }
}

void MainWnd::OnReceiveWithdraw(const Tree& tree, std::string from_id, std::string dest_id, std::string msg_id) {
  const std::wstring agent = AgentUserId();
  const std::wstring from = nbase::UTF8ToUTF16(from_id);
  const std::wstring dest = nbase::UTF8ToUTF16(dest_id);
  const SessionInfo* session = FindSession(from != agent && dest == agent ? from : dest);
  if (!session || session->IsBlack) return;
  const std::string withdrawn = WithdrawnMessageId(ReadText(tree, "content"));
  // The notice names the message and changes nothing: records and bubbles
  // stay as they were.
  if (!withdrawn.empty()) QLOG_APP(kLogSource, L"withdraw notice for message {0}") << withdrawn.substr(0, 64);
}

}  // namespace ui
