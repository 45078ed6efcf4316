#pragma once
// The program's one icon in the notification area: it shows the main
// window's title as its tip, reports clicks to a delegate, and flashes
// between its frames while a message waits. A never-shown window of its
// own gets the desktop's messages and the flashing timer. UI thread only.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "framework/ui/win_defs.h"

namespace host {
class TrayBackend;
struct TrayPicture;
}

namespace ui {

class ITrayIconDelegate {
 public:
  virtual ~ITrayIconDelegate() = default;
  // Left button released over the icon.
  virtual void LeftClick() {}
  virtual void LeftDoubleClick() {}
  // Right button released over the icon.
  virtual void RightClick() {}
  virtual void RightDoubleClick() {}
};

// An icon: the picture of one of the program's icon resources. Its file is
// read the first time the icon shows; every later showing (a flashing
// frame's, twice a second) takes that copy. UI thread only.
struct TrayIconPicture {
  TrayIconPicture(int resource_id, std::filesystem::path file);

  // Null when the file could not be read as a picture; it is not read
  // again.
  std::shared_ptr<const host::TrayPicture> Picture() const;

  int resource_id = 0;
  std::filesystem::path file;

 private:
  mutable std::shared_ptr<const host::TrayPicture> picture_;
  mutable bool read_ = false;
};
using IconHandle = std::shared_ptr<const TrayIconPicture>;

// The icon resource of that number from the installation's pictures; null
// for a number we do not have or a missing file.
IconHandle LoadIconResource(int resource_id);

class TrayIcon {
 public:
  static constexpr UINT kIconId = 1;
  static constexpr UINT WM_TRAYICON = WM_USER + 1;
  static constexpr UINT kFlashTimerId = 2;
  static constexpr UINT kFlashIntervalMs = 500;
  // Characters of the tip, counted in UTF-16 units; the rest is cut.
  static constexpr std::size_t kMaxTipLength = 127;

  static TrayIcon* GetInstance();

  TrayIcon();
  // Destroys the icon and releases the frames.
  virtual ~TrayIcon();
  TrayIcon(const TrayIcon&) = delete;
  TrayIcon& operator=(const TrayIcon&) = delete;

  // Creates the hidden window; the delegate (may be null, not owned) gets
  // the clicks.
  void Init(ITrayIconDelegate* delegate);
  // Shows icon and tip, adding the icon the first time.
  void SetTrayIcon(const IconHandle& icon, const std::wstring& tooltip);
  // Keeps the normal icon and tip; they show now unless flashing, and
  // when the flashing stops otherwise.
  void SetNormalIcon(const IconHandle& icon, const std::wstring& tooltip);
  // The frames shown in turn while flashing (the old ones are released).
  void SetFrames(std::vector<IconHandle> frames);
  void StartFlash();
  void StopFlash();
  // Stops flashing, takes the icon away and destroys the hidden window.
  void Destroy();
  void ReleaseIcons();

  // The hidden window's messages.
  LRESULT WindowProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);

  bool IsFlashing() const { return flashing_; }
  HWND GetHiddenWindow() const;
  const IconHandle& GetNormalIcon() const { return normal_icon_; }
  const std::wstring& GetToolTip() const { return tooltip_; }
  // Whether something on the desktop shows the icon (else the main window
  // minimises rather than hides).
  bool HasTrayHost() const;

 private:
  class HiddenWindow;

  void ShowFrame(std::size_t index);
  void OnTimer(UINT id);

  std::unique_ptr<HiddenWindow> window_;
  std::unique_ptr<host::TrayBackend> backend_;
  IconHandle normal_icon_;
  std::wstring tooltip_;
  UINT taskbar_created_ = 0;
  ITrayIconDelegate* delegate_ = nullptr;
  std::vector<IconHandle> frames_;
  UINT interval_ = 0;
  std::size_t frame_index_ = 0;
  bool flashing_ = false;
  bool added_ = false;
};

}  // namespace ui
