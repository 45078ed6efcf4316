// Received chat messages: texts, pictures, files, voice clips, videos and
// order cards. Each is stored before anything announces or shows it, and a
// message id stored already ends its handler before any download, flash or
// sound, unless its record is the copy an assignment's history stored
// before this live one came: that one is received as new, on the record it
// has, which takes the live copy's content when the history kept none (a
// file or a voice clip). A picture or file is stored, receipted and shown
// at once, its bubble loading while the file downloads on a road of its
// own: no later text waits for it. One whose download found no room on the
// disk is fetched again once the store writes again.

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "chat_content/bubble_file.h"
#include "chat_content/con_list.h"
#include "core/app_context.h"
#include "core/download_claim.h"
#include "core/path_util.h"
#include "core/url_download.h"
#include "core/user_date_db.h"
#include "framework/base/logger.h"
#include "framework/base/string_util.h"
#include "framework/ui/list_container_element.h"
#include "main_window/main_wnd_pipeline.h"
#include "main_window/session_list.h"
#include "main_window/session_row.h"
#include "main_window/tray_icon.h"
#include "messaging/incoming_envelope.h"
#include "messaging/message_type.h"
#include "messaging/received_content.h"
#include "messaging/received_json.h"

namespace ui {

namespace {

constexpr const char* kLogSource = "main_wnd_receive";
constexpr const wchar_t* kMentionMark = L"[有人@了你] ";

using Tree = Json::Value;

void LogReceivedAgain(const std::string& msg_id) {
  QLOG_APP(kLogSource, L"message {0} received again; dropped") << nbase::UTF8ToUTF16(msg_id.substr(0, 64));
}

}  // namespace

// What a chat handler learned before its kind's own work.
struct MainWnd::ReceivedChat {
  int message_type = 0;
  std::string from_id, dest_id, msg_id;
  std::wstring session_id;
  std::int64_t receive_time = 0;
  Tree content;
  std::string avatar;
  std::wstring from_name;
  // The sender's record when it was built for a new sender: the session
  // list keeps its own copy, this one goes with the handler.
  bool sender_built = false;
  SessionInfo built_sender;
  // Nothing of the kind's own work comes before its record: the insert's
  // own answer drops a copy stored already (no lookup of its own), and the
  // window flashes once the record is in. A kind that places a download
  // first looks the id up before that.
  bool stored_first = false;
  // The record is the copy an assignment's history stored before this live
  // one came: kept already, with what it shows (its file fetched, if any).
  bool history_copy = false;
  StoredContent kept;
  // The history stored it without its content, which this copy gave it:
  // what it names is fetched as a new message's is.
  bool filled = false;
};

bool MainWnd::BeginReceivedChat(const Tree& tree, int message_type, const std::string& from_id,
                                const std::string& dest_id, const std::string& msg_id, ReceivedChat* chat) {
  const std::string content_text = ReadText(tree, "content");
  if (content_text.empty()) return false;
  if (!ParseReceivedJson(content_text, &chat->content)) return false;
  chat->message_type = message_type;
  chat->from_id = from_id;
  chat->dest_id = dest_id;
  chat->msg_id = msg_id;
  chat->avatar = ReadText(chat->content, "imageIconUrl");
  chat->from_name = nbase::UTF8ToUTF16(ReadText(chat->content, "fromName"));
  chat->receive_time = ReadReceiveTime(tree, NowMilliseconds());
  const std::wstring from = nbase::UTF8ToUTF16(from_id);
  if (!FindSession(from)) {
    chat->sender_built = true;
    SaveSenderContact(from, content_text, chat->built_sender);
  }
  SessionInfo* session = ReceiveMsgInit(from, nbase::UTF8ToUTF16(dest_id), chat->avatar);
  if (!session || session->IsBlack) return false;
  chat->session_id = session->Id;
  return true;
}

bool MainWnd::TakeLiveCopy(ReceivedChat& chat, const StoredContent& live) {
  UserDateDB* db = AppContext::Instance().userDateDB;
  // A record the history stored without its content (a file, a voice
  // clip) takes the copy's, also one the agent has read, whose card can
  // then fetch its file. Filled before it counts unread: a record the
  // store cannot fill stays as it was, and the copy gets no receipt, so the
  // service keeps it and sends it again.
  bool filled = false;
  if (db && !db->FillContentlessRecord(chat.msg_id, live.text, live.msgType, &filled)) {
    QLOG_ERR(kLogSource, L"record {0} of chat {1} not given its live copy's content; the service keeps it")
        << nbase::UTF8ToUTF16(chat.msg_id.substr(0, 64)) << chat.session_id;
    RecordNotKept(chat.msg_id);
    return false;
  }
  // Only the store tells: a record stored live, or one the agent has read,
  // is never unread again.
  if (!db || !db->MarkAwaitingUnread(chat.msg_id)) {
    LogReceivedAgain(chat.msg_id);
    return false;
  }
  chat.history_copy = true;
  chat.filled = filled;
  // The store writes again: what waits for it goes in. Not inside a
  // burst's open batch, whose writes are not kept until it commits.
  if (filled && !Pipe().burst_batch) StoreWrote();
  RecordRow row;
  if (db->SelectRecordByMsgId(nbase::UTF8ToUTF16(chat.msg_id), row)) chat.kept = {row.content, row.msgType};
  return true;
}

bool MainWnd::StoreAndShowReceived(ReceivedChat& chat, const StoredContent& stored, const std::wstring& preview) {
  const std::wstring from = nbase::UTF8ToUTF16(chat.from_id);
  SessionInfo* sender = chat.sender_built ? &chat.built_sender : FindSession(from);
  ReceivedRecordFields fields;
  fields.fromId = chat.from_id;
  fields.destId = chat.dest_id;
  fields.msgId = chat.msg_id;
  if (sender) {
    fields.fromName = nbase::UTF16ToUTF8(sender->nickname.empty() ? sender->remark : sender->nickname);
    fields.remark = nbase::UTF16ToUTF8(sender->remark);
  }
  fields.agentId = nbase::UTF16ToUTF8(AgentUserId());
  fields.content = stored;
  fields.receiveTime = chat.receive_time;
  // A record the store refuses waits with its chat, which shows it all the
  // same; without a receipt the service sends it again.
  if (!chat.history_copy && KeepRecord(chat.session_id, ReceivedRecordRow(fields)) == RecordInsert::kDuplicate &&
      !TakeLiveCopy(chat, stored)) {
    return false;
  }
  // The open chat shows what the store keeps, as it does when opened again.
  const StoredContent& shown = chat.history_copy ? chat.kept : stored;
  if (chat.stored_first) FlashWindow(true);
  ChimeForNewMessage();

  SessionInfo* session = FindSession(chat.session_id);
  if (!session) return true;
  session->IsAllChat = true;
  UpdateSessionItems(session, chat.receive_time);
  ListContainerElement* row = SessionList::FindRow(controls_.tourist_list_item, chat.session_id);
  const bool is_text = stored.msgType == MsgType::kText;
  if (is_text && (!row || row != selected_row_)) TrayIcon::GetInstance()->StartFlash();
  if ((sender = chat.sender_built ? &chat.built_sender : FindSession(from))) {
    UpdateSessionProfile(chat.from_name, chat.avatar, sender);
  }
  if ((session = FindSession(chat.session_id))) {
    session->preview = preview;
    if (is_text) {
      UpdateSessionPreview(*session);
    } else {
      Control* label = row ? row->FindSubControl(kRowPreview) : nullptr;
      // A session without a chat row (the agent's own) keeps the message
      // stored only.
      if (!label) return true;
      label->SetText(preview);
    }
  }
  ReceiveMsgShow(chat.session_id, nbase::UTF8ToUTF16(shown.text), from, chat.msg_id, shown.msgType);
  return true;
}

void MainWnd::OnReceiveText(const Tree& tree, std::string from_id, std::string dest_id, std::string msg_id) {
  ReceivedChat chat;
  chat.stored_first = true;
  if (!BeginReceivedChat(tree, MessageType::kText, from_id, dest_id, msg_id, &chat)) return;
  const StoredContent stored = ReceivedStoredContent(MessageType::kText, chat.content);
  const std::wstring mark = MentionsAgent(chat.content, nbase::UTF16ToUTF8(AgentUserId())) ? kMentionMark : L"";
  if (!StoreAndShowReceived(chat, stored, mark + nbase::UTF8ToUTF16(stored.text))) return;
  // Only a customer's message to this agent is answered: a message between
  // others, or the agent's own from another device, is not.
  const std::wstring agent = AgentUserId();
  if (nbase::UTF8ToUTF16(from_id) == agent || nbase::UTF8ToUTF16(dest_id) != agent) return;
  const std::wstring reply = GetAutoReplyStore().Match(nbase::UTF8ToUTF16(stored.text));
  if (!reply.empty()) SendAutoReply(nbase::UTF16ToUTF8(reply), nbase::UTF8ToUTF16(from_id));
}

void MainWnd::ReceiveStoredKind(const Tree& tree, int message_type, const std::string& from_id,
                                const std::string& dest_id, const std::string& msg_id) {
  ReceivedChat chat;
  chat.stored_first = true;
  if (!BeginReceivedChat(tree, message_type, from_id, dest_id, msg_id, &chat)) return;
  StoreAndShowReceived(chat, ReceivedStoredContent(message_type, chat.content), ReceivedPreviewLabel(message_type));
}

void MainWnd::ReceiveDownloadedKind(const Tree& tree, int message_type, const std::string& from_id,
                                    const std::string& dest_id, const std::string& msg_id) {
  ReceivedChat chat;
  if (!BeginReceivedChat(tree, message_type, from_id, dest_id, msg_id, &chat)) return;
  const bool picture = message_type == MessageType::kPicture;
  const ReceivedPlace place =
      picture ? PlaceReceivedPicture(GetUserDataPath(), ReadText(tree, "sendTime"), ReadText(chat.content, "fileUrl"))
              : PlaceReceivedFile(GetUserDataPath(), ReadText(chat.content, "fileName"),
                                  ReadText(chat.content, "fileUrl"), msg_id);
  const StoredContent stored = ReceivedStoredContent(message_type, chat.content, place);
  // A message stored already ends here, before it is fetched, announced
  // or shown a second time; the history's copy that awaited it goes on.
  UserDateDB* db = AppContext::Instance().userDateDB;
  if (db && db->HasRecord(msg_id) && !TakeLiveCopy(chat, stored)) return;
  if (!picture) FlashWindow(true);
  if (chat.history_copy && !chat.filled) {
    // Its record is the history's, which fetched what it names.
    StoreAndShowReceived(chat, stored, ReceivedPreviewLabel(message_type));
    return;
  }
  // Claimed before the bubble shows, so that the bubble waits for this
  // download rather than fetching the file again. None when the file is
  // there already or on its way for another message of the same address.
  std::error_code error;
  std::shared_ptr<DownloadClaim> claim =
      std::filesystem::is_regular_file(place.path, error) ? nullptr : DownloadClaim::Take(place.path);
  // Kept, receipted and shown now: the download goes on on a road, and the
  // next text does not wait for it.
  if (!StoreAndShowReceived(chat, stored, ReceivedPreviewLabel(message_type))) return;
  if (!claim) return;
  Pipeline& pipe = Pipe();
  const DownloadUse use = picture ? DownloadUse::kPicture : DownloadUse::kFile;
  RunOnRoad<bool>(
      picture ? pipe.receive_road : pipe.file_road, *this, &pipe.pending,
      [claim, url = place.url, use, cancel = (picture ? pipe.receive_road : pipe.file_road).CancelFlag()] {
        return claim->Fetch(url, use, cancel);
      },
      [msg_id](bool fetched) {
        if (!fetched) {
          QLOG_WAR(kLogSource, L"received message {0}: its file was not downloaded")
              << nbase::UTF8ToUTF16(msg_id.substr(0, 64));
        }
      });
}

void MainWnd::FetchFilesShortOfSpace() {
  std::vector<ShortOfSpaceDownload> downloads = DownloadsShortOfSpace();
  if (downloads.empty()) return;
  // A card shows its own download's progress.
  if (ConList* list = GetChatList()) {
    for (Control* item : list->GetItems()) {
      auto* file = dynamic_cast<BubbleFile*>(item);
      if (!file) continue;
      const std::filesystem::path place = std::filesystem::u8path(file->GetFilePath());
      auto shown = std::find_if(downloads.begin(), downloads.end(),
                                [&place](const ShortOfSpaceDownload& download) { return download.target == place; });
      if (shown == downloads.end()) continue;
      file->FetchAgain();
      downloads.erase(shown);
    }
  }
  Pipeline& pipe = Pipe();
  for (const ShortOfSpaceDownload& download : downloads) {
    // None when it is on its way already.
    std::shared_ptr<DownloadClaim> claim = DownloadClaim::Take(download.target);
    if (!claim) continue;
    RunOnRoad<bool>(
        pipe.file_road, *this, &pipe.pending,
        [claim, download, cancel = pipe.file_road.CancelFlag()] {
          return claim->Fetch(download.url, download.use, cancel);
        },
        [](bool) {});
  }
}

void MainWnd::OnReceiveImage(const Tree& tree, std::string from_id, std::string dest_id, std::string msg_id) {
  ReceiveDownloadedKind(tree, MessageType::kPicture, from_id, dest_id, msg_id);
}

void MainWnd::OnReceiveFile(const Tree& tree, std::string from_id, std::string dest_id, std::string msg_id) {
  ReceiveDownloadedKind(tree, MessageType::kFile, from_id, dest_id, msg_id);
}

void MainWnd::OnReceiveVoice(const Tree& tree, std::string from_id, std::string dest_id, std::string msg_id) {
  ReceiveStoredKind(tree, MessageType::kVoice, from_id, dest_id, msg_id);
}

void MainWnd::OnReceiveVideo(const Tree& tree, std::string from_id, std::string dest_id, std::string msg_id) {
  ReceiveStoredKind(tree, MessageType::kVideo, from_id, dest_id, msg_id);
}

void MainWnd::OnReceiveOrder(const Tree& tree, std::string from_id, std::string dest_id, std::string msg_id) {
  ReceiveStoredKind(tree, MessageType::kOrderCard, from_id, dest_id, msg_id);
}

}  // namespace ui
