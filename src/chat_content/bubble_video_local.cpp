/*
 * Turns a video message into a cover bubble and opens a player window on click. FillFromMessage
 * reads the content into VideoCoverContent, which names local files for the video and cover under
 * the user's "Vedio" folder, then shows the play mark at once when a converted copy exists, or the
 * loading mark and a timer otherwise. Fetch downloads whatever is missing on the fetch road,
 * converts the video, and posts the cover back to the UI thread. The play mark's data id carries
 * "video&cover&size", which OpenVideoPlayer splits to size and open a CVideoPlayWndUI through
 * VideoPlayerRect.
 */
#include "chat_content/bubble_video_local.h"

#include <algorithm>
#include <boost/property_tree/ptree.hpp>

#include "chat_content/bubble_media_files.h"
#include "chat_content/bubble_media_road.h"
#include "chat_content/path_text.h"
#include "core/image_util.h"
#include "core/path_util.h"
#include "core/url_download.h"
#include "framework/base/logger.h"
#include "framework/base/string_util.h"
#include "framework/base/thread_manager.h"
#include "framework/ui/window_host.h"
#include "media/avi_conversion.h"
#include "media/video_play_wnd_ui.h"
#include "platform/app_folders.h"

namespace ui {

namespace fs = std::filesystem;

namespace {

constexpr const char* kLogSource = "bubble_video";
constexpr int kNoCoverWidth = 300;
constexpr int kNoCoverHeight = 360;
constexpr int kMinWidth = 300;
constexpr int kMinHeight = 200;
constexpr int kMaxHeight = 600;
// Room the player's frame and controls take around the picture.
constexpr int kFrameWidth = 40;
constexpr int kFrameHeight = 200;

constexpr const wchar_t* kPlayerTitle = L"视频播放";
// Visible, overlapped window; window edge.
constexpr DWORD kPlayerStyle = 0x10CF0000;
constexpr DWORD kPlayerExStyle = 0x100;

// A cover's header gives no usable size when it is 0 or 65536 and over.
bool HasCoverSize(int w, int h) { return w > 0 && h > 0 && w < 65536 && h < 65536; }

// Fetches address into path when it is missing; true when the file is there.
bool FetchMissing(const std::string& address, const fs::path& path) {
  // A file already there costs no download.
  if (IsRegularFile(path)) return true;
  // The folder is made first so the download has somewhere to write; the download's own result
  // then decides.
  platform::CreateFolderPrivate(path.parent_path());
  return URLDownload(address, TextFromPath(path), DownloadUse::kFile);
}

}  // namespace

UiRect VideoPlayerRect(int w, int h, const UiRect& work_area) {
  if (!HasCoverSize(w, h)) {
    w = kNoCoverWidth;
    h = kNoCoverHeight;
  }
  const int area_w = work_area.GetWidth();
  const int area_h = work_area.GetHeight();
  // The room left for the picture once the player's frame and controls are taken off.
  const double max_w = area_w - kFrameWidth;
  const double max_h = area_h - kFrameHeight;
  double dw = w;
  double dh = h;
  // Example on a 1920 x 1080 area (room 1880 x 880) with a 1000 x 1000 cover: ratio 1 is under
  // 1880 / 880, so the picture becomes 880 x 880, and the 600 cap below brings it to 600 x 600.
  if (dw > max_w || dh > max_h) {
    const double r = dw / dh;
    if (r <= max_w / max_h) {
      dw = r * max_h;
      dh = max_h;
    } else {
      dw = max_w;
      dh = max_w / r;
    }
  }
  const double r = dw / dh;
  bool settled = false;
  // Too narrow: widen to 300 keeping the ratio, and refit to the full room height if that makes it
  // too tall. Example: 100 x 400 gives 300 x 1200, then 220 x 880, then the cap makes it 150 x
  // 600.
  if (dw < kMinWidth) {
    dw = kMinWidth;
    dh = kMinWidth / r;
    if (dh > max_h) {
      dw = r * max_h;
      dh = max_h;
    }
  }
  // Too low: raise to 200 keeping the ratio; when the width still fits the size is settled,
  // otherwise the width is held at the room and the height follows the ratio.
  if (dh < kMinHeight) {
    dh = kMinHeight;
    dw = r * kMinHeight;
    if (dw <= max_w) {
      settled = true;
    } else {
      dw = max_w;
      dh = max_w / r;
    }
  }
  // Heights over 600 shrink to 600 with the width scaled by the same factor.
  if (!settled && dh > kMaxHeight) {
    dw = dw * kMaxHeight / dh;
    dh = kMaxHeight;
  }
  // The outer size adds the frame and is clamped to the area to centre it, but the returned
  // rectangle spans only the picture's size from that centred corner. For 600 x 600 on 1920 x 1080
  // it is (640, 140, 1240, 740).
  const int outer_w = std::min(static_cast<int>(dw) + kFrameWidth, area_w);
  const int outer_h = std::min(static_cast<int>(dh) + kFrameHeight, area_h);
  const int left = work_area.left + (area_w - outer_w) / 2;
  const int top = work_area.top + (area_h - outer_h) / 2;
  return UiRect(left, top, static_cast<int>(left + dw), static_cast<int>(top + dh));
}

void BubbleVideoLocal::BuildControls(bool right) {
  BubbleItem::BuildControls(right);
  content_ = AddContentBox<ButtonBox>(right ? L"video_right_local.xml" : L"video_left_local.xml");
  if (!content_) return;
  cover_view_.Bind(content_);
  prog_loding_ = content_->FindSubControl(L"prog_loding");
  content_->AttachMenu(ToWeakCallback([this](EventArgs*) {
    ShowMenu(false, false, false, false);
    return true;
  }));
  prog_hovered_ = content_->FindSubControl(L"prog_hovered");
  if (prog_hovered_) {
    prog_hovered_->AttachClick(ToWeakCallback([this](EventArgs* args) { return OnContentClick(args); }));
  }
}

void BubbleVideoLocal::FillFromMessage(MessageInfo& message) {
  cover_view_.Read(ReadBubbleContent(message.content));
  const fs::path& video = cover_view_.GetVideoPath();
  // A converted copy already on disk means the play mark shows at once; otherwise the mark is
  // hidden and the loading mark waits for the timer.
  if (!video.empty() && IsRegularFile(media::AviPathFor(video))) {
    ShowPlayMark();
  } else {
    if (prog_hovered_) prog_hovered_->SetVisible(false);
    StartConversion();
  }
  cover_view_.Fetch(true);
  BubbleItem::FillFromMessage(message);
  // The data id is set after the content is read, so it always names this message's files.
  if (prog_hovered_) prog_hovered_->SetDataID(cover_view_.PlayData());
}

void VideoCoverContent::Bind(Box* content) { image_ = content->FindSubControl(L"image"); }

void VideoCoverContent::Read(const boost::property_tree::ptree& content) {
  video_url_ = ContentText(content, "vedioUrl");
  cover_url_ = ContentText(content, "getVedioBitmapUrl");
  size_ = ContentText(content, "vedioSize");
  const fs::path folder = GetUserDataPath() / "Vedio";
  // An empty address gives an empty path, which Fetch and OpenVideoPlayer then skip.
  video_ = video_url_.empty() ? fs::path() : MediaLocalPath(folder, video_url_);
  cover_ = cover_url_.empty() ? fs::path() : MediaLocalPath(folder, cover_url_);
}

void VideoCoverContent::Fetch(bool convert) {
  // The conversion waits for the video on the same road as the cover.
  PostToBubbleRoad(BubbleRoad::kFetch, [video_address = FullMediaUrl(video_url_), video = video_,
                                        cover_address = FullMediaUrl(cover_url_), cover = cover_, convert,
                                        show_cover = ToWeakCallback([this](const fs::path& file) {
                                          // The cover is shown only if it still matches this
                                          // content's cover, so a late download for an earlier
                                          // message is ignored; the weak callback drops it if the
                                          // content is gone.
                                          if (image_ && file == cover_) image_->SetBkImage(TextFromPath(file));
                                        })] {
    // Conversion runs on the fetch road, after the video is known to be on disk.
    if (!video.empty() && FetchMissing(video_address, video) && convert) ConvertVideoForPlayer(video);
    if (!cover.empty() && FetchMissing(cover_address, cover)) {
      // The control is touched only back on the UI thread.
      PostToBubbleUi([show_cover, cover] { show_cover(cover); });
    }
  });
}

std::wstring VideoCoverContent::PlayData() const {
  // The size text goes last; OpenVideoPlayer reads its leading number as the length.
  return TextFromPath(video_) + L"&" + TextFromPath(cover_) + L"&" + nbase::UTF8ToUTF16(size_);
}

void BubbleVideoLocal::StartConversion() {
  if (prog_loding_) prog_loding_->SetVisible(true);
  // Cancelling drops any earlier pending timer, so only the latest conversion's timer shows the
  // play mark.
  loading_flag_.Cancel();
  // The play mark comes after a fixed time; the player waits for a copy
  // still being made.
  nbase::ThreadManager::PostDelayedTask(nbase::kThreadUI, loading_flag_.ToWeakCallback([this] { ShowPlayMark(); }),
                                        kLoadingTime);
}

void BubbleVideoLocal::ShowPlayMark() {
  if (prog_loding_) prog_loding_->SetVisible(false);
  if (prog_hovered_) prog_hovered_->SetVisible(true);
}

bool BubbleVideoLocal::OnContentClick(EventArgs* args) { return OpenVideoPlayer(args, &player_rect_); }

bool OpenVideoPlayer(EventArgs* args, UiRect* player_rect) {
  if (!args || !args->pSender) return true;
  const std::wstring& data = args->pSender->GetDataID();
  // Example: "v.mp4&c.jpg&12" gives video "v.mp4", cover "c.jpg" and length 12. With a single "&"
  // the cover is empty and the length follows it; with none, the whole text is the video and the
  // length is 0.
  const std::size_t first = data.find(L'&');
  const std::size_t last = data.rfind(L'&');
  const fs::path video = PathFromText(data.substr(0, first));
  const fs::path cover =
      first == std::wstring::npos || first == last ? fs::path() : PathFromText(data.substr(first + 1, last - first - 1));
  const int length = last == std::wstring::npos ? 0 : LeadingNumber(nbase::UTF16ToUTF8(data.substr(last + 1)));
  if (!IsRegularFile(video)) {
    QLOG_WAR(kLogSource, L"no video to play at {0}") << video.u8string();
    return true;
  }
  int w = 0;
  int h = 0;
  // The cover's pixel size comes from the image file when it is there; otherwise the fallback size
  // below is used.
  if (IsRegularFile(cover)) GetImageSize(cover.u8string().c_str(), w, h);
  if (!HasCoverSize(w, h)) {
    w = kNoCoverWidth;
    h = kNoCoverHeight;
  }
  const UiRect rect = VideoPlayerRect(w, h, GetHostPlatform()->GetWorkArea());
  // The rectangle is handed back before the window is created, whether or not creation succeeds.
  if (player_rect) *player_rect = rect;
  // A window of the UI thread: it converts, plays and closes by itself.
  auto* player = new CVideoPlayWndUI;
  player->SetVideoPath(TextFromPath(video));
  player->SetLength(length);
  player->SetVideoSize(w, h);
  player->SetVideoRect(rect);
  // A player that could not be made (a damaged installation) is gone again.
  if (player->Create(nullptr, kPlayerTitle, kPlayerStyle, kPlayerExStyle, true, rect)) player->ShowWindow(true, true);
  return true;
}

}  // namespace ui
