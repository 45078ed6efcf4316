/*
 * Shows the program's notification-area icon through a backend that adds, modifies and deletes it.
 * A process-wide TrayIcon owns a hidden window whose messages all go to WindowProc: timer ticks
 * advance the flashing frames, icon callbacks become delegate clicks, and a taskbar restart
 * re-adds the icon. Init must come before any icon shows, and SetFrames before StartFlash. Icon
 * pictures are found by resource number and read lazily from the theme folder.
 */
#include "main_window/tray_icon.h"

#include <system_error>

#include "framework/base/logger.h"
#include "framework/base/string_util.h"
#include "framework/host/tray_backend.h"
#include "framework/ui/global_manager.h"
#include "framework/ui/registered_message.h"
#include "framework/ui/window.h"

namespace ui {

namespace {

// The program's icon resources, by number, as pictures of the theme.
struct IconResource {
  int id;
  const wchar_t* file;
};
constexpr IconResource kIconResources[] = {
    {10001, L"res/orvanta_48.png"},     // the program's icon
    {10002, L"res/tray_flash_48.png"},  // the second frame of the flashing
};

}  // namespace

// The picture file is only checked for existence here; it is read the first time Picture is
// called.
IconHandle LoadIconResource(int resource_id) {
  for (const IconResource& r : kIconResources) {
    if (r.id != resource_id) continue;
    std::filesystem::path file = GlobalManager::GetThemePath() / r.file;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) {
      QLOG_WAR("tray", L"icon {0} missing: {1}") << resource_id << file.string();
      return nullptr;
    }
    return std::make_shared<const TrayIconPicture>(resource_id, file);
  }
  QLOG_WAR("tray", L"no icon resource {0}") << resource_id;
  return nullptr;
}

TrayIconPicture::TrayIconPicture(int resource_id, std::filesystem::path file)
    : resource_id(resource_id), file(std::move(file)) {}

std::shared_ptr<const host::TrayPicture> TrayIconPicture::Picture() const {
  // The flag is set whatever the load returns, so a file that failed to load stays null without
  // being read again.
  if (!read_) {
    read_ = true;
    picture_ = host::LoadTrayPicture(file);
  }
  return picture_;
}

// Forwards every message to the owner. DefaultProc exposes the base handling that WindowProc falls
// back to.
class TrayIcon::HiddenWindow : public Window {
 public:
  explicit HiddenWindow(TrayIcon* owner) : owner_(owner) {}
  LRESULT HandleMessage(UINT msg, WPARAM wparam, LPARAM lparam) override {
    return owner_->WindowProc(GetHWND(), msg, wparam, lparam);
  }
  LRESULT DefaultProc(UINT msg, WPARAM wparam, LPARAM lparam) { return Window::HandleMessage(msg, wparam, lparam); }

 private:
  TrayIcon* owner_;
};

TrayIcon* TrayIcon::GetInstance() {
  // The window table is made first so that it is gone only after the
  // instance, whose destructor may still destroy the hidden window at exit.
  [[maybe_unused]] static const bool table_first = (GetAllWindows(), true);
  static TrayIcon instance;
  return &instance;
}

TrayIcon::TrayIcon() = default;

TrayIcon::~TrayIcon() {
  Destroy();
  ReleaseIcons();
}

// A later call only replaces the delegate. If the window cannot be made, no backend is created,
// and every showing call becomes a no-op.
void TrayIcon::Init(ITrayIconDelegate* delegate) {
  delegate_ = delegate;
  if (window_) return;
  window_ = std::make_unique<HiddenWindow>(this);
  if (!window_->Create(nullptr, L"", WS_POPUP, 0, false, UiRect(0, 0, 1, 1))) {
    QLOG_ERR("tray", L"the tray icon's window cannot be made");
    window_.reset();
    return;
  }
  backend_ = host::CreateTrayBackend();
  // Returns 0 on failure, which WindowProc checks before comparing.
  taskbar_created_ = RegisterWindowMessage(L"TaskbarCreated");
}

HWND TrayIcon::GetHiddenWindow() const { return window_ ? window_->GetHWND() : nullptr; }

bool TrayIcon::HasTrayHost() const { return backend_ && backend_->HasTrayHost(); }

// added_ becomes true only when Add succeeds, so a failed add is tried again on the next call. A
// null icon sends a record without a picture.
void TrayIcon::SetTrayIcon(const IconHandle& icon, const std::wstring& tooltip) {
  if (!window_ || !backend_) return;
  host::TrayIconRecord record;
  record.window = window_->GetHWND();
  record.id = kIconId;
  record.callback_message = WM_TRAYICON;
  if (icon) record.picture = icon->Picture();
  record.set_tip = true;
  record.tip = nbase::Utf16Prefix(tooltip, kMaxTipLength);
  if (added_) {
    backend_->Modify(record);
  } else {
    added_ = backend_->Add(record);
  }
}

void TrayIcon::SetNormalIcon(const IconHandle& icon, const std::wstring& tooltip) {
  normal_icon_ = icon;
  tooltip_ = tooltip;
  if (!flashing_) SetTrayIcon(normal_icon_, tooltip_);
}

void TrayIcon::SetFrames(std::vector<IconHandle> frames) { frames_ = std::move(frames); }

// Frame 0 shows at once. The timer then advances the frame every kFlashIntervalMs.
void TrayIcon::StartFlash() {
  if (frames_.empty() || flashing_) return;
  if (window_) window_->KillTimer(kFlashTimerId);
  interval_ = kFlashIntervalMs;
  frame_index_ = 0;
  flashing_ = true;
  ShowFrame(0);
  if (window_) window_->SetTimer(kFlashTimerId, interval_);
}

void TrayIcon::StopFlash() {
  if (!flashing_) return;
  if (window_) window_->KillTimer(kFlashTimerId);
  flashing_ = false;
  // Without a normal icon, the last frame shown stays up.
  if (normal_icon_) SetTrayIcon(normal_icon_, tooltip_);
}

void TrayIcon::Destroy() {
  if (flashing_) StopFlash();
  if (window_) {
    if (backend_) backend_->Delete();
    // Nothing reaches the desktop once the icon is gone.
    backend_.reset();
    window_->Destroy();
    window_.reset();
  }
  // Cleared so that a later Init and SetTrayIcon add the icon afresh.
  added_ = false;
}

void TrayIcon::ReleaseIcons() { frames_.clear(); }

// Only the picture changes; the tip is left as it is. Nothing happens before the icon has been
// added or when the picture cannot be read.
void TrayIcon::ShowFrame(std::size_t index) {
  if (index >= frames_.size() || !frames_[index] || !window_ || !backend_ || !added_) return;
  host::TrayIconRecord record;
  record.window = window_->GetHWND();
  record.id = kIconId;
  record.picture = frames_[index]->Picture();
  if (record.picture) backend_->Modify(record);
}

void TrayIcon::OnTimer(UINT id) {
  if (id != kFlashTimerId || !flashing_ || frames_.empty()) return;
  // Wraps around: with two frames, the index runs 0, 1, 0, 1.
  if (++frame_index_ >= frames_.size()) frame_index_ = 0;
  ShowFrame(frame_index_);
}

LRESULT TrayIcon::WindowProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (msg == WM_TIMER) {
    OnTimer(static_cast<UINT>(wparam));
    return 0;
  }
  if (msg == WM_TRAYICON) {
    // wparam carries the icon's id and lparam the mouse message over it.
    if (wparam != kIconId || !delegate_) return 0;
    switch (static_cast<UINT>(lparam)) {
      case WM_LBUTTONUP: delegate_->LeftClick(); break;
      case WM_LBUTTONDBLCLK: delegate_->LeftDoubleClick(); break;
      case WM_RBUTTONUP: delegate_->RightClick(); break;
      case WM_RBUTTONDBLCLK: delegate_->RightDoubleClick(); break;
      default: break;
    }
    return 0;
  }
  // When the taskbar is recreated, earlier icons are gone. Clearing added_ makes SetTrayIcon add
  // the icon again rather than modify it. The message then falls through to the default handling.
  if (msg == taskbar_created_ && taskbar_created_ != 0 && window_ && normal_icon_) {
    added_ = false;
    SetTrayIcon(normal_icon_, tooltip_);
  }
  Window* window = Window::FromHandle(hwnd);
  // Messages for any other window, or arriving after the window is destroyed, just return 0.
  if (window_ && window == window_.get()) return window_->DefaultProc(msg, wparam, lparam);
  return 0;
}

}  // namespace ui
