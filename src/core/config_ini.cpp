/*
 * Moves the client's config.ini settings into and out of AppInfo. Loading reads every key, cuts
 * the values the client computes to fixed widths, fills a missing device identity from the
 * processor id and a missing model from the operating-system name, and keeps the device name and
 * address only as a pair. Saving writes every key, even after one write fails, and reports whether
 * all succeeded. The forms without arguments use the AppContext appInfo slot and the file under
 * the executable's directory; with the slot empty they log and do nothing.
 */
#include "core/config_ini.h"

#include <cstdint>

#include "core/app_context.h"
#include "core/mobile_code.h"
#include "core/path_util.h"
#include "core/text_util.h"
#include "framework/base/logger.h"
#include "framework/base/string_util.h"
#include "platform/ini_file.h"
#include "platform/system_info.h"

namespace {

// Section names in config.ini: the device identity keys live in EquipmentInfo, the rest in config.
constexpr wchar_t kEquipment[] = L"EquipmentInfo";
constexpr wchar_t kConfig[] = L"config";

// Widths in UTF-16 units of the values the client computes itself; a
// longer value in the file was not written by us. Names the agent types
// (user_name) are read whole, so nothing the client wrote is cut.
constexpr std::size_t kUniqueIdWidth = 19;
constexpr std::size_t kDeviceModelWidth = 49;
constexpr std::size_t kDeviceNameWidth = 49;
constexpr std::size_t kIpAddressWidth = 19;

// GetCpuId asks the platform this many times before settling on an empty id.
constexpr int kCpuIdAttempts = 3;

// A missing key reads as an empty string; a width of npos keeps the value whole, any other width
// cuts it to that many UTF-16 units.
std::wstring ReadText(const wchar_t* section, const wchar_t* key, const std::filesystem::path& file,
                      std::size_t width = std::wstring::npos) {
  std::wstring value = platform::GetPrivateProfileString(section, key, L"", file);
  return width == std::wstring::npos ? value : nbase::Utf16Prefix(value, width);
}

// Leading decimal digits with an optional sign, as the C library reads a
// 64-bit number; 0 when there are none. Saturates instead of wrapping.
int64_t ParseInt64(const std::wstring& text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == L' ' || text[i] == L'\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == L'-' || text[i] == L'+')) negative = text[i++] == L'-';
  uint64_t value = 0;
  // A negative number may reach one past INT64_MAX, the size of INT64_MIN, so
  // "-9223372036854775808" parses to INT64_MIN.
  const uint64_t limit = negative ? uint64_t(INT64_MAX) + 1 : uint64_t(INT64_MAX);
  for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
    auto digit = static_cast<uint64_t>(text[i] - L'0');
    // Tests value * 10 + digit > limit without overflowing: with the positive limit, value
    // 922337203685477580 and digit 8 give (limit - 8) / 10 = 922337203685477579, so it saturates;
    // digit 7 still fits exactly.
    if (value > (limit - digit) / 10) {
      value = limit;
      break;
    }
    value = value * 10 + digit;
  }
  if (!negative) return static_cast<int64_t>(value);
  // Negating 2^63 as int64 would overflow, hence the separate INT64_MIN case.
  return value == uint64_t(INT64_MAX) + 1 ? INT64_MIN : -static_cast<int64_t>(value);
}

}  // namespace

std::filesystem::path GetConfigIniPath() {
  return GetExeDir() / "resources" / "themes" / "default" / "SysFile" / "config.ini";
}

std::string GetCpuId() {
  for (int attempt = 0; attempt < kCpuIdAttempts; ++attempt) {
    std::string id = platform::GetProcessorId();
    if (!id.empty()) return id;
  }
  QLOG_WAR("config_ini", L"no processor id after {0} attempts") << kCpuIdAttempts;
  return {};
}

void LoadConfigIni(AppInfo& info, const std::filesystem::path& file) {
  QLOG(nbase::LV_PRO, "config_ini", L"config.ini: {0}") << file.string();
  info.UniqueId = ReadText(kEquipment, L"UniqueId", file, kUniqueIdWidth);
  info.DeviceModel = ReadText(kEquipment, L"DeviceModel", file, kDeviceModelWidth);
  info.DeviceName = ReadText(kEquipment, L"DeviceName", file, kDeviceNameWidth);
  info.IpAddress = ReadText(kEquipment, L"IpAddress", file, kIpAddressWidth);
  info.user_name = ReadText(kConfig, L"user_name", file);
  // Read whole: "%lld" of a 64-bit value may need 20 characters.
  info.CacheTime = ParseInt64(ReadText(kConfig, L"CacheTime", file));
  info.IsSync = platform::GetPrivateProfileInt(kConfig, L"IsSync", 0, file) != 0;

  // Only an empty file value is replaced; the computed id is cut to the read width, so reading it
  // back after a save keeps it whole.
  if (info.UniqueId.empty()) info.UniqueId = nbase::Utf16Prefix(Utf8ToWide(GetCpuId()), kUniqueIdWidth);
  if (info.DeviceModel.empty()) {
    info.DeviceModel = nbase::Utf16Prefix(Utf8ToWide(platform::GetOsName()), kDeviceModelWidth);
  }
  // The two travel together: one without the other is dropped.
  if (info.IpAddress.empty() || info.DeviceName.empty()) {
    info.DeviceName.clear();
    info.IpAddress.clear();
  }
}

void LoadConfigIni() {
  AppInfo* info = AppContext::Instance().appInfo;
  // AppInfo must be in its slot first; otherwise nothing is read.
  if (!info) {
    QLOG_ERR("config_ini", L"LoadConfigIni before AppInfo exists");
    return;
  }
  LoadConfigIni(*info, GetConfigIniPath());
}

bool SaveConfigIni(const AppInfo& info, const std::wstring& account_id,
                   const std::filesystem::path& file) {
  // Each later write comes before "&& ok", so it runs even when an earlier one failed; ok ends
  // false if any write failed.
  bool ok = platform::WritePrivateProfileString(kEquipment, L"UniqueId", info.UniqueId, file);
  ok = platform::WritePrivateProfileString(kEquipment, L"DeviceModel", info.DeviceModel, file) && ok;
  ok = platform::WritePrivateProfileString(kEquipment, L"DeviceName", info.DeviceName, file) && ok;
  ok = platform::WritePrivateProfileString(kEquipment, L"IpAddress", info.IpAddress, file) && ok;
  // The account id goes under LastLoginId, encoded by EncodeMobile; user_name is not written back.
  ok = platform::WritePrivateProfileString(kConfig, L"LastLoginId", Utf8ToWide(EncodeMobile(account_id)),
                                           file) && ok;
  // CacheTime goes out as plain decimal text, which ParseInt64 reads back unchanged.
  ok = platform::WritePrivateProfileString(kConfig, L"CacheTime", std::to_wstring(info.CacheTime), file) && ok;
  // Loading treats any nonzero IsSync as true.
  ok = platform::WritePrivateProfileString(kConfig, L"IsSync", info.IsSync ? L"1" : L"0", file) && ok;
  if (!ok) QLOG_ERR("config_ini", L"could not save {0}") << file.string();
  return ok;
}

bool SaveConfigIni(const std::wstring& account_id) {
  AppInfo* info = AppContext::Instance().appInfo;
  if (!info) {
    QLOG_ERR("config_ini", L"SaveConfigIni without AppInfo");
    return false;
  }
  return SaveConfigIni(*info, account_id, GetConfigIniPath());
}
