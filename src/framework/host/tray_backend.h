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
#include <vector>

#include "framework/ui/win_defs.h"

namespace host {

// A picture for the icon, read from its file once: the notification area
// is given it from memory, as often as the icon changes (twice a second
// while it flashes).
struct TrayPicture {
  std::filesystem::path file;  // where it was read from
  int width = 0;
  int height = 0;
  // ARGB32 rows in network byte order, alpha not premultiplied.
  std::vector<unsigned char> argb;
};

// The picture in a file (a PNG); null, logged, when it cannot be read.
std::shared_ptr<const TrayPicture> LoadTrayPicture(const std::filesystem::path& file);

struct TrayIconRecord {
  HWND window = nullptr;
  UINT id = 0;
  UINT callback_message = 0;
  // Null leaves the shown picture.
  std::shared_ptr<const TrayPicture> picture;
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
  std::shared_ptr<const TrayPicture> picture;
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
