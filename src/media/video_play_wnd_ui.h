#pragma once
// The video player: one local video of a chat message in a window of its
// own, driven through the media commands with a device of its own (each
// player's commands name "video" with its window, so several players never
// share one). It shows a progress bar the user can drag, the elapsed and the
// total time, play/pause, stop, five-second steps back and forward and
// save-as. The device plays an AVI copy of the video, made on a worker while
// the window already shows.
//
// The creator sets the path, the length, the video's size and the window
// rectangle, then creates the window with that rectangle and shows it. The
// length is shown until the device has the played file and measured its own.

#include <string>

#include "framework/ui/window_impl_base.h"

namespace ui {

class Progress;

class CVideoPlayWndUI : public WindowImplBase {
 public:
  static constexpr UINT kProgressTimerId = 12;
  static constexpr UINT kProgressTimerMs = 100;

  CVideoPlayWndUI();
  ~CVideoPlayWndUI() override;

  std::wstring GetWindowClassName() const override { return L"CVideoPlayWndUI"; }
  UINT GetClassStyle() const override { return 11; }
  std::wstring GetSkinFolder() override { return L""; }
  std::wstring GetSkinFile() override { return L"res\\VideoPlayWnd.xml"; }
  bool ClosesOnEsc() const override { return true; }
  LRESULT HandleMessage(UINT msg, WPARAM wparam, LPARAM lparam) override;
  void InitWindow() override;

  void SetVideoPath(const std::wstring& path) { video_path_ = path; }
  void SetLength(int length_ms) { length_ = length_ms; }
  void SetVideoSize(int width, int height) {
    video_width_ = width;
    video_height_ = height;
  }
  // The window's rectangle in screen coordinates, as the window is created.
  void SetVideoRect(const UiRect& rect) { video_rect_ = rect; }

  bool IsPlaying() const { return playing_; }
  bool IsPaused() const { return paused_; }
  const UiRect& GetVideoRect() const { return video_rect_; }
  // The file the device plays.
  std::wstring GetPlayedPath() const { return avi_path_; }
  // True once the device has been asked to open the played file.
  bool IsDeviceOpened() const { return opened_; }

  // Fits the video rectangle into the client area, then places it.
  void FitVideoRect(const UiRect& client);
  void PutVideoWindow(int x, int y, int width, int height);

 private:
  bool OnNotify(EventArgs* args);
  bool OnClicked(EventArgs* args);
  bool OnProgressDragged(EventArgs* args);
  // Opens the device on the played file and starts playing.
  void StartPlayback(bool converted);
  // The length the device measured stands for the creator's.
  void TakeDeviceLength();
  void OnStop();
  void OnPlay();
  void OnStep(bool forward);
  void OnSaveAs();
  void OnEnded();
  void PlaceVideo(const UiRect& window_rect);
  void SetPlayImages();
  void ShowNowTime();
  void SeekTo(int target_ms);
  void Resume();
  int Send(const std::wstring& command);
  int QueryPosition();

  std::wstring video_path_;
  std::wstring avi_path_;
  int length_ = 0;
  int video_width_ = 0;
  int video_height_ = 0;
  UiRect video_rect_;
  bool paused_ = false;
  bool playing_ = true;
  bool opened_ = false;

  Control* video_label_ = nullptr;
  Progress* progress_ = nullptr;
  Control* play_ = nullptr;
  Control* now_time_ = nullptr;
  Control* total_time_ = nullptr;
  Control* max_btn_ = nullptr;
  Control* restore_btn_ = nullptr;
};

}  // namespace ui
