#pragma once
// The updater's two downloads (update list and archive).

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/download.h"

namespace updater {

using platform::DownloadResult;
using platform::DownloadResultName;

constexpr std::uint64_t kDefaultDownloadCap = 512ull * 1024 * 1024;

// Stores the resource at `url` in `path`. The body goes to a temporary file
// beside `path` that is renamed into place only when the whole body with
// status 200 arrived; on any failure `path` is left as it was. Setting
// `cancel` from another thread ends the transfer within about a second.
[[nodiscard]] DownloadResult DownloadToFile(const std::string& url, const std::filesystem::path& path,
                                            std::uint64_t max_bytes = kDefaultDownloadCap,
                                            const std::atomic<bool>* cancel = nullptr);

}  // namespace updater
