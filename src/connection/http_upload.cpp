// The multipart upload on HttpClient: one local file to the service, which
// answers with the address it stored the file under.

#include <json/json.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>

#include "connection/http_client.h"
#include "connection/http_reply.h"
#include "connection/reply_json.h"
#include "connection/tcp_connection.h"
#include "framework/base/logger.h"
#include "framework/base/string_util.h"

namespace {

constexpr const char* kLogSource = "http_upload";
// The fixed delimiter between the parts of the multipart body; the Content-Type header and every
// part line repeat it.
constexpr const char* kBoundary = "71b23e4066ed";
// File bytes go out in slices of this size. For example, a 40000-byte file is sent as 16384, 16384
// and 7232 bytes.
constexpr std::size_t kSendSlice = 16384;
constexpr std::size_t kReplySlice = 4096;
// Caps both the connect and the I/O timeout of the upload. A client set to wait longer still gives
// up after 30 s here.
constexpr auto kUploadTimeout = std::chrono::milliseconds(30000);

// The extension of the file's own name, when it is a plain one; a dot in a
// folder name or an odd extension gives none, so no part of the local path
// reaches the service.
std::string SafeExtension(const std::string& path) {
  // Only the last path element is looked at. For example, "/tmp/a.b/photo" gives no extension,
  // while "/tmp/photo.JPG" gives ".JPG".
  std::string name = std::filesystem::u8path(path).filename().u8string();
  std::size_t dot = name.rfind('.');
  // A leading dot, as in ".profile", marks a hidden name rather than an extension, so it gives
  // none.
  if (dot == std::string::npos || dot == 0) return std::string();
  std::string ext = name.substr(dot + 1);
  // For example, "x.jpeg" passes, while "x.jp-g" or an extension over ten characters gives an
  // empty string.
  if (ext.empty() || ext.size() > 10) return std::string();
  for (char c : ext) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!plain) return std::string();
  }
  return "." + ext;
}

// The deleter lets the unique_ptr close the file on every return path.
struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// The address in the reply body: the first text of its array, which is the
// body itself or the array member of the body's object.
std::string AddressFromBody(const std::string& body) {
  Json::Value root;
  // An empty result is how every failure here reaches the caller, which treats it as a bad
  // response.
  if (!net::ParseJsonText(body, &root)) return std::string();
  try {
    const Json::Value* list = nullptr;
    if (root.isArray()) {
      list = &root;
    } else if (root.isObject()) {
      // The non-const operator[] adds a null "data" member when it is absent; the loop below then
      // passes over it because it is not an array.
      if (root["data"].isArray()) {
        list = &root["data"];
      } else {
        // The first array member in the order getMemberNames lists the names is taken.
        for (const auto& name : root.getMemberNames()) {
          if (root[name].isArray()) {
            list = &root[name];
            break;
          }
        }
      }
    }
    // An empty array or a first element that is not text gives no address.
    if (list == nullptr || list->empty() || !(*list)[0].isString()) return std::string();
    return (*list)[0].asString();
  } catch (const std::exception&) {
    return std::string();
  }
}

// Logs the text and hands it back, so the caller returns the same text as the upload's result.
std::wstring Fail(const std::wstring& text) {
  QLOG_APP(kLogSource, L"Upload failed: {0}") << text;
  return text;
}

}  // namespace

// Returns the stored address on success. On failure it returns an "ERROR" text, the cancel text or
// the timeout text, so callers must tell them apart by content.
std::wstring HttpClient::POST_upLoad(std::string filePath) {
  QLOG_APP(kLogSource, L"POST_upLoad: {0} {1}") << filePath;

  // Opened without blocking: a named pipe or a device must be refused, not
  // waited on. Folders and devices open here but are no file to upload.
  std::unique_ptr<std::FILE, FileCloser> file;
  int fd = ::open(filePath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  struct stat info {};
  // Only a regular file is wrapped in a FILE; anything else leaves fd open and is closed below.
  if (fd >= 0 && ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    file.reset(::fdopen(fd, "rb"));
    // Once fdopen owns the descriptor, fd is cleared so the close below does not close it twice.
    // When fdopen fails, fd is kept and closed.
    if (file) fd = -1;
  }
  if (fd >= 0) ::close(fd);
  if (!file) {
    QLOG_APP(kLogSource, L"Failed to open file: {0}") << filePath;
    return L"ERROR: Failed to open file";
  }
  long long size = -1;
  if (std::fseek(file.get(), 0, SEEK_END) == 0) size = ftello(file.get());
  // A size below 1 covers both an empty file and ftello failing with -1, so empty files are
  // refused.
  if (size < 1 || std::fseek(file.get(), 0, SEEK_SET) != 0) return L"ERROR: Invalid file size";

  std::vector<char> content;
  std::size_t read = 0;
  try {
    // A size too large to allocate throws bad_alloc. read then stays 0, which reports an
    // incomplete read instead of escaping.
    content.resize(static_cast<std::size_t>(size));
    read = std::fread(content.data(), 1, content.size(), file.get());
  } catch (const std::bad_alloc&) {
    read = 0;
  }
  // The file is closed before any network work. A file that shrank since it was measured shows up
  // as a short read.
  file.reset();
  if (read < static_cast<std::size_t>(size)) {
    QLOG_APP(kLogSource, L"File read incomplete: {0} of {1} bytes") << read << size;
    return L"ERROR: File read incomplete";
  }

  long long now_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
  // The name sent is the current time in milliseconds plus the safe extension. For example, 12345
  // ms and "photo.png" give "12345.png".
  std::string name = std::to_string(now_ms) + SafeExtension(filePath);

  // A text part named "cache" with the value 1 precedes the file.
  std::string first_part = std::string("--") + kBoundary +
                           "\r\nContent-Disposition: form-data; name=\"cache\"\r\n"
                           "Content-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n1\r\n";
  std::string file_head = std::string("--") + kBoundary +
                          "\r\nContent-Disposition: form-data; name=\"uploadfile\"; filename=\"" + name +
                          "\"\r\nContent-Type: application/octet-stream\r\n\r\n";
  std::string closing = std::string("\r\n--") + kBoundary + "--\r\n";
  // Content-Length counts everything after the header: both part heads, the file bytes and the
  // closing delimiter, but not the header itself.
  std::size_t body_length = first_part.size() + file_head.size() + content.size() + closing.size();
  // "Connection: close" has the service end the connection after its reply. A reply body without a
  // length can then end at the close.
  std::string header = "POST /lumora/chat/uploadImage HTTP/1.1\r\nHost: " + host +
                       "\r\nConnection: close\r\nAccept: */*\r\nPragma: no-cache\r\n"
                       "Content-Type: multipart/form-data; boundary=" +
                       kBoundary + "\r\nContent-Length: " + std::to_string(body_length) + "\r\n\r\n";

  net::TcpConnection connection;
  connection.SetCancel(cancel_);
  net::ConnectResult connected = connection.Connect(host, port, std::min(connect_timeout_, kUploadTimeout),
                                                    std::min(io_timeout_, kUploadTimeout));
  // Cancellation is checked before the connect result, so a cancelled connect reports the cancel
  // text rather than a socket error.
  if (connection.cancelled()) return Fail(nbase::UTF8ToUTF16(kCancelled));
  if (connected != net::ConnectResult::kOk) {
    return Fail(L"ERROR:" + std::to_wstring(connection.last_error()));
  }
  connection.SetNoDelay(true);

  // The && chain stops at the first failed send, and the loop condition carries that failure, so
  // no later part is sent after one fails.
  bool sent = SendAll(connection, header.data(), header.size()) &&
              SendAll(connection, first_part.data(), first_part.size()) &&
              SendAll(connection, file_head.data(), file_head.size());
  for (std::size_t offset = 0; sent && offset < content.size(); offset += kSendSlice) {
    sent = SendAll(connection, content.data() + offset, std::min(kSendSlice, content.size() - offset));
  }
  sent = sent && SendAll(connection, closing.data(), closing.size());
  if (!sent) return Fail(connection.cancelled() ? nbase::UTF8ToUTF16(kCancelled) : L"ERROR:-1");

  // The address is short; a reply over the exchange's bound is not one the
  // service sends.
  std::vector<char> raw(kRecvBufferSize);
  std::size_t used = 0;
  net::HttpReply reply;
  // failure is null on success or one of the named texts. used counts the bytes received, even
  // when the reply is incomplete.
  const char* failure = ReceiveReply(connection, raw.data(), raw.size(), kReplySlice, &used, &reply);
  connection.Close();
  // The order decides what the caller sees: a cancel first, then nothing received at all, then a
  // timeout, and only then a parsed reply.
  if (failure != nullptr && std::strcmp(failure, kCancelled) == 0) return Fail(nbase::UTF8ToUTF16(failure));
  if (used == 0) return Fail(L"ERROR:-1");
  if (failure != nullptr && std::strcmp(failure, kReplyTimedOut) == 0) return Fail(nbase::UTF8ToUTF16(failure));
  std::string address;
  // Only a complete reply with a 2xx status is searched. For example, status 200 gives 2, while
  // 404 gives 4 and counts as an invalid response.
  if (failure == nullptr && reply.status / 100 == 2) address = AddressFromBody(reply.body);
  if (address.empty()) {
    QLOG_APP(kLogSource, L"Invalid response format");
    return Fail(L"ERROR: Invalid response format");
  }
  std::wstring result = nbase::UTF8ToUTF16(address);
  QLOG_APP(kLogSource, L"Upload completed successfully: {0}") << result;
  return result;
}
