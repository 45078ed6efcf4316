#pragma once
// The notification-area icon as the desktop shows it: added, changed and
// removed from one record, with clicks coming back to a window as posted
// messages (the record's callback message, wParam = the icon's id, lParam
// = the mouse message such as WM_LBUTTONUP) and a new notification area
// announced to that window as the registered message "TaskbarCreated".
// UI thread only; the record's window is never dereferenced, only posted
// to.

#include <filesystem>
#include <memory>
#include <string>

#include "framework/ui/win_defs.h"

namespace host {

struct TrayIconRecord {
  HWND window = nullptr;
  UINT id = 0;
  UINT callback_message = 0;
  // PNG of the icon; empty leaves the shown picture.
  std::filesystem::path picture;
  // Leaves the shown tip when false.
  bool set_tip = false;
  std::wstring tip;
};

class TrayBackend {
 public:
  // Takes the icon away; nothing reaches the display or the bus after.
  virtual ~TrayBackend() = default;
  // False when no notification area took the icon.
  virtual bool Add(const TrayIconRecord& record) = 0;
  virtual bool Modify(const TrayIconRecord& record) = 0;
  virtual void Delete() = 0;
  // Whether something on the desktop shows the icon now.
  virtual bool HasTrayHost() const = 0;
};

// The headless host's in-process notification area, or the desktop's.
std::unique_ptr<TrayBackend> CreateTrayBackend();

// What the headless notification area shows (tests read and drive it).
struct HeadlessTrayState {
  bool visible = false;
  std::filesystem::path picture;
  std::wstring tip;
  HWND window = nullptr;
  UINT id = 0;
  UINT callback_message = 0;
  // Every add, modify or delete that reached it.
  int calls = 0;
  int adds = 0;
  // A test may take the area away: adds then fail.
  bool present = true;
};
HeadlessTrayState& GetHeadlessTray();
// A mouse message over the icon, posted as the desktop would.
bool InjectHeadlessTrayMouse(UINT mouse_message);
// The area comes back (as after the desktop's restart): the icon is gone
// and "TaskbarCreated" is posted to the last window that added one.
void RestartHeadlessTray();

}  // namespace host
