#pragma once
// Deciding whether to update: the installed version code from the client's
// config.ini against the current one the service announces.

#include <filesystem>
#include <string>

namespace updater {

// The version check's request path on the service host.
constexpr const char* kVersionCheckPath = "/lumora/mall/kefu/verCheck?device=3";

struct VersionInfo {
  int current_code = 0;
  // Release notes, one per line, UTF-8.
  std::string content;
};

enum class VersionReply {
  kOk,
  kEmpty,    // nothing came back
  kNoJson,   // no "{" in the reply (every "ERROR:" text)
  kRefused,  // top-level code is not 1
  kBadInfo,  // not JSON, or data.info missing or not JSON
};

// Reads the reply of the version check.
VersionReply ParseVersionReply(const std::wstring& reply, VersionInfo* info);

// Leading blanks, an optional sign, then digits up to the first other
// character; 0 without digits; clamped to the int range.
int ReadDecimal(const std::string& text);

// Section "config", key "code" of the client's config.ini, at most 14
// characters as the client always read it.
std::wstring ReadInstalledCode(const std::filesystem::path& config_ini);

// Any difference, higher or lower, means an update; no installed code too.
bool NeedsUpdate(const std::wstring& installed_code, int current_code);

// Installation folder + "resources/themes/default/SysFile/config.ini".
std::filesystem::path ConfigIniPath(const std::filesystem::path& install_folder);

}  // namespace updater
