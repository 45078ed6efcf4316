#include "messaging/received_content.h"

#include <boost/property_tree/json_parser.hpp>
#include <sstream>
#include <system_error>

#include "core/time_util.h"
#include "core/url_download.h"
#include "framework/base/logger.h"
#include "messaging/incoming_envelope.h"
#include "messaging/message_id.h"
#include "messaging/message_type.h"
#include "messaging/received_json.h"
#include "platform/local_name.h"

namespace fs = std::filesystem;
namespace pt = boost::property_tree;

namespace {

constexpr char kLogSource[] = "received_content";
constexpr char kPictureFolder[] = "Image";
constexpr char kFileFolder[] = "File";

// The folder is made here because a free name can only be told in a folder
// that exists.
fs::path ReceiveFolder(const fs::path& user_data, const char* name) {
  fs::path folder = user_data / name;
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) QLOG_ERR(kLogSource, L"cannot make {0}: {1}") << folder.u8string() << error.message();
  return folder;
}

std::string LastSegment(const std::string& address) {
  std::string path = address.substr(0, address.find_first_of("?#"));
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool AllDigits(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

std::string PrettyJson(const pt::ptree& tree) {
  std::ostringstream out;
  pt::write_json(out, tree, true);
  return out.str();
}

void Put(pt::ptree& tree, const char* key, const std::string& value) {
  tree.push_back(pt::ptree::value_type(key, pt::ptree(value)));
}

// Copies members of the same name, each as text ("" when missing).
pt::ptree Copied(const Json::Value& content, std::initializer_list<const char*> keys) {
  pt::ptree tree;
  for (const char* key : keys) Put(tree, key, ReadText(content, key));
  return tree;
}

}  // namespace

ReceivedPlace PlaceReceivedPicture(const fs::path& user_data, const std::string& send_time,
                                   const std::string& file_url) {
  ReceivedPlace place;
  place.url = FullMediaUrl(file_url);
  // sendTime comes from the other side: digits alone go into the name. The
  // address's digest keeps the name to this picture whether or not its
  // download succeeds; an address without a short extension (a
  // content-addressed server's) gives a name without one.
  const std::string readable = AllDigits(send_time) ? send_time : std::string();
  place.path = ReceiveFolder(user_data, kPictureFolder) /
               fs::u8path(platform::KeyedLocalName(readable, place.url,
                                                   platform::SafeExtensionOf(LastSegment(file_url))));
  return place;
}

ReceivedPlace PlaceReceivedFile(const fs::path& user_data, const std::string& file_name,
                                const std::string& file_url, const std::string& msg_id) {
  ReceivedPlace place;
  place.url = FullMediaUrl(file_url);
  // One file per message: the agent may change a received file, and a later
  // message must not replace it, even from the same address.
  const std::string extension = platform::SafeExtensionOf(file_name);
  const std::string stem = extension.empty() ? file_name : file_name.substr(0, file_name.size() - extension.size() - 1);
  place.path = ReceiveFolder(user_data, kFileFolder) /
               fs::u8path(platform::KeyedLocalName(stem, msg_id + "\n" + place.url, extension));
  return place;
}

ReceivedPlace PlaceHistoryPicture(const fs::path& user_data, const std::string& file_url) {
  ReceivedPlace place;
  place.url = FullMediaUrl(file_url);
  // Named by the address alone, not by what is on disk: a history's
  // pictures are all placed before the first is fetched.
  place.path = ReceiveFolder(user_data, kPictureFolder) / fs::u8path(platform::LocalNameFromAddress(place.url));
  return place;
}

StoredContent ReceivedStoredContent(int message_type, const Json::Value& content, const ReceivedPlace& place) {
  StoredContent stored;
  pt::ptree tree;
  const std::string file_path = place.path.u8string();
  switch (message_type) {
    case MessageType::kText:
      stored.text = ReceivedText(content);
      stored.msgType = MsgType::kText;
      return stored;
    case MessageType::kPicture: {
      Put(tree, "filePath", file_path);
      Put(tree, "fileUrl", place.url);
      // Only a lower-case ".gif" ending plays as an animation.
      const bool gif = file_path.size() >= 4 && file_path.compare(file_path.size() - 4, 4, ".gif") == 0;
      stored.msgType = gif ? MsgType::kGif : MsgType::kPicture;
      break;
    }
    case MessageType::kFile:
      Put(tree, "fileName", ReadText(content, "fileName"));
      Put(tree, "fileSize", ReadText(content, "fileSize"));
      Put(tree, "filePath", file_path);
      Put(tree, "fileUrl", place.url);
      stored.msgType = MsgType::kFile;
      break;
    case MessageType::kVoice:
      Put(tree, "url", ReadText(content, "url"));
      Put(tree, "time", ReadText(content, "userVoiceTime"));
      stored.msgType = MsgType::kVoice;
      break;
    case MessageType::kVideo:
      tree = Copied(content, {"vedioUrl", "vedioSize", "getVedioBitmapUrl"});
      stored.msgType = MsgType::kVideo;
      break;
    case MessageType::kOrderCard:
      tree = Copied(content, {"goodTitle", "orderNo", "goodImg", "orderStatus", "orderAmount"});
      stored.msgType = MsgType::kOrderCard;
      break;
    default:
      return stored;
  }
  stored.text = PrettyJson(tree);
  return stored;
}

std::wstring ReceivedPreviewLabel(int message_type) {
  switch (message_type) {
    case MessageType::kPicture:
      return L"[图片]";
    case MessageType::kFile:
      return L"[文件]";
    case MessageType::kVoice:
      return L"[语音]";
    case MessageType::kVideo:
      return L"[视频]";
    case MessageType::kOrderCard:
      return L"[订单]";
    default:
      return std::wstring();
  }
}

std::int64_t ReadReceiveTime(const Json::Value& envelope, std::int64_t now_ms) {
  return ReadWholeNumber(envelope, "receiveTime", now_ms);
}

bool MentionsAgent(const Json::Value& content, const std::string& agent_id) {
  if (!content.isObject()) return false;
  const Json::Value* mentions = content.find("aiteId", "aiteId" + 6);
  // Arrays and texts name nobody; a member without a name never matches.
  if (!mentions || !mentions->isObject() || agent_id.empty()) return false;
  return mentions->find(agent_id.data(), agent_id.data() + agent_id.size()) != nullptr;
}

std::string ReceivedText(const Json::Value& content) {
  std::string text = ReadText(content, "msgString");
  for (char& c : text) {
    if (c == '\r') c = '\n';
  }
  return text;
}

ui::RecordRow ReceivedRecordRow(const ReceivedRecordFields& f) {
  ui::RecordRow row;
  row.fromId = f.fromId;
  row.fromName = f.fromName.empty() ? f.remark : f.fromName;
  row.remake = f.remark;
  row.destId = f.destId;
  row.msgType = f.content.msgType;
  row.MsgId = f.msgId;
  row.content = f.content.text;
  FormatDateTime(f.receiveTime, row.Date, row.Time);
  row.isRead = false;
  row.isSend = f.fromId == f.agentId;
  row.isResend = false;
  row.timeStamp = f.receiveTime;
  return row;
}
