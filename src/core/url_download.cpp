#include "core/url_download.h"

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "core/app_context.h"
#include "core/service_settings.h"
#include "framework/base/logger.h"
#include "framework/base/string_util.h"
#include "framework/base/trace.h"

namespace {

constexpr const char* kLogSource = "url_download";
constexpr const char* kUserAgent = "DiduVO/1.0";
constexpr long kConnectTimeoutSeconds = 15;
// A transfer slower than 1 byte a second for this long is given up.
constexpr long kStallSeconds = 30;

bool StartsWithNoCase(const std::string& text, const char* prefix) {
  std::size_t n = std::char_traits<char>::length(prefix);
  return text.size() >= n && nbase::AsciiLower(text.substr(0, n)) == prefix;
}

bool IsWebAddress(const std::string& url) {
  return StartsWithNoCase(url, "http://") || StartsWithNoCase(url, "https://");
}

void InitCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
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

size_t WriteToFile(char* data, size_t size, size_t count, void* file) {
  return std::fwrite(data, size, count, static_cast<std::FILE*>(file)) * size;
}

// A file beside the target, so the final rename stays on one file system.
std::FILE* OpenTemporary(const std::filesystem::path& target, std::string* temp_path) {
  std::string pattern = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
  int fd = mkstemp(pattern.data());
  if (fd < 0) return nullptr;
  std::FILE* file = fdopen(fd, "wb");
  if (file == nullptr) {
    ::close(fd);
    ::unlink(pattern.c_str());
    return nullptr;
  }
  *temp_path = pattern;
  return file;
}

}  // namespace

std::string FullMediaUrl(const std::string& address) {
  return IsWebAddress(address) ? address : baseUrl + address;
}

bool URLDownload(const std::string& url, const std::wstring& path) {
  if (!IsWebAddress(url)) {
    QLOG_WAR(kLogSource, L"refused an address that is not http or https");
    nbase::Trace("URLDownload Error\n");
    return false;
  }
  std::filesystem::path target = std::filesystem::u8path(nbase::UTF16ToUTF8(path));
  std::string temp_path;
  std::FILE* file = OpenTemporary(target, &temp_path);
  if (file == nullptr) {
    QLOG_WAR(kLogSource, L"cannot write beside {0}") << target.u8string();
    return false;
  }

  InitCurlOnce();
  CURL* curl = curl_easy_init();
  std::string ca_file = ui::ServiceSettings::Instance().ca_file;
  char error[CURL_ERROR_SIZE] = {0};
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, kUserAgent);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, kStallSeconds);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!ca_file.empty()) {
    curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, TrustExtraCa);
    curl_easy_setopt(curl, CURLOPT_SSL_CTX_DATA, ca_file.data());
  }
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteToFile);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, file);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);

  CURLcode result = curl_easy_perform(curl);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(curl);
  bool written = std::fflush(file) == 0 && ::fsync(fileno(file)) == 0;
  written = (std::fclose(file) == 0) && written;

  bool ok = result == CURLE_OK && status >= 200 && status < 300 && written;
  if (ok) {
    std::error_code rename_error;
    std::filesystem::rename(temp_path, target, rename_error);
    ok = !rename_error;
  }
  if (!ok) {
    ::unlink(temp_path.c_str());
    // The address may carry a customer's file name; the status and curl's
    // reason say enough.
    QLOG_WAR(kLogSource, L"download failed: status {0}, {1}")
        << status << (result != CURLE_OK ? std::string(error[0] ? error : curl_easy_strerror(result))
                                         : std::string(written ? "not a success status" : "write failed"));
    nbase::Trace("URLDownload Error\n");
  }
  return ok;
}
