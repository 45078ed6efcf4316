#pragma once
// The updater's two downloads (update list and archive) over libcurl.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>

namespace updater {

enum class DownloadResult {
  kOk,
  kBadUrl,        // not http or https
  kNetworkError,  // no connection, time-out, cut transfer
  kHttpStatus,    // an answer other than 200
  kTooLarge,      // more than the cap
  kFileError,     // the local file cannot be written
  kCancelled,     // `cancel` was set while the transfer ran
};

constexpr std::uint64_t kDefaultDownloadCap = 512ull * 1024 * 1024;

// Stores the resource at `url` in `path`. The body goes to a temporary file
// beside `path` that is renamed into place only when the whole body with
// status 200 arrived; on any failure `path` is left as it was. Setting
// `cancel` from another thread ends the transfer within about a second.
[[nodiscard]] DownloadResult DownloadToFile(const std::string& url, const std::filesystem::path& path,
                                            std::uint64_t max_bytes = kDefaultDownloadCap,
                                            const std::atomic<bool>* cancel = nullptr);

const char* DownloadResultName(DownloadResult result);

}  // namespace updater
