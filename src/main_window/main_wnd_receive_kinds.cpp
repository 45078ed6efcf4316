// Received chat messages: texts, pictures, files, voice clips, videos and
// order cards. Each is stored before anything announces or shows it, and a
// message id stored already ends its handler before any download, flash or
// sound. Pictures and files are fetched on the receive road; the rest of
// their handling comes back to the UI thread, and the next received text
// waits for it.

#include <boost/property_tree/json_parser.hpp>
#include <chrono>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/app_context.h"
#include "core/json_util.h"
#include "core/path_util.h"
#include "core/time_util.h"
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
#include "platform/app_folders.h"
#include "platform/local_name.h"

namespace ui {

namespace {

constexpr const char* kLogSource = "main_wnd_receive";
constexpr const wchar_t* kMentionMark = L"[有人@了你] ";

using Tree = boost::property_tree::ptree;

std::int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::string PrettyJson(const Tree& tree) {
  std::ostringstream out;
  try {
    boost::property_tree::write_json(out, tree, true);
  } catch (const std::exception&) {
    return std::string();
  }
  return out.str();
}

bool AllDigits(const std::string& text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// Where a received picture or file goes: a safe name, numbered when the
// name is taken, inside the folder; empty when there is nowhere to put it.
std::filesystem::path ReceivedFilePath(const char* folder, const std::string& name) {
  const std::filesystem::path dir = GetUserDataPath() / folder;
  if (!platform::CreateFolderPrivate(dir)) return std::filesystem::path();
  return platform::UniqueLocalPath(dir, name);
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
};

bool MainWnd::BeginReceivedChat(const Tree& tree, int message_type, const std::string& from_id,
                                const std::string& dest_id, const std::string& msg_id, ReceivedChat* chat) {
  const std::string content_text = ReadText(tree, "content");
  if (content_text.empty()) return false;
  if (!ParseJson(content_text, &chat->content)) return false;
  chat->message_type = message_type;
  chat->from_id = from_id;
  chat->dest_id = dest_id;
  chat->msg_id = msg_id;
  chat->avatar = ReadText(chat->content, "imageIconUrl");
  chat->from_name = nbase::UTF8ToUTF16(ReadText(chat->content, "fromName"));
  chat->receive_time = ReadWholeNumber(tree, "receiveTime", NowMs());
  const std::wstring from = nbase::UTF8ToUTF16(from_id);
  if (!FindSession(from)) {
    chat->sender_built = true;
    SaveSenderContact(from, content_text, chat->built_sender);
  }
  SessionInfo* session = ReceiveMsgInit(from, nbase::UTF8ToUTF16(dest_id), chat->avatar);
  if (!session || session->IsBlack) return false;
  chat->session_id = session->Id;
  // A message stored already ends here, before it is fetched, announced
  // or shown a second time.
  UserDateDB* db = AppContext::Instance().userDateDB;
  if (db && db->HasRecord(msg_id)) {
    QLOG_APP(kLogSource, L"message {0} received again; dropped") << nbase::UTF8ToUTF16(msg_id.substr(0, 64));
    return false;
  }
  return true;
}

void MainWnd::StoreAndShowReceived(ReceivedChat& chat, const std::string& stored, int msg_type,
                                   const std::wstring& shown, const std::wstring& preview) {
  const std::wstring from = nbase::UTF8ToUTF16(chat.from_id);
  SessionInfo* sender = chat.sender_built ? &chat.built_sender : FindSession(from);
  RecordRow row;
  row.fromId = chat.from_id;
  if (sender) {
    row.fromName = nbase::UTF16ToUTF8(sender->nickname.empty() ? sender->remark : sender->nickname);
    row.remake = nbase::UTF16ToUTF8(sender->remark);
  }
  row.destId = chat.dest_id;
  row.msgType = msg_type;
  row.MsgId = chat.msg_id;
  row.content = stored;
  FormatDateTime(chat.receive_time, row.Date, row.Time);
  row.isRead = false;
  row.isSend = from == AgentUserId();
  row.isResend = false;
  row.timeStamp = chat.receive_time;
  UserDateDB* db = AppContext::Instance().userDateDB;
  const RecordInsert stored_as = db ? db->TryInsertRecord(row) : RecordInsert::kFailed;
  if (stored_as == RecordInsert::kDuplicate) return;
  if (stored_as == RecordInsert::kFailed) {
    // The service was told it arrived: the agent still sees it.
    QLOG_ERR(kLogSource, L"received message {0} could not be stored; shown all the same")
        << nbase::UTF8ToUTF16(chat.msg_id.substr(0, 64));
  }
  PlayNewMessageSound();

  SessionInfo* session = FindSession(chat.session_id);
  if (!session) return;
  session->IsAllChat = true;
  UpdateSessionItems(session);
  ListContainerElement* row_control = SessionList::FindRow(controls_.tourist_list_item, chat.session_id);
  const bool is_text = msg_type == MsgType::kText;
  if (is_text && (!row_control || row_control != selected_row_)) TrayIcon::GetInstance()->StartFlash();
  if ((sender = chat.sender_built ? &chat.built_sender : FindSession(from))) {
    UpdateSessionProfile(chat.from_name, chat.avatar, sender);
  }
  if ((session = FindSession(chat.session_id))) {
    session->preview = preview;
    if (is_text) {
      UpdateSessionPreview(*session);
    } else {
      Control* label = row_control ? row_control->FindSubControl(kRowPreview) : nullptr;
      // A session without a chat row (the agent's own) keeps the message
      // stored only.
      if (!label) return;
      label->SetText(preview);
    }
  }
  ReceiveMsgShow(chat.session_id, shown, from, chat.msg_id, msg_type);
}

void MainWnd::OnReceiveText(const Tree& tree, std::string from_id, std::string dest_id, std::string msg_id) {
  ReceivedChat chat;
  if (!BeginReceivedChat(tree, MessageType::kText, from_id, dest_id, msg_id, &chat)) return;
  FlashWindow(true);
  std::wstring text = nbase::UTF8ToUTF16(ReadText(chat.content, "msgString"));
  for (wchar_t& c : text) {
    if (c == L'\r') c = L'\n';
  }
  // The mark goes by member names only; their values are never read.
  std::wstring mark;
  const std::wstring agent = AgentUserId();
  auto mentioned = chat.content.find("aiteId");
  if (mentioned != chat.content.not_found()) {
    for (const auto& member : mentioned->second) {
      if (!member.first.empty() && nbase::UTF8ToUTF16(member.first) == agent) {
        mark = kMentionMark;
        break;
      }
    }
  }
  StoreAndShowReceived(chat, nbase::UTF16ToUTF8(text), MsgType::kText, text, mark + text);
  // FIXME: the automatic reply (AutoReplyStore::Match, then SendAutoReply)
  // comes with the automatic-reply rules; it answers only messages from a
  // customer to this agent.
}

void MainWnd::ReceiveStoredKind(const Tree& tree, int message_type, const std::string& from_id,
                                const std::string& dest_id, const std::string& msg_id) {
  struct Kind {
    int message_type;
    int msg_type;
    const wchar_t* preview;
    // Stored member and the content member it is copied from.
    std::vector<std::pair<const char*, const char*>> members;
  };
  static const Kind kKinds[] = {
      {MessageType::kVoice, MsgType::kVoice, L"[语音]", {{"url", "url"}, {"time", "userVoiceTime"}}},
      {MessageType::kVideo, MsgType::kVideo, L"[视频]",
       {{"vedioUrl", "vedioUrl"}, {"vedioSize", "vedioSize"}, {"getVedioBitmapUrl", "getVedioBitmapUrl"}}},
      {MessageType::kOrderCard, MsgType::kOrderCard, L"[订单]",
       {{"goodTitle", "goodTitle"}, {"orderNo", "orderNo"}, {"goodImg", "goodImg"}, {"orderStatus", "orderStatus"},
        {"orderAmount", "orderAmount"}}},
  };
  const Kind* kind = nullptr;
  for (const Kind& k : kKinds) {
    if (k.message_type == message_type) kind = &k;
  }
  ReceivedChat chat;
  if (!kind || !BeginReceivedChat(tree, message_type, from_id, dest_id, msg_id, &chat)) return;
  FlashWindow(true);
  Tree stored;
  for (const auto& member : kind->members) stored.push_back({member.first, Tree(ReadText(chat.content, member.second))});
  const std::string text = PrettyJson(stored);
  StoreAndShowReceived(chat, text, kind->msg_type, nbase::UTF8ToUTF16(text), kind->preview);
}

void MainWnd::ReceiveDownloadedKind(const Tree& tree, int message_type, const std::string& from_id,
                                    const std::string& dest_id, const std::string& msg_id) {
  ReceivedChat chat;
  if (!BeginReceivedChat(tree, message_type, from_id, dest_id, msg_id, &chat)) return;
  const bool picture = message_type == MessageType::kPicture;
  const std::string file_url = ReadText(chat.content, "fileUrl");
  std::filesystem::path path;
  int msg_type = MsgType::kFile;
  if (picture) {
    // An address without an extension names no picture.
    if (file_url.find('.') == std::string::npos) return;
    const std::string send_time = ReadText(tree, "sendTime");
    const std::string ext = platform::SafeExtensionOf(platform::LocalNameFromAddress(file_url));
    const std::string stem = AllDigits(send_time) ? send_time : platform::SafeLocalName(msg_id, msg_id);
    path = ReceivedFilePath("Image", ext.empty() ? stem : stem + "." + ext);
    msg_type = ext == "gif" ? MsgType::kGif : MsgType::kPicture;
  } else {
    FlashWindow(true);
    path = ReceivedFilePath("File", platform::SafeLocalName(ReadText(chat.content, "fileName"), msg_id));
  }
  const std::string address = FullMediaUrl(file_url);
  Pipeline& pipe = Pipe();
  pipe.receive_in_flight = true;
  const DownloadUse use = picture ? DownloadUse::kPicture : DownloadUse::kFile;
  RunOnRoad<bool>(
      pipe.receive_road, *this, &pipe.pending,
      [address, path, use] { return !path.empty() && URLDownload(address, nbase::UTF8ToUTF16(path.u8string()), use); },
      [this, chat, path, address, msg_type, picture](bool fetched) mutable {
        if (!fetched) QLOG_WAR(kLogSource, L"received {0} not downloaded") << (picture ? L"picture" : L"file");
        Tree stored;
        if (!picture) {
          stored.push_back({"fileName", Tree(ReadText(chat.content, "fileName"))});
          stored.push_back({"fileSize", Tree(ReadText(chat.content, "fileSize"))});
        }
        stored.push_back({"filePath", Tree(path.u8string())});
        stored.push_back({"fileUrl", Tree(address)});
        const std::string text = PrettyJson(stored);
        StoreAndShowReceived(chat, text, msg_type, nbase::UTF8ToUTF16(text), picture ? L"[图片]" : L"[文件]");
        FinishReceivedText();
      });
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
