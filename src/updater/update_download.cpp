#include "updater/update_download.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

#include "framework/base/logger.h"

namespace updater {

namespace {

constexpr const char* kUserAgent = "DiduVO/1.0";
constexpr long kConnectTimeoutSeconds = 15;
// A transfer slower than 1 byte/s for a minute counts as dead.
constexpr long kLowSpeedSeconds = 60;

struct Sink {
  int fd = -1;
  std::uint64_t written = 0;
  std::uint64_t cap = 0;
  bool too_large = false;
  bool write_failed = false;
};

size_t OnData(char* data, size_t size, size_t count, void* user) {
  Sink* sink = static_cast<Sink*>(user);
  size_t bytes = size * count;
  if (sink->written + bytes > sink->cap) {
    sink->too_large = true;
    return 0;
  }
  const char* p = data;
  size_t left = bytes;
  while (left > 0) {
    ssize_t n = ::write(sink->fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      sink->write_failed = true;
      return 0;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  sink->written += bytes;
  return bytes;
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const std::atomic<bool>* cancel = static_cast<const std::atomic<bool>*>(user);
  return cancel && cancel->load() ? 1 : 0;
}

bool IsHttpUrl(const std::string& url) {
  return url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
}

}  // namespace

const char* DownloadResultName(DownloadResult result) {
  switch (result) {
    case DownloadResult::kOk: return "ok";
    case DownloadResult::kBadUrl: return "bad address";
    case DownloadResult::kNetworkError: return "network error";
    case DownloadResult::kHttpStatus: return "HTTP status";
    case DownloadResult::kTooLarge: return "too large";
    case DownloadResult::kFileError: return "file error";
    case DownloadResult::kCancelled: return "cancelled";
  }
  return "?";
}

DownloadResult DownloadToFile(const std::string& url, const std::filesystem::path& path, std::uint64_t max_bytes,
                              const std::atomic<bool>* cancel) {
  if (!IsHttpUrl(url)) return DownloadResult::kBadUrl;
  static std::once_flag curl_ready;
  std::call_once(curl_ready, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

  std::filesystem::path temp = path;
  temp += ".part";
  ::unlink(temp.c_str());
  Sink sink;
  sink.cap = max_bytes;
  sink.fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (sink.fd < 0) {
    QLOG_WAR("update_download", L"cannot create {0}") << temp.string();
    return DownloadResult::kFileError;
  }

  CURL* curl = curl_easy_init();
  DownloadResult result = DownloadResult::kNetworkError;
  long status = 0;
  if (curl) {
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, kUserAgent);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, kLowSpeedSeconds);
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(max_bytes));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnData);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(cancel));
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    CURLcode code = curl_easy_perform(curl);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    if (code == CURLE_ABORTED_BY_CALLBACK) {
      result = DownloadResult::kCancelled;
    } else if (sink.too_large || code == CURLE_FILESIZE_EXCEEDED) {
      result = DownloadResult::kTooLarge;
    } else if (sink.write_failed) {
      result = DownloadResult::kFileError;
    } else if (code != CURLE_OK) {
      QLOG_WAR("update_download", L"{0}: {1}") << url << curl_easy_strerror(code);
      result = DownloadResult::kNetworkError;
    } else if (status != 200) {
      result = DownloadResult::kHttpStatus;
    } else {
      result = DownloadResult::kOk;
    }
    curl_easy_cleanup(curl);
  }
  if (result == DownloadResult::kOk && ::fsync(sink.fd) != 0) result = DownloadResult::kFileError;
  if (::close(sink.fd) != 0 && result == DownloadResult::kOk) result = DownloadResult::kFileError;
  if (result == DownloadResult::kOk && ::rename(temp.c_str(), path.c_str()) != 0) result = DownloadResult::kFileError;
  if (result != DownloadResult::kOk) {
    ::unlink(temp.c_str());
    QLOG_WAR("update_download", L"{0} failed: {1} (status {2})") << url << DownloadResultName(result) << status;
  }
  return result;
}

}  // namespace updater
