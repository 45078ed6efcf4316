/*
 * Runs a video player window over the media command device. InitWindow binds the skin's controls,
 * then either plays an existing AVI copy at once or asks the conversion worker for one and plays
 * from its callback. StartPlayback opens the device, plays with notify, fits and places the
 * device's window and starts the progress timer, which moves the bar one unit per tick while
 * playing and not paused. Buttons, bar drags and the device's end notice update playing_, paused_,
 * the bar and the time text; every seek goes through SeekTo, then Resume. HandleMessage keeps the
 * device's window in step with sizing and moving and closes the device on WM_CLOSE.
 */
#include "media/video_play_wnd_ui.h"

#include <cinttypes>
#include <ctime>
#include <cwchar>
#include <filesystem>
#include <system_error>

#include "framework/base/logger.h"
#include "framework/base/string_util.h"
#include "framework/base/trace.h"
#include "framework/ui/box.h"
#include "framework/ui/language_table.h"
#include "framework/ui/progress.h"
#include "framework/ui/window_host.h"
#include "media/avi_conversion.h"
#include "media/file_copy.h"
#include "media/video_play_geometry.h"
#include "platform/app_folders.h"
#include "platform/media_command.h"
#include "platform/media_command_sender.h"

namespace ui {

namespace {

constexpr const char* kLogSource = "video_player";
constexpr const wchar_t* kProgressBack = L"file='SysBtn\\progress.png' fade='100'";
constexpr const wchar_t* kProgressFore = L"file='SysBtn\\progress.png' fade='200'";
// The button shows pause while the video plays and play whenever it does
// not (paused, stopped or at its end).
constexpr const wchar_t* kPauseNormal = L" file='SysBtn\\Pause481.png' ";
constexpr const wchar_t* kPauseHot = L" file='SysBtn\\Pause482.png' ";
constexpr const wchar_t* kPausePushed = L" file='SysBtn\\Pause483.png' ";
constexpr const wchar_t* kPlayNormal = L" file='SysBtn\\Play481.png' ";
constexpr const wchar_t* kPlayHot = L" file='SysBtn\\Play482.png' ";
constexpr const wchar_t* kPlayPushed = L" file='SysBtn\\Play483.png' ";
// WS_POPUP, as the device's window style.
constexpr unsigned long kPopupStyle = 2147483648UL;

std::filesystem::path PathOf(const std::wstring& text) { return std::filesystem::u8path(nbase::UTF16ToUTF8(text)); }

bool Exists(const std::wstring& path) {
  std::error_code error;
  return std::filesystem::exists(PathOf(path), error);
}

}  // namespace

CVideoPlayWndUI::CVideoPlayWndUI() = default;

CVideoPlayWndUI::~CVideoPlayWndUI() = default;

void CVideoPlayWndUI::InitWindow() {
  // The bubbled handler only routes clicks on to OnClicked.
  GetRoot()->AttachBubbledEvent(kEventAll, ToWeakCallback([this](EventArgs* args) { return OnNotify(args); }));
  bool whole = true;
  // find logs each absent control and clears whole instead of returning, so one pass reports every
  // missing name.
  auto find = [this, &whole](const wchar_t* name) {
    Control* c = FindControl(name);
    if (!c) {
      QLOG_ERR(kLogSource, L"the player's skin has no {0}") << name;
      whole = false;
    }
    return c;
  };
  video_label_ = find(L"videoLabel");
  progress_ = dynamic_cast<Progress*>(find(L"progress"));
  play_ = find(L"play");
  now_time_ = find(L"nowTime");
  total_time_ = find(L"totalTime");
  max_btn_ = find(L"maxbtn");
  restore_btn_ = find(L"restorebtn");
  // A control named progress that is not a Progress leaves progress_ null after the cast; this
  // check tells that case apart from a missing control.
  if (!progress_ && FindControl(L"progress")) {
    QLOG_ERR(kLogSource, L"the player's skin has progress, but not as a progress bar");
    whole = false;
  }
  if (!whole) {
    // A damaged installation: no player rather than one that crashes.
    // Nothing was converted or opened; the creator sees the failed creation.
    QLOG_ERR(kLogSource, L"the video player cannot be shown: its skin is incomplete");
    // progress_ is left null, so HandleMessage passes every later message straight to the base.
    progress_ = nullptr;
    Destroy();
    return;
  }
  progress_->AttachValueChange(ToWeakCallback([this](EventArgs* args) { return OnProgressDragged(args); }));

  // The bar has its full width from the start (the maximised look's picture).
  progress_->SetBkImage(kProgressBack);
  progress_->SetProgressImage(kProgressFore);
  // The bar counts units of 100 ms, matching the timer's one unit per tick: a 65000 ms length
  // gives a maximum of 650.
  progress_->SetMaxValue(length_ / 100);
  progress_->SetValue(0);
  ShowNowTime();
  SetPlayImages();
  total_time_->SetText(media::LengthTimeText(length_));

  // avi_path_ is set before the existence check, so GetPlayedPath has a value even for a window
  // that closes at once.
  std::filesystem::path avi = media::AviPathFor(PathOf(video_path_));
  avi_path_ = nbase::UTF8ToUTF16(avi.u8string());
  if (!Exists(video_path_)) {
    // Nothing to play: the window goes at once, and nothing is converted
    // or opened.
    QLOG_WAR(kLogSource, L"the video is missing: {0}") << video_path_;
    PostMessage(WM_CLOSE);
    return;
  }
  // An AVI copy that already exists is played without converting again.
  if (Exists(avi_path_)) {
    StartPlayback(true);
  } else {
    // ffmpeg runs on the conversion worker; the window shows meanwhile.
    media::ConvertToAvi(PathOf(video_path_), avi,
                        ToWeakCallback([this](bool converted) { StartPlayback(converted); }));
  }
}

// This also runs after a failed conversion: the device is still asked to open the AVI path, and
// Send logs each command that fails.
void CVideoPlayWndUI::StartPlayback(bool converted) {
  if (!converted) QLOG_WAR(kLogSource, L"the video could not be converted: {0}") << video_path_;
  wchar_t options[96];
  // The device's window is a popup owned by this window; the HWND is written as an unsigned
  // pointer-sized number.
  std::swprintf(options, 96, L" type MPEGVideo alias video parent %" PRIuPTR L" style %lu",
                reinterpret_cast<std::uintptr_t>(GetHWND()), kPopupStyle);
  // opened_ is set before the open command, so PlaceVideo and WM_CLOSE treat the device as open
  // from here on.
  opened_ = true;
  Send(L"open \"" + avi_path_ + L"\"" + options);
  Send(L"set video time format milliseconds");
  // The first placement uses the creator's rectangle, shifted 20 pixels right and 70 down; the fit
  // and placement below replace it.
  PutVideoWindow(video_rect_.left + 20, video_rect_.top + 70, video_rect_.GetWidth(), video_rect_.GetHeight());
  Send(L"play video notify");
  // The rectangle above is the whole window's: fitted at once, the picture
  // keeps its aspect ratio and leaves the bar and its buttons uncovered.
  FitVideoRect(GetClientRect());
  PlaceVideo(GetWindowPos());
  TakeDeviceLength();
  SetTimer(kProgressTimerId, kProgressTimerMs);
}

void CVideoPlayWndUI::TakeDeviceLength() {
  // The message's length is the sender's word (a phone may round it, or
  // send none); the played file's own length is the one the bar follows.
  std::wstring answer;
  int error = platform::SendMediaCommand(L"status video length",
                                         reinterpret_cast<platform::MediaNotifyWindow>(GetHWND()), &answer);
  // A failed status command or an unreadable answer gives 0, which keeps the creator's length.
  const int length = error == platform::kMediaOk ? media::ParsePosition(nbase::UTF16ToUTF8(answer)) : 0;
  // An unchanged length skips both the log and the bar update.
  if (length <= 0 || length == length_) return;
  QLOG_APP(kLogSource, L"the video is {0} ms long, its message said {1}") << length << length_;
  length_ = length;
  // The bar is rescaled to the measured length: 8000 ms gives 80 units.
  progress_->SetMaxValue(length_ / 100);
  total_time_->SetText(media::LengthTimeText(length_));
}

int CVideoPlayWndUI::Send(const std::wstring& command) {
  int error = platform::SendMediaCommand(command, reinterpret_cast<platform::MediaNotifyWindow>(GetHWND()));
  // A failed command leaves the window as it is: an empty picture, the bar
  // still moving with the timer.
  if (error != platform::kMediaOk) QLOG_WAR(kLogSource, L"media command {0} failed: {1}") << command << error;
  return error;
}

// A failed command gives 0, so a step then counts from the start of the video.
int CVideoPlayWndUI::QueryPosition() {
  std::wstring answer;
  int error = platform::SendMediaCommand(L"status video position",
                                         reinterpret_cast<platform::MediaNotifyWindow>(GetHWND()), &answer);
  if (error != platform::kMediaOk) return 0;
  return media::ParsePosition(nbase::UTF16ToUTF8(answer));
}

void CVideoPlayWndUI::PutVideoWindow(int x, int y, int width, int height) {
  wchar_t command[128];
  std::swprintf(command, 128, L"put video window at %d %d %d %d", x, y, width, height);
  Send(command);
}

// An empty fit (unknown video size, or a client no more than 100 pixels high) keeps the previous
// rectangle.
void CVideoPlayWndUI::FitVideoRect(const UiRect& client) {
  UiRect fitted = media::FitVideoRect(client, video_width_, video_height_);
  if (!fitted.IsEmpty()) video_rect_ = fitted;
}

void CVideoPlayWndUI::PlaceVideo(const UiRect& window_rect) {
  // Until StartPlayback has sent the open command, there is no device window to move.
  if (!opened_) return;
  UiRect at = media::PlaceVideo(window_rect, video_rect_);
  PutVideoWindow(at.left, at.top, at.GetWidth(), at.GetHeight());
}

void CVideoPlayWndUI::SetPlayImages() {
  const bool running = playing_ && !paused_;
  play_->SetStateImage(kControlStateNormal, running ? kPauseNormal : kPlayNormal);
  play_->SetStateImage(kControlStateHot, running ? kPauseHot : kPlayHot);
  play_->SetStateImage(kControlStatePushed, running ? kPausePushed : kPlayPushed);
}

// The time text follows the bar's value, not the device: a value of 754 shows "01:15".
void CVideoPlayWndUI::ShowNowTime() { now_time_->SetText(media::TenthsTimeText(static_cast<int>(progress_->GetValue()))); }

void CVideoPlayWndUI::SeekTo(int target_ms) {
  int error = Send(L"seek video to " + std::to_wstring(target_ms));
  if (error != platform::kMediaOk) nbase::Trace("seek video failed: " + std::to_string(error) + "\n");
}

void CVideoPlayWndUI::Resume() {
  // A paused player stays paused after a seek: playing on would leave the
  // bar standing still beside a moving picture.
  if (playing_ && !paused_) Send(L"play video notify");
}

bool CVideoPlayWndUI::OnNotify(EventArgs* args) {
  if (args->Type == kEventClick) return OnClicked(args);
  return true;
}

bool CVideoPlayWndUI::OnClicked(EventArgs* args) {
  // A click without a sender is consumed and ignored.
  if (!args->pSender) return true;
  // minbtn, maxbtn, restorebtn and closebtn are the window base's; the
  // picture follows the new size in WM_SIZE and closes with WM_CLOSE.
  const std::wstring& name = args->pSender->GetName();
  if (name == L"stop") {
    OnStop();
  } else if (name == L"play") {
    OnPlay();
  } else if (name == L"rotateL") {
    OnStep(false);
  } else if (name == L"rotateR") {
    OnStep(true);
  } else if (name == L"saveas") {
    OnSaveAs();
  }
  return true;
}

// Stop leaves the bar full rather than at zero, the same state as the end notice; the next press
// of play resets it to 0.
void CVideoPlayWndUI::OnStop() {
  Send(L"seek video to start");
  Send(L"stop video");
  playing_ = false;
  progress_->SetValue(progress_->GetMaxValue());
  ShowNowTime();
  SetPlayImages();
}

// There are three states: paused resumes, playing pauses, and stopped or ended rewinds and plays
// again with the bar back at 0.
void CVideoPlayWndUI::OnPlay() {
  if (playing_ && paused_) {
    Send(L"play video notify");
    paused_ = false;
  } else if (playing_) {
    Send(L"pause video");
    paused_ = true;
  } else {
    progress_->SetValue(0);
    ShowNowTime();
    Send(L"seek video to start");
    Send(L"play video notify");
    playing_ = true;
  }
  SetPlayImages();
}

void CVideoPlayWndUI::OnStep(bool forward) {
  // The seek target comes from the device's position, while the bar moves 50 units from its own
  // value.
  int position = QueryPosition();
  media::SeekStep step = forward
                             ? media::StepForward(position, length_, progress_->GetValue(), progress_->GetMaxValue())
                             : media::StepBack(position, progress_->GetValue());
  progress_->SetValue(step.value);
  ShowNowTime();
  SeekTo(step.target_ms);
  Resume();
}

bool CVideoPlayWndUI::OnProgressDragged(EventArgs* args) {
  // A bar value of 123 units is a seek to 12300 ms.
  int target = static_cast<int>(progress_->GetValue() * 100);
  ShowNowTime();
  SeekTo(target);
  Resume();
  return true;
}

void CVideoPlayWndUI::OnSaveAs() {
  // The suggested name is the local time as yyyyMMdd_HHmmss.mp4.
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  wchar_t name[64];
  std::swprintf(name, 64, L"%04d%02d%02d_%02d%02d%02d.mp4", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                local.tm_hour, local.tm_min, local.tm_sec);
  FileDialogRequest request;
  request.save = true;
  request.title = L"保存视频";
  request.default_name = name;
  // The default extension is the source path's last four characters; only a source ending in
  // ".mp4" gets the mp4 filter.
  request.default_ext = video_path_.size() >= 4 ? video_path_.substr(video_path_.size() - 4) : video_path_;
  if (request.default_ext == L".mp4") request.filters.emplace_back(L"视频文件(*.mp4)", L"*.mp4");
  request.owner = GetHWND();
  request.folder = platform::GetDownloadFolder();
  // The path is captured by value, so the copy uses the file that was playing when the dialog
  // opened.
  std::wstring source = video_path_;
  GetHostPlatform()->ShowFileDialog(request, ToWeakCallback([this, source](const std::wstring& target) {
    // An empty target returns without copying; only a failed copy shows a message box.
    if (target.empty()) return;
    if (media::CopyFileWhole(PathOf(source), PathOf(target))) return;
    auto* strings = LanguageTable::GetInstance();
    MessageBoxW(GetHWND(), strings->GetStringViaID(L"STRID_VIDEOPLAYER_SAVE_FAILED").c_str(),
                strings->GetStringViaID(L"STRING_TIPS").c_str(), MB_OK | MB_ICONWARNING);
  }));
}

// Reached through MM_MCINOTIFY. The rewind lets the next play start from the beginning, and with
// playing_ false the timer stops moving the bar.
void CVideoPlayWndUI::OnEnded() {
  Send(L"seek video to start");
  playing_ = false;
  progress_->SetValue(progress_->GetMaxValue());
  ShowNowTime();
  SetPlayImages();
}

LRESULT CVideoPlayWndUI::HandleMessage(UINT msg, WPARAM wparam, LPARAM lparam) {
  // Before its controls are known (and for a skin that lacked some) the
  // window is the kit's alone.
  if (!progress_) return WindowImplBase::HandleMessage(msg, wparam, lparam);
  switch (msg) {
    case WM_CLOSE:
      if (opened_) Send(L"close video");
      opened_ = false;
      KillTimer(kProgressTimerId);
      break;
    case MM_MCINOTIFY:
      // Success and failure of the notifying play both end playback; other notify codes are
      // ignored.
      if (wparam == platform::kMediaNotifySuccessful || wparam == platform::kMediaNotifyFailure) OnEnded();
      return 0;
    case WM_SIZING: {
      // lparam points at the proposed window rectangle; its size is fitted as a client at 0,0
      // before the window has actually resized.
      const RECT& proposed = *reinterpret_cast<RECT*>(lparam);
      FitVideoRect(UiRect(0, 0, proposed.GetWidth(), proposed.GetHeight()));
      PlaceVideo(proposed);
      break;
    }
    case WM_MOVING: {
      // The client area's origin in screen coordinates stands in for the
      // window's corner.
      UiRect r = *reinterpret_cast<RECT*>(lparam);
      CPoint origin = ClientToScreen(CPoint(0, 0));
      PlaceVideo(UiRect(origin.x, origin.y, origin.x + r.GetWidth(), origin.y + r.GetHeight()));
      break;
    }
    case WM_SIZE:
    case WM_MOVE: {
      // The base handler may destroy the window; the weak flag tells whether members can still be
      // touched afterwards.
      std::weak_ptr<nbase::WeakFlag> self = GetWeakFlag();
      LRESULT result = WindowImplBase::HandleMessage(msg, wparam, lparam);
      if (self.expired()) return result;
      // A minimised window keeps its last fitted rectangle; the maximise and restore buttons swap
      // according to IsZoomed.
      if (msg == WM_SIZE && wparam != SIZE_MINIMIZED) {
        FitVideoRect(GetClientRect());
        max_btn_->SetVisible(!IsZoomed());
        restore_btn_->SetVisible(IsZoomed());
      }
      PlaceVideo(GetWindowPos());
      return result;
    }
    case WM_TIMER:
      // Each tick adds one unit, i.e. 100 ms of video; the bar follows the timer, not the device's
      // position.
      if (wparam == kProgressTimerId && playing_ && !paused_) {
        progress_->SetValue(static_cast<int>(progress_->GetValue()) + 1);
        ShowNowTime();
      }
      break;
    default:
      break;
  }
  // Every case that does not return here, WM_CLOSE included, also runs the base handler.
  return WindowImplBase::HandleMessage(msg, wparam, lparam);
}

}  // namespace ui
