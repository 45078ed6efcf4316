#pragma once
// config.ini: the device identity and a few session values, read once at
// start-up into AppInfo and written back at sign-in.

#include <filesystem>
#include <string>

struct AppInfo;

// Installation folder + "resources/themes/default/SysFile/config.ini".
std::filesystem::path GetConfigIniPath();

// Reads config.ini into AppContext's AppInfo (nothing when there is none)
// and completes the device identity when the file has none yet.
void LoadConfigIni();
void LoadConfigIni(AppInfo& info, const std::filesystem::path& file);

// Writes the identity, LastLoginId (the coded account id), CacheTime and
// IsSync. False when a key could not be written.
bool SaveConfigIni(const std::wstring& account_id);
bool SaveConfigIni(const AppInfo& info, const std::wstring& account_id,
                   const std::filesystem::path& file);

// The processor id (16 upper-case hexadecimal digits), or "" when it
// cannot be found after a few attempts; the next start tries again.
std::string GetCpuId();
