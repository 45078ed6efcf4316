/*
 * Wraps the platform downloader with the service settings. Each call picks the certificate file
 * and a size cap by use, passes cancellation and progress through, and logs failures. URLDownload
 * is the boolean form over DownloadMedia.
 */
#include "core/url_download.h"

#include <filesystem>

#include "core/app_context.h"
#include "core/service_settings.h"
#include "framework/base/logger.h"
#include "framework/base/string_util.h"
#include "framework/base/trace.h"
#include "platform/download.h"

namespace {

constexpr const char* kLogSource = "url_download";

}  // namespace

std::string FullMediaUrl(const std::string& address) {
  // For example, a relative "/a.png" becomes baseUrl + "/a.png".
  return platform::IsWebAddress(address) ? address : baseUrl + address;
}

bool URLDownload(const std::string& url, const std::wstring& path, DownloadUse use, const std::atomic<bool>* cancel) {
  // The wide path is turned into UTF-8 and built with u8path, so the file system path comes from
  // its UTF-8 form.
  return DownloadMedia(url, std::filesystem::u8path(nbase::UTF16ToUTF8(path)), use, cancel).ok();
}

platform::DownloadOutcome DownloadMedia(const std::string& url, const std::filesystem::path& path, DownloadUse use,
                                        const std::atomic<bool>* cancel, DownloadProgress progress) {
  const ui::ServiceSettings& settings = ui::ServiceSettings::Instance();
  platform::DownloadOptions options;
  options.cancel = cancel;
  options.progress = std::move(progress);
  options.ca_file = settings.ca_file;
  // kPicture, and any use other than kFile, takes the picture limit.
  options.max_bytes = use == DownloadUse::kFile ? settings.file_download_limit : settings.picture_download_limit;
  platform::DownloadOutcome outcome = platform::DownloadFile(url, path, options);
  if (!outcome.ok()) {
    // The address may carry a customer's file name; the status and the
    // reason say enough.
    QLOG_WAR(kLogSource, L"download failed: status {0}, {1}") << outcome.http_status << outcome.reason;
    nbase::Trace("URLDownload Error\n");
  }
  return outcome;
}
