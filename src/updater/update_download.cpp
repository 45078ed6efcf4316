#include "updater/update_download.h"

#include "framework/base/logger.h"

namespace updater {

DownloadResult DownloadToFile(const std::string& url, const std::filesystem::path& path, std::uint64_t max_bytes,
                              const std::atomic<bool>* cancel) {
  platform::DownloadOptions options;
  options.max_bytes = max_bytes;
  options.cancel = cancel;
  // An update gives a stalled transfer a full minute before it counts as dead.
  options.stall_seconds = 60;
  options.require_status_200 = true;
  platform::DownloadOutcome outcome = platform::DownloadFile(url, path, options);
  if (!outcome.ok()) {
    QLOG_WAR("update_download", L"{0} failed: {1} (status {2}, {3})")
        << url << DownloadResultName(outcome.result) << outcome.http_status << outcome.reason;
  }
  return outcome.result;
}

}  // namespace updater
