/*
 * Fills UpdateSettings from the "Service" section of an INI file. Each host and port is checked
 * before it is stored. A missing or rejected value leaves the field as it was, and a rejected one
 * logs a warning. The trace file path is stored as read.
 */
#include "updater/update_settings.h"

#include "framework/base/logger.h"
#include "framework/base/string_util.h"
#include "platform/ini_file.h"

namespace updater {

namespace {

constexpr wchar_t kSection[] = L"Service";

// A host name or address, nothing that could smuggle a path or header in.
bool IsHost(const std::string& text) {
  // 253 characters is the longest a dotted host name may be written.
  if (text.empty() || text.size() > 253) return false;
  for (char c : text) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
    if (!ok) return false;
  }
  return true;
}

void ReadHost(const std::filesystem::path& file, const wchar_t* key, std::string* out) {
  std::string value = nbase::UTF16ToUTF8(platform::GetPrivateProfileString(kSection, key, L"", file));
  // An absent key reads as empty and is skipped without a warning, so only a value that is present
  // but bad gets logged.
  if (value.empty()) return;
  if (IsHost(value)) {
    *out = value;
  } else {
    QLOG_WAR("update_settings", L"[Service] {0} is not a host name; keeping the default") << key;
  }
}

void ReadPort(const std::filesystem::path& file, const wchar_t* key, int* out) {
  // The field's current value is passed as the INI default, so a missing key returns it unchanged
  // and it passes the range check.
  int value = platform::GetPrivateProfileInt(kSection, key, *out, file);
  if (value >= 1 && value <= 65535) {
    *out = value;
  } else {
    QLOG_WAR("update_settings", L"[Service] {0} is not a port; keeping the default") << key;
  }
}

}  // namespace

void UpdateSettings::Load(const std::filesystem::path& config_ini) {
  ReadHost(config_ini, L"service_host", &service_host);
  ReadPort(config_ini, L"rest_port", &rest_port);
  ReadHost(config_ini, L"update_host", &update_host);
  ReadPort(config_ini, L"update_port", &update_port);
  trace_file = nbase::UTF16ToUTF8(platform::GetPrivateProfileString(kSection, L"trace_file", L"", config_ini));
}

}  // namespace updater
