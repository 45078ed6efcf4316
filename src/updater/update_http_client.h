#pragma once
// The updater's own small blocking HTTP/1.1 client for the version check:
// one GET, plain sockets, IPv4. The reply is parsed as HTTP (status line,
// headers, Content-Length or chunked body) within time limits and a size
// cap, so a slow or endless peer cannot hang or flood the updater.

#include <chrono>
#include <cstddef>
#include <string>

namespace updater {

class UpdateHttpClient {
 public:
  // Room the reply may take, head included.
  static constexpr std::size_t kMaxReplyBytes = 262400;

  explicit UpdateHttpClient(int port = 19090);

  void SetPort(int port) { port_ = port; }
  void SetTimeouts(std::chrono::milliseconds connect, std::chrono::milliseconds total) {
    connect_timeout_ = connect;
    total_timeout_ = total;
  }

  // "GET <path> HTTP/1.1", "Host:<host>", "Connection:close", lines ended
  // with CR LF. `path` comes encoded; a host or path holding a blank or a
  // control character is refused with an "ERROR:" text.
  std::wstring Get(const std::string& host, const std::string& path);
  // The reply's head and its decoded body (chunk sizes removed), or a text
  // starting with "ERROR:" when no whole reply came.
  std::wstring SendRequest(const std::string& host, const std::string& request);

 private:
  int port_;
  std::chrono::milliseconds connect_timeout_{10000};
  std::chrono::milliseconds total_timeout_{30000};
};

// Splits a received reply into head and decoded body. False when the
// reply is not HTTP or not whole (cut body, bad chunk). Exposed for tests.
bool DecodeHttpReply(const std::string& raw, bool connection_closed, std::string* head, std::string* body,
                     int* status);

}  // namespace updater
