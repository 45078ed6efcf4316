/*
 * Parses the service's version-check reply and compares its code with the installed one.
 * ParseVersionReply finds the JSON body and requires a top-level code of 1. It then parses
 * data.info, itself a JSON string, for the current code and the release notes. Both sides are read
 * by ReadDecimal, so an installed "0042" equals an announced 42.
 */
#include "updater/version_check.h"

#include <json/json.h>

#include <climits>
#include <memory>

#include "framework/base/logger.h"
#include "framework/base/string_util.h"
#include "platform/ini_file.h"

namespace updater {

namespace {

// The installed code was read into a 15-character buffer.
constexpr std::size_t kInstalledCodeWidth = 14;

bool ParseJson(const std::string& text, Json::Value* out) {
  try {
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    // Syntax errors come back as false with their text dropped; the catch covers only exceptions.
    return reader->parse(text.data(), text.data() + text.size(), out, &errors);
  } catch (const std::exception& e) {
    QLOG_WAR("version_check", L"reply not readable: {0}") << e.what();
    return false;
  }
}

// Integers and decimal strings alike, as the service sends either.
int AsCode(const Json::Value& value) {
  try {
    if (value.isInt()) return value.asInt();
    if (value.isString()) return ReadDecimal(value.asString());
  } catch (const std::exception&) {
  }
  // Anything neither int nor string, a missing member included, reads as 0, so a reply without a
  // top-level code is kRefused.
  return 0;
}

}  // namespace

int ReadDecimal(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r' ||
                             text[i] == '\v' || text[i] == '\f'))
    ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    // Saturating at INT_MAX + 1 keeps long digit runs from overflowing while "-2147483648" still
    // reaches INT_MIN; "99999999999" clamps to INT_MAX.
    if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
  }
  if (negative) value = -value;
  if (value > INT_MAX) value = INT_MAX;
  if (value < INT_MIN) value = INT_MIN;
  return static_cast<int>(value);
}

VersionReply ParseVersionReply(const std::wstring& reply, VersionInfo* info) {
  if (reply.empty()) return VersionReply::kEmpty;
  // The JSON starts at the first "{" of the body; a "{" in a header line
  // must not be taken for it.
  std::size_t body = reply.find(L"\r\n\r\n");
  // With no blank line the whole reply is searched, as for a bare body.
  body = body == std::wstring::npos ? 0 : body + 4;
  std::size_t brace = reply.find(L'{', body);
  if (brace == std::wstring::npos) return VersionReply::kNoJson;
  Json::Value root;
  // Failing to parse here is kBadInfo, not kNoJson, since a brace was found.
  if (!ParseJson(nbase::UTF16ToUTF8(reply.substr(brace)), &root) || !root.isObject()) return VersionReply::kBadInfo;
  if (AsCode(root["code"]) != 1) return VersionReply::kRefused;
  const Json::Value& data = root["data"];
  if (!data.isObject() || !data["info"].isString()) return VersionReply::kBadInfo;
  Json::Value parsed;
  if (!ParseJson(data["info"].asString(), &parsed) || !parsed.isObject() || !parsed.isMember("code"))
    return VersionReply::kBadInfo;
  info->current_code = AsCode(parsed["code"]);
  info->content = parsed["content"].isString() ? parsed["content"].asString() : std::string();
  return VersionReply::kOk;
}

std::wstring ReadInstalledCode(const std::filesystem::path& config_ini) {
  std::wstring code = platform::GetPrivateProfileString(L"config", L"code", L"", config_ini);
  // e.g. a 20-character code keeps its first 14 characters.
  if (code.size() > kInstalledCodeWidth) code.resize(kInstalledCodeWidth);
  return code;
}

bool NeedsUpdate(const std::wstring& installed_code, int current_code) {
  if (installed_code.empty()) return true;
  return ReadDecimal(nbase::UTF16ToUTF8(installed_code)) != current_code;
}

std::filesystem::path ConfigIniPath(const std::filesystem::path& install_folder) {
  return install_folder / "resources" / "themes" / "default" / "SysFile" / "config.ini";
}

}  // namespace updater
