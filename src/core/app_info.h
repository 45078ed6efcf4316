#pragma once
// The settings of config.ini the client uses, read at start-up.

#include <cstdint>
#include <string>

struct AppInfo {
  // Device identity: the processor id; the chat websocket sends it.
  std::wstring UniqueId;
  // Operating-system name.
  std::wstring DeviceModel;
  // Device name and address as config.ini gives them; nothing fills them.
  std::wstring DeviceName;
  std::wstring IpAddress;
  // Last login name, shown in the sign-in window's account box.
  std::wstring user_name;
  // Held as config.ini gives them and written back unchanged.
  bool IsSync = false;
  std::int64_t CacheTime = 0;
};
