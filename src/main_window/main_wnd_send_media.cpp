// Pictures, files, videos and order cards to the open chat. Uploads run on
// the send road; the envelope is filled and written when the address is
// back, so nothing sent meanwhile (a receipt, an automatic reply) can mix
// its fields into it.

#include <boost/property_tree/json_parser.hpp>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <system_error>

#include "chat_content/image_ole_object.h"
#include "chat_content/rich_edit_draft.h"
#include "connection/http_client.h"
#include "core/app_context.h"
#include "core/json_util.h"
#include "core/path_util.h"
#include "framework/base/logger.h"
#include "framework/base/string_util.h"
#include "framework/ui/window_host.h"
#include "messaging/message_texts.h"
#include "main_window/main_wnd_pipeline.h"
#include "messaging/message_id.h"
#include "messaging/message_type.h"
#include "platform/local_name.h"
#include "platform/video_probe.h"

namespace ui {

namespace {

constexpr const char* kLogSource = "main_wnd_send";
constexpr std::uintmax_t kSizeLimit = 52428800;  // 50 MiB; a file of exactly this size is sent
constexpr const wchar_t* kTooLargeText = L"文件过大!最大支持50MB文件传输!";
constexpr const wchar_t* kVideoUnreadableText = L"无法打开视频文件!";
constexpr const wchar_t* kThumbnailFailedText = L"视频缩略图生成失败，请确认视频格式支持";
constexpr const wchar_t* kTipCaption = L"提示";
constexpr const wchar_t* kErrorCaption = L"错误";

using Tree = boost::property_tree::ptree;

// The indented JSON the stored copy keeps (Boost's writer, line breaks
// included).
std::wstring IndentedJson(const Tree& tree) {
  std::ostringstream out;
  try {
    boost::property_tree::write_json(out, tree, true);
  } catch (const std::exception&) {
    return std::wstring();
  }
  return nbase::UTF8ToUTF16(out.str());
}

std::filesystem::path NativePath(const std::wstring& path) {
  return std::filesystem::u8path(nbase::UTF16ToUTF8(path));
}

// The size of a regular file; false for anything else or a file that
// cannot be read.
bool RegularFileSize(const std::filesystem::path& path, std::uintmax_t* size) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return false;
  *size = std::filesystem::file_size(path, error);
  return !error;
}

bool IsFailedUpload(const std::wstring& answer) { return answer.empty() || answer.rfind(L"ERROR:", 0) == 0; }

// What goes back into the chat's draft when the chat is gone before the
// object's turn.
DraftElement Part(int type, const std::wstring& text, const std::wstring& path = std::wstring()) {
  DraftElement part;
  part.type = type;
  part.text = text;
  part.path = path;
  return part;
}

}  // namespace

void MainWnd::SendImage(const std::wstring& path) {
  BoundChat chat;
  if (BindOpenChat(&chat)) QueueImage(chat, path, Draft{Part(kOleKindPicture, path, path)});
}

void MainWnd::QueueImage(const BoundChat& chat, const std::wstring& path, Draft parts) {
  QueueSendStep(chat, std::move(parts), [this, chat, path](SessionInfo&, std::function<void()> done) {
    const std::string msg_id = NewMessageId();
    Tree marker;
    marker.put("filePath", nbase::UTF16ToUTF8(path));
    std::wstring ext = NativePath(path).extension().wstring();
    for (wchar_t& c : ext) c = towlower(c);
    // The agent's own copy comes before the upload.
    ShowSentMessage(IndentedJson(marker), chat.id, msg_id, ext == L".gif" ? MsgType::kGif : MsgType::kPicture);
    UploadThenSend(path, chat, msg_id, MessageType::kPicture, L"picture",
                   [this](Tree& content, const std::string& url) {
                     content.put("imageIconUrl", AgentAvatar());
                     content.put("msgString", "[图片]");
                     content.put("fromName", AgentNickname());
                     content.put("storeId", AgentStoreId());
                     content.put("fileUrl", url);
                   },
                   done);
  });
}

void MainWnd::SendFile(const std::wstring& path) {
  BoundChat chat;
  if (BindOpenChat(&chat)) QueueFile(chat, path, Draft{Part(kOleKindFile, path)});
}

void MainWnd::QueueFile(const BoundChat& chat, const std::wstring& path, Draft parts) {
  QueueSendStep(chat, std::move(parts), [this, chat, path](SessionInfo&, std::function<void()> done) {
    const std::filesystem::path native = NativePath(path);
    const std::string file_name = native.filename().u8string();
    std::string size_text;
    std::uintmax_t size = 0;
    // A file that cannot be read goes without a size; its upload fails.
    if (RegularFileSize(native, &size)) {
      if (size > kSizeLimit) {
        MessageBoxW(nullptr, kTooLargeText, kTipCaption, MB_OK | MB_ICONSTOP);
        return done();
      }
      size_text = FileSizeText(size);
    }
    const std::string msg_id = NewMessageId();
    Tree marker;
    marker.put("fileName", file_name);
    marker.put("fileSize", size_text);
    marker.put("filePath", nbase::UTF16ToUTF8(path));
    ShowSentMessage(IndentedJson(marker), chat.id, msg_id, MsgType::kFile);
    UploadThenSend(path, chat, msg_id, MessageType::kFile, L"file",
                   [this, file_name, size_text](Tree& content, const std::string& url) {
                     content.put("imageIconUrl", AgentAvatar());
                     content.put("fromName", AgentNickname());
                     content.put("fileName", file_name);
                     content.put("fileSize", size_text);
                     content.put("storeId", AgentStoreId());
                     content.put("fileUrl", url);
                   },
                   done);
  });
}

void MainWnd::UploadThenSend(const std::wstring& path, const BoundChat& chat, const std::string& msg_id,
                             int message_type, const wchar_t* kind,
                             std::function<void(EnvelopeTree& content, const std::string& url)> fill,
                             std::function<void()> done) {
  auto client = ClientOnRoad(Pipe().send_road);
  const std::string file = nbase::UTF16ToUTF8(path);
  RunOnRoad<std::wstring>(
      Pipe().send_road, *this, &Pipe().pending, [client, file] { return client->POST_upLoad(file); },
      [this, chat, msg_id, message_type, kind, fill, done](std::wstring answer) {
        if (IsFailedUpload(answer)) {
          QLOG_ERR(kLogSource, L"{0} {1} not sent: the upload failed") << kind << nbase::UTF8ToUTF16(msg_id);
          MarkForResend(msg_id);
          return done();
        }
        // The chat may have gone while the file uploaded; the copy is in
        // that chat already, so the line goes there too.
        FillHeader(chat, message_type);
        Envelope().msgId = msg_id;
        fill(Envelope().content, nbase::UTF16ToUTF8(answer));
        SendMsg();
        done();
      });
}

namespace {

// What the send road learns of a video before its line is written.
struct VideoUpload {
  bool thumbnail_made = false;
  int length_ms = 0;
  std::wstring thumbnail_url;
  std::wstring video_url;
};

// The thumbnail among the agent's own media, not in the installation
// (read-only to some, and shared by every account): the video's name up to
// its last "." and ".jpg", cut to fit a file system; a later video of the
// same name replaces it once this one's upload is over, as the send road
// runs one video at a time.
std::filesystem::path ThumbnailPathOf(const std::filesystem::path& video) {
  std::string name = video.filename().u8string();
  const std::size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.resize(dot);
  return GetUserDataPath() / "Thumb" / std::filesystem::u8path(platform::FittedName(name, ".jpg"));
}

VideoUpload ProbeAndUpload(const std::filesystem::path& video, const std::filesystem::path& thumbnail,
                           HttpClient& client) {
  VideoUpload result;
  result.length_ms = platform::GetVideoDuration(video);
  std::error_code error;
  std::filesystem::create_directories(thumbnail.parent_path(), error);
  // At 0 s, then 1 s, and the pair once more.
  for (int attempt = 0; attempt < 4 && !result.thumbnail_made; ++attempt) {
    result.thumbnail_made = platform::MakeVideoThumbnail(video, thumbnail, attempt % 2);
  }
  if (!result.thumbnail_made) return result;
  result.thumbnail_url = client.POST_upLoad(thumbnail.u8string());
  result.video_url = client.POST_upLoad(video.u8string());
  return result;
}

}  // namespace

void MainWnd::SendVideo(const std::wstring& path) {
  BoundChat chat;
  if (BindOpenChat(&chat)) QueueVideo(chat, path, Draft{Part(kOleKindVideo, path, path)});
}

void MainWnd::QueueVideo(const BoundChat& chat, const std::wstring& path, Draft parts) {
  QueueSendStep(chat, std::move(parts), [this, chat, path](SessionInfo&, std::function<void()> done) {
    const std::filesystem::path video = NativePath(path);
    std::uintmax_t size = 0;
    if (!RegularFileSize(video, &size)) {
      MessageBoxW(nullptr, kVideoUnreadableText, kErrorCaption, MB_OK | MB_ICONSTOP);
      return done();
    }
    if (size > kSizeLimit) {
      MessageBoxW(nullptr, kTooLargeText, kTipCaption, MB_OK | MB_ICONSTOP);
      return done();
    }
    auto client = ClientOnRoad(Pipe().send_road);
    const std::filesystem::path thumbnail = ThumbnailPathOf(video);
    RunOnRoad<VideoUpload>(
        Pipe().send_road, *this, &Pipe().pending,
        [client, video, thumbnail] { return ProbeAndUpload(video, thumbnail, *client); },
        [this, chat, done](VideoUpload upload) {
          if (!upload.thumbnail_made) {
            MessageBoxW(nullptr, kThumbnailFailedText, kErrorCaption, MB_OK | MB_ICONSTOP);
            return done();
          }
          const bool uploaded = !IsFailedUpload(upload.thumbnail_url) && !IsFailedUpload(upload.video_url);
          const std::string thumbnail_url = uploaded ? nbase::UTF16ToUTF8(upload.thumbnail_url) : std::string();
          const std::string video_url = uploaded ? nbase::UTF16ToUTF8(upload.video_url) : std::string();
          const std::string length = std::to_string(upload.length_ms);
          FillHeader(chat, MessageType::kVideo);
          const std::string msg_id = Envelope().msgId;
          Tree marker;
          marker.put("getVedioBitmapUrl", thumbnail_url);
          marker.put("vedioSize", length);
          marker.put("vedioUrl", video_url);
          // The own copy needs both addresses, so it comes after the uploads.
          ShowSentMessage(IndentedJson(marker), chat.id, msg_id, MsgType::kVideo);
          if (!uploaded) {
            Envelope().content.clear();
            QLOG_ERR(kLogSource, L"video {0} not sent: an upload failed") << nbase::UTF8ToUTF16(msg_id);
            MarkForResend(msg_id);
            return done();
          }
          Tree& content = Envelope().content;
          content.put("imageIconUrl", AgentAvatar());
          content.put("msgString", "[视频]");
          content.put("fromName", AgentNickname());
          content.put("getVedioBitmapUrl", thumbnail_url);
          content.put("vedioSize", length);
          content.put("vedioUrl", video_url);
          content.put("storeId", AgentStoreId());
          content.put("fileUrl", video_url);
          SendMsg();
          done();
        });
  });
}

void MainWnd::SendOrder(const std::wstring& card_json) {
  BoundChat chat;
  if (BindOpenChat(&chat)) QueueOrder(chat, card_json);
}

void MainWnd::QueueOrder(const BoundChat& chat, const std::wstring& card_json) {
  // A card is no element of the input box: one whose chat is gone is not
  // sent, and the order panel still offers it.
  QueueSendStep(chat, Draft(), [this, chat, card_json](SessionInfo&, std::function<void()> done) {
    Tree card;
    if (!ParseJson(nbase::UTF16ToUTF8(card_json), &card) || card.empty()) {
      QLOG_ERR(kLogSource, L"an order card that is no JSON object was not sent");
      return done();
    }
    FillHeader(chat, MessageType::kOrderCard);
    Envelope().content = card;
    const std::string msg_id = Envelope().msgId;
    SendMsg();
    // Stored as a card, with its JSON, like the customer's own cards.
    ShowSentMessage(card_json, chat.id, msg_id, MsgType::kOrderCard);
    done();
  });
}

}  // namespace ui
