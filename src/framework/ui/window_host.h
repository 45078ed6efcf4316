#pragma once

#include <filesystem>
// What a window needs from the display: a native surface to show its
// picture in, and the process-wide services around windows (work area,
// cursor, keys, clipboard, message boxes, file dialogs). Two hosts exist:
// the headless one (tests; no display) and the GTK one.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/ui/win_defs.h"

namespace ui {

class DataObject;
class Window;

class WindowHost {
 public:
  virtual ~WindowHost() = default;
  virtual void Show(bool show, bool activate) = 0;
  // Screen rectangle of the whole window (no system frame: windows draw
  // their own).
  virtual void SetBounds(const UiRect& screen_rect) = 0;
  virtual void SetTitle(const std::wstring& title) = 0;
  // The picture the desktop shows for the window (title bar, task bar).
  virtual void SetIcon(const std::filesystem::path& picture) {}
  // The window's picture changed in this client rectangle.
  virtual void Present(const UiRect& dirty) = 0;
  virtual void SetEnabled(bool enabled) {}
  virtual void SetTopmost(bool topmost) {}
  virtual void Minimize() {}
  virtual void Maximize() {}
  virtual void Restore() {}
  virtual void Activate() {}
  virtual void SetCursor(int cursor) {}
  virtual void SetMinSize(CSize size) {}
  // Caption drag and frame resize from a button press at a screen point.
  virtual void BeginMoveDrag(CPoint screen) {}
  virtual void BeginResizeDrag(LRESULT hit, CPoint screen) {}
  virtual void FlashTaskbar(bool flash) {}
  // Where typed text is being composed (the caret), for input methods.
  virtual void SetImeCursor(const UiRect& caret) {}
  // A native tooltip; the kit draws its own tooltips and no longer calls it.
  virtual void SetToolTip(const std::wstring& text) {}
  // The display's id of the native window (X11 window id), 0 without one.
  virtual unsigned long GetNativeId() const { return 0; }
};

// Files dropped on a window: WM_DROPFILES carries a pointer to this in
// wParam (valid during the call) and the client point in lParam.
struct DropFilesData {
  std::vector<std::wstring> files;
};

struct FileDialogRequest {
  bool save = false;
  std::wstring title;
  std::wstring default_name;
  std::wstring default_ext;
  // Pairs of (label, pattern such as "*.png").
  std::vector<std::pair<std::wstring, std::wstring>> filters;
  HWND owner = nullptr;
  // The folder the dialog shows first; empty leaves it to the host.
  std::filesystem::path folder;
};

class HostPlatform {
 public:
  virtual ~HostPlatform() = default;
  virtual bool IsHeadless() const = 0;
  virtual std::unique_ptr<WindowHost> CreateWindowHost(Window* window) = 0;
  virtual UiRect GetWorkArea() = 0;
  virtual CPoint GetCursorPos() = 0;
  virtual int GetScreenDpi() { return 96; }

  // The clipboard, by format name (framework/ui/clipboard.h). Setting
  // offers every format of the data at once, replacing what was there.
  virtual void SetClipboard(const DataObject& data) = 0;
  // What the clipboard offers now, each format once.
  virtual std::vector<std::string> GetClipboardFormats() = 0;
  virtual bool GetClipboardData(const std::string& format, std::string* bytes) = 0;
  virtual void ClearClipboard() = 0;
  // Offers one format only.
  void SetClipboardData(const std::string& format, const std::string& bytes);

  // The system message box: blocks until answered, returns IDOK/IDYES...
  // It runs the UI loop inside, so anything may end meanwhile, the window
  // that asked included: only for callers that touch nothing afterwards.
  virtual int MessageBox(HWND owner, const std::wstring& text, const std::wstring& caption, UINT type) = 0;
  // The same box without a loop inside: returns at once; `answered` (may be
  // empty) gets the answer later, on the UI thread, once the box has gone.
  // A box over an owner holds it (Window::HoldInput) until it is answered.
  void ShowMessageBox(HWND owner, const std::wstring& text, const std::wstring& caption, UINT type,
                      std::function<void(int answer)> answered);
  // Asks for a file; the callback gets the chosen path or "" (cancelled),
  // later, on the UI thread. The dialog is modal to request.owner, which
  // is held until the answer.
  void ShowFileDialog(const FileDialogRequest& request, std::function<void(const std::wstring& path)> done);

 protected:
  // What each host shows for the two above; each calls its callback once,
  // later, on the UI thread (dropping it unanswered lets the owner go too).
  // OpenFileDialog returns what brings the dialog to the front while it is
  // up (empty when the host shows none).
  virtual void OpenMessageBox(HWND owner, const std::wstring& text, const std::wstring& caption, UINT type,
                              std::function<void(int answer)> answered) = 0;
  virtual std::function<void()> OpenFileDialog(const FileDialogRequest& request,
                                               std::function<void(const std::wstring& path)> done) = 0;
};

// The process's host; headless until a host is installed.
HostPlatform* GetHostPlatform();
void SetHostPlatform(std::unique_ptr<HostPlatform> platform);

}  // namespace ui

// Win32-shaped helpers over the host.
bool GetCursorPos(POINT* point);
// High bit set while the key is down (VK_CONTROL, VK_SHIFT, VK_MENU).
short GetKeyState(int vk);
int MessageBoxW(HWND owner, const wchar_t* text, const wchar_t* caption, UINT type);
namespace ui {
// Kept by the hosts as keys go down and up.
void SetKeyDown(int vk, bool down);
}  // namespace ui
