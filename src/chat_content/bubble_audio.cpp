#include "chat_content/bubble_audio.h"

#include <boost/property_tree/ptree.hpp>

#include "chat_content/bubble_media_files.h"
#include "chat_content/bubble_media_road.h"
#include "chat_content/path_text.h"
#include "core/path_util.h"
#include "core/url_download.h"
#include "framework/base/logger.h"
#include "framework/base/string_util.h"
#include "platform/app_folders.h"
#include "platform/media_command_sender.h"

namespace ui {

namespace fs = std::filesystem;

namespace {

constexpr const char* kLogSource = "bubble_audio";

}  // namespace

std::wstring VoiceLengthText(const std::string& time) { return std::to_wstring(LeadingNumber(time)) + L"\""; }

int PlayVoiceClip(const fs::path& clip, const fs::path& mp3) {
  if (!IsRegularFile(clip)) return -1;
  if (!ConvertMediaOnce(clip.u8string(), mp3.u8string())) {
    QLOG_WAR(kLogSource, L"voice clip not converted: {0}") << clip.u8string();
    return -1;
  }
  platform::MediaCommandSender& sender = platform::MediaCommandSender::Instance();
  // One "voice" at a time: a clip still playing gives way to the new one.
  if (sender.IsOpen("voice")) sender.Send("close voice");
  const int opened = sender.Send("open \"" + mp3.u8string() + "\" alias voice");
  if (opened != platform::kMediaOk) {
    QLOG_WAR(kLogSource, L"voice clip not opened: {0}") << opened;
    return opened;
  }
  // Nobody is told of the end, so the device closes itself then and the
  // next clip can open.
  return sender.SendClosingAtEnd("play voice notify");
}

void BubbleAudio::BuildControls(bool right) {
  BubbleItem::BuildControls(right);
  if (auto* content = AddContentBox<ButtonBox>(right ? L"audio_right.xml" : L"audio_left.xml")) voice_.Bind(content);
}

void BubbleAudio::FillFromMessage(MessageInfo& message) {
  voice_.Fill(ReadBubbleContent(message.content));
  BubbleItem::FillFromMessage(message);
}

void VoiceContent::Bind(ButtonBox* content) {
  content_ = content;
  audio_icon_ = content_->FindSubControl(L"audio_icon");
  play_icon_ = content_->FindSubControl(L"play_icon");
  tip_time_ = dynamic_cast<Label*>(content_->FindSubControl(L"tip_time"));
  content_->AttachClick(ToWeakCallback([this](EventArgs* args) { return OnPlayClick(args); }));
  // No menu on voice clips: the right click ends here.
  content_->AttachMenu([](EventArgs*) { return false; });
}

void VoiceContent::Fill(const boost::property_tree::ptree& content) {
  const std::string url = ContentText(content, "url");
  const std::string time = ContentText(content, "time");
  const fs::path folder = GetUserDataPath() / "Audio";
  clip_ = url.empty() ? fs::path() : MediaLocalPath(folder, url);
  if (!clip_.empty() && !IsRegularFile(clip_)) {
    PostToBubbleRoad(BubbleRoad::kFetch, [address = FullMediaUrl(url), folder, clip = clip_] {
      // Another bubble of the same clip may have fetched it meanwhile.
      if (IsRegularFile(clip)) return;
      platform::CreateFolderPrivate(folder);
      URLDownload(address, TextFromPath(clip), DownloadUse::kFile);
    });
  }
  if (tip_time_) tip_time_->SetText(VoiceLengthText(time));
  if (content_) content_->SetDataID(TextFromPath(clip_) + L"&" + nbase::UTF8ToUTF16(time));
}

bool VoiceContent::OnPlayClick(EventArgs* args) {
  if (!args || !args->pSender) return true;
  // The clip is what comes before the length; the length never holds "&".
  const std::wstring& data = args->pSender->GetDataID();
  const std::size_t amp = data.rfind(L'&');
  const fs::path clip = PathFromText(amp == std::wstring::npos ? data : data.substr(0, amp));
  if (clip.empty()) return true;
  PostToBubbleRoad(BubbleRoad::kVoice, [clip] { PlayVoiceClip(clip, Mp3PathFor(clip)); });
  return true;
}

}  // namespace ui
