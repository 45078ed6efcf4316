/*
 * Runs the version check against the service and turns settings plus an installation folder into
 * update options. CheckForUpdate reads the installed code, asks the service host on the REST port,
 * and lets only a kOk reply reach the comparison.
 */
#include "updater/update_startup.h"

#include "framework/base/logger.h"
#include "updater/update_http_client.h"
#include "updater/update_paths.h"

namespace updater {

bool CheckForUpdate(const UpdateSettings& settings, const std::filesystem::path& install_folder,
                    VersionInfo* info) {
  std::wstring installed = ReadInstalledCode(ConfigIniPath(install_folder));
  UpdateHttpClient client(settings.rest_port);
  std::wstring reply = client.Get(settings.service_host, kVersionCheckPath);
  switch (ParseVersionReply(reply, info)) {
    case VersionReply::kEmpty:
      QLOG_APP("update", L"网络连接失败!! {0}{1}");
      return false;
    case VersionReply::kNoJson:
      QLOG_APP("update", L"无效响应格式!! {0}{1}");
      return false;
    case VersionReply::kRefused:
      return false;
    case VersionReply::kBadInfo:
      QLOG_WAR("update", L"version reply without usable info");
      return false;
    case VersionReply::kOk:
      break;
  }
  // Reached only on kOk, so info->current_code has been set; an empty installed code always counts
  // as needing an update.
  return NeedsUpdate(installed, info->current_code);
}

UpdateOptions MakeUpdateOptions(const UpdateSettings& settings, const std::filesystem::path& install_folder) {
  UpdateOptions options;
  options.install_folder = install_folder;
  options.work_folder = GetUpDataFolder();
  options.update_host = settings.update_host;
  options.update_port = settings.update_port;
  return options;
}

}  // namespace updater
