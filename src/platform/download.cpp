#include "platform/download.h"

#include <curl/curl.h>
#include <dlfcn.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <system_error>
#include <thread>

#include "framework/base/logger.h"
#include "framework/base/string_util.h"
#include "platform/local_name.h"

namespace platform {

namespace {

constexpr const char* kLogSource = "download";
constexpr const char* kUserAgent = "DiduVO/1.0";
constexpr long kConnectTimeoutSeconds = 15;
// How often a transfer looks at its cancel flag while it waits.
constexpr int kCancelTickMs = 100;

// The transfer library is loaded when the program sets it up rather than
// mapped at exec: it and the two dozen TLS, directory, ssh and name
// libraries it pulls in would hold the first window back by a long way.
constexpr const char* kTransferLibrary = "libcurl.so.4";

struct TransferLibrary {
  CURLcode (*global_init)(long flags) = nullptr;
  CURL* (*easy_init)() = nullptr;
  CURLcode (*easy_setopt)(CURL* curl, CURLoption option, ...) = nullptr;
  CURLcode (*easy_getinfo)(CURL* curl, CURLINFO info, ...) = nullptr;
  void (*easy_cleanup)(CURL* curl) = nullptr;
  const char* (*easy_strerror)(CURLcode code) = nullptr;
  CURLM* (*multi_init)() = nullptr;
  CURLMcode (*multi_add_handle)(CURLM* multi, CURL* curl) = nullptr;
  CURLMcode (*multi_remove_handle)(CURLM* multi, CURL* curl) = nullptr;
  CURLMcode (*multi_perform)(CURLM* multi, int* running) = nullptr;
  CURLMsg* (*multi_info_read)(CURLM* multi, int* left) = nullptr;
  CURLMcode (*multi_poll)(CURLM* multi, curl_waitfd* extra, unsigned int extra_count, int timeout_ms,
                          int* ready) = nullptr;
  CURLMcode (*multi_cleanup)(CURLM* multi) = nullptr;
};

// Filled once by InitTransferLibraries and never changed after.
TransferLibrary g_curl;

template <typename F>
bool Bind(void* library, const char* name, F* slot) {
  *slot = reinterpret_cast<F>(dlsym(library, name));
  return *slot != nullptr;
}

bool LoadTransferLibrary() {
  void* library = dlopen(kTransferLibrary, RTLD_NOW | RTLD_LOCAL);
  if (!library) return false;
  TransferLibrary& l = g_curl;
  return Bind(library, "curl_global_init", &l.global_init) && Bind(library, "curl_easy_init", &l.easy_init) &&
         Bind(library, "curl_easy_setopt", &l.easy_setopt) && Bind(library, "curl_easy_getinfo", &l.easy_getinfo) &&
         Bind(library, "curl_easy_cleanup", &l.easy_cleanup) &&
         Bind(library, "curl_easy_strerror", &l.easy_strerror) && Bind(library, "curl_multi_init", &l.multi_init) &&
         Bind(library, "curl_multi_add_handle", &l.multi_add_handle) &&
         Bind(library, "curl_multi_remove_handle", &l.multi_remove_handle) &&
         Bind(library, "curl_multi_perform", &l.multi_perform) &&
         Bind(library, "curl_multi_info_read", &l.multi_info_read) &&
         Bind(library, "curl_multi_poll", &l.multi_poll) && Bind(library, "curl_multi_cleanup", &l.multi_cleanup);
}

struct Sink {
  int fd = -1;
  std::uint64_t written = 0;
  std::uint64_t cap = 0;  // 0: none
  bool too_large = false;
  bool write_failed = false;
  int write_error = 0;  // errno of the failed write
};

// The errors a disk gives when it has no room for more.
bool IsShortOfSpace(int error) { return error == ENOSPC || error == EDQUOT || error == EFBIG; }

size_t OnData(char* data, size_t size, size_t count, void* user) {
  Sink* sink = static_cast<Sink*>(user);
  size_t bytes = size * count;
  if (sink->cap != 0 && sink->written + bytes > sink->cap) {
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
      sink->write_error = errno;
      return 0;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  sink->written += bytes;
  return bytes;
}

int OnProgress(void* user, curl_off_t total, curl_off_t received, curl_off_t, curl_off_t) {
  const DownloadOptions* options = static_cast<const DownloadOptions*>(user);
  if (options->progress) {
    options->progress(static_cast<std::uint64_t>(received), static_cast<std::uint64_t>(total));
  }
  return options->cancel && options->cancel->load() ? 1 : 0;
}

// Adds the configured certificate file to the store the system's bundle was
// loaded into, so both are trusted.
CURLcode TrustExtraCa(CURL*, void* ssl_ctx, void* ca_file) {
  X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(ssl_ctx));
  if (X509_STORE_load_locations(store, static_cast<const char*>(ca_file), nullptr) != 1) {
    QLOG_WAR(kLogSource, L"cannot load the certificates of {0}") << static_cast<const char*>(ca_file);
  }
  return CURLE_OK;
}

std::atomic<bool> g_libraries_ready{false};
// Set by EndTransfers; every transfer watches it besides its own flag.
std::atomic<bool> g_ending{false};
std::atomic<int> g_under_way{0};

bool Cancelled(const std::atomic<bool>* cancel) { return g_ending.load() || (cancel && cancel->load()); }

// curl_easy_perform, but a set cancel flag, or the program's end, ends even
// a silent transfer within a tick: the progress callback alone is called
// about once a second while nothing arrives.
CURLcode Perform(CURL* curl, const std::atomic<bool>* cancel) {
  CURLM* multi = g_curl.multi_init();
  if (!multi) return CURLE_OUT_OF_MEMORY;
  CURLcode code = CURLE_OK;
  if (g_curl.multi_add_handle(multi, curl) != CURLM_OK) {
    g_curl.multi_cleanup(multi);
    return CURLE_FAILED_INIT;
  }
  for (;;) {
    if (Cancelled(cancel)) {
      code = CURLE_ABORTED_BY_CALLBACK;
      break;
    }
    int running = 0;
    if (g_curl.multi_perform(multi, &running) != CURLM_OK) {
      code = CURLE_FAILED_INIT;
      break;
    }
    if (running == 0) {
      int left = 0;
      CURLMsg* message = g_curl.multi_info_read(multi, &left);
      code = message && message->msg == CURLMSG_DONE ? message->data.result : CURLE_FAILED_INIT;
      break;
    }
    if (g_curl.multi_poll(multi, nullptr, 0, kCancelTickMs, nullptr) != CURLM_OK) {
      code = CURLE_FAILED_INIT;
      break;
    }
  }
  g_curl.multi_remove_handle(multi, curl);
  g_curl.multi_cleanup(multi);
  return code;
}

DownloadOutcome Failure(DownloadResult result, long status, std::string reason) {
  DownloadOutcome outcome;
  outcome.result = result;
  outcome.http_status = status;
  outcome.reason = std::move(reason);
  return outcome;
}

DownloadOutcome FileFailure(long status, std::string reason, int error) {
  DownloadOutcome outcome = Failure(DownloadResult::kFileError, status, std::move(reason));
  outcome.short_of_space = IsShortOfSpace(error);
  return outcome;
}

bool IsSuccessStatus(long status, bool require_200) {
  return require_200 ? status == 200 : (status >= 200 && status < 300);
}

// Counts a transfer as under way for as long as it lives.
struct UnderWay {
  UnderWay() { g_under_way.fetch_add(1); }
  ~UnderWay() { g_under_way.fetch_sub(1); }
  UnderWay(const UnderWay&) = delete;
  UnderWay& operator=(const UnderWay&) = delete;
};

}  // namespace

bool EndTransfers(std::chrono::milliseconds limit) {
  // Set before the count is read: a transfer counted after it sees the
  // flag and backs out at once.
  g_ending.store(true);
  const auto until = std::chrono::steady_clock::now() + limit;
  while (g_under_way.load() > 0) {
    if (std::chrono::steady_clock::now() >= until) {
      QLOG_WAR(kLogSource, L"a transfer still runs at the program's end");
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

void ResumeTransfers() { g_ending.store(false); }

void InitTlsLibrary() {
  static std::once_flag once;
  // What the transfer library's own set-up asks of it, so that it finds
  // nothing left to do there.
  std::call_once(once, [] { OPENSSL_init_ssl(OPENSSL_INIT_LOAD_CONFIG, nullptr); });
}

void InitTransferLibraries() {
  InitTlsLibrary();
  static std::once_flag once;
  std::call_once(once, [] {
    if (!LoadTransferLibrary()) {
      QLOG_ERR(kLogSource, L"the transfer library cannot be loaded: {0}") << dlerror();
    } else if (g_curl.global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK) {
      g_libraries_ready.store(true);
    } else {
      QLOG_ERR(kLogSource, L"the transfer library did not start");
    }
  });
}

bool IsWebAddress(const std::string& url) {
  auto starts_with = [&url](const char* prefix) {
    std::size_t n = std::char_traits<char>::length(prefix);
    return url.size() >= n && nbase::AsciiLower(url.substr(0, n)) == prefix;
  };
  return starts_with("http://") || starts_with("https://");
}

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

DownloadOutcome DownloadFile(const std::string& url, const std::filesystem::path& path,
                             const DownloadOptions& options) {
  if (!IsWebAddress(url)) return Failure(DownloadResult::kBadUrl, 0, "not an http or https address");
  // Counted before the transfer looks at the program's end (in Perform).
  const UnderWay under_way;
  if (!g_libraries_ready.load()) {
    // Setting the libraries up here, on a worker, races with threads
    // already using the TLS library: the program's main must do it.
    QLOG_ERR(kLogSource, L"a download before the transfer libraries were set up");
    InitTransferLibraries();
    if (!g_libraries_ready.load()) return Failure(DownloadResult::kNetworkError, 0, "no transfer library");
  }

  std::filesystem::path temp_path;
  Sink sink;
  sink.cap = options.max_bytes;
  // Beside the target, so the final rename stays on one file system, under
  // a name that fits however long the target's is; made new, so nothing
  // planted there in advance is written through.
  sink.fd = CreateTemporarySibling(path, &temp_path);
  if (sink.fd < 0) {
    const int error = errno;
    return FileFailure(0, "cannot create a temporary file", error);
  }

  CURL* curl = g_curl.easy_init();
  DownloadOutcome outcome = Failure(DownloadResult::kNetworkError, 0, "cannot start a transfer");
  if (curl) {
    char error[CURL_ERROR_SIZE] = {0};
    g_curl.easy_setopt(curl, CURLOPT_URL, url.c_str());
    g_curl.easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    g_curl.easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    g_curl.easy_setopt(curl, CURLOPT_FOLLOWLOCATION, options.max_redirects > 0 ? 1L : 0L);
    g_curl.easy_setopt(curl, CURLOPT_MAXREDIRS, options.max_redirects);
    g_curl.easy_setopt(curl, CURLOPT_USERAGENT, kUserAgent);
    g_curl.easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    g_curl.easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
    g_curl.easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    g_curl.easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, options.stall_seconds);
    g_curl.easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    g_curl.easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!options.ca_file.empty()) {
      g_curl.easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, TrustExtraCa);
      g_curl.easy_setopt(curl, CURLOPT_SSL_CTX_DATA, const_cast<char*>(options.ca_file.c_str()));
    }
    if (options.max_bytes != 0) {
      g_curl.easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.max_bytes));
    }
    g_curl.easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnData);
    g_curl.easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    if (options.cancel || options.progress) {
      g_curl.easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnProgress);
      g_curl.easy_setopt(curl, CURLOPT_XFERINFODATA, const_cast<DownloadOptions*>(&options));
      g_curl.easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    }
    g_curl.easy_setopt(curl, CURLOPT_ERRORBUFFER, error);

    CURLcode code = Perform(curl, options.cancel);
    long status = 0;
    g_curl.easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    g_curl.easy_cleanup(curl);
    if (code == CURLE_ABORTED_BY_CALLBACK) {
      outcome = Failure(DownloadResult::kCancelled, status, "cancelled");
    } else if (sink.too_large || code == CURLE_FILESIZE_EXCEEDED) {
      outcome = Failure(DownloadResult::kTooLarge, status, "larger than allowed");
    } else if (sink.write_failed) {
      outcome = FileFailure(status, "write failed", sink.write_error);
    } else if (code != CURLE_OK) {
      outcome = Failure(DownloadResult::kNetworkError, status, error[0] ? error : g_curl.easy_strerror(code));
    } else if (!IsSuccessStatus(status, options.require_status_200)) {
      outcome = Failure(DownloadResult::kHttpStatus, status, "not a success status");
    } else {
      outcome = Failure(DownloadResult::kOk, status, std::string());
    }
  }
  // A file system may say only here that the body found no room.
  int flush_error = ::fsync(sink.fd) == 0 ? 0 : errno;
  if (::close(sink.fd) != 0 && flush_error == 0) flush_error = errno;
  if (outcome.ok() && flush_error != 0) outcome = FileFailure(outcome.http_status, "write failed", flush_error);
  if (outcome.ok()) {
    std::error_code rename_error;
    std::filesystem::rename(temp_path, path, rename_error);
    if (rename_error) outcome = Failure(DownloadResult::kFileError, outcome.http_status, "cannot rename into place");
  }
  if (!outcome.ok()) ::unlink(temp_path.c_str());
  return outcome;
}

}  // namespace platform
