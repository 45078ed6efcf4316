/*
 * Performs one blocking HTTP/1.1 request over IPv4 sockets. Get screens the host and path, builds
 * the request and passes it to SendRequest. SendRequest resolves the host, connects within a
 * bounded wait, sends, then reads until DecodeHttpReply accepts a whole reply, the deadline passes
 * or the size cap is hit. One deadline taken from total_timeout_ bounds the whole exchange. Every
 * failure comes back as a wide text starting with "ERROR:"; success returns the head plus the
 * decoded body as UTF-16.
 */
#include "updater/update_http_client.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "framework/base/logger.h"
#include "framework/base/string_util.h"
#include "framework/base/trace.h"

namespace updater {

namespace {

using Clock = std::chrono::steady_clock;

// Clamped at 0, so a passed deadline gives poll a zero wait (return at once) instead of a negative
// one, which poll treats as waiting forever.
int MillisLeft(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// Closes its descriptor on scope exit, so every early return in SendRequest releases the socket;
// copies are deleted so no descriptor is closed twice.
class Socket {
 public:
  Socket() = default;
  ~Socket() {
    if (fd_ >= 0) ::close(fd_);
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  int fd_ = -1;
};

// Returns 0 or an errno value.
int Connect(Socket* socket, const sockaddr_in& address, Clock::time_point deadline) {
  // Non-blocking, so connect returns EINPROGRESS and poll bounds the wait instead of the system's
  // own connect timeout.
  socket->fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (socket->fd_ < 0) return errno;
  if (::connect(socket->fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return 0;
  if (errno != EINPROGRESS) return errno;
  pollfd p{socket->fd_, POLLOUT, 0};
  int ready = ::poll(&p, 1, MillisLeft(deadline));
  if (ready == 0) return ETIMEDOUT;
  if (ready < 0) return errno;
  // Once the socket is writable, SO_ERROR holds the connect's outcome: 0 on success, otherwise an
  // errno such as ECONNREFUSED.
  int error = 0;
  socklen_t size = sizeof error;
  ::getsockopt(socket->fd_, SOL_SOCKET, SO_ERROR, &error, &size);
  return error;
}

bool SendAll(int fd, const std::string& data, Clock::time_point deadline) {
  std::size_t sent = 0;
  while (sent < data.size()) {
    // MSG_NOSIGNAL turns a send to a closed peer into an EPIPE error instead of a SIGPIPE that
    // would end the process.
    ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
      continue;
    }
    // A zero write, EAGAIN or EINTR waits for room until the deadline; a poll timeout or error
    // ends the send as failed.
    if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
    pollfd p{fd, POLLOUT, 0};
    if (::poll(&p, 1, MillisLeft(deadline)) <= 0) return false;
  }
  return true;
}

bool ParseHex(const std::string& text, std::size_t* value) {
  std::size_t v = 0;
  std::size_t digits = 0;
  for (char c : text) {
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else break;
    // If v is above the maximum shifted right by four, v * 16 would wrap, so the size is refused.
    // Parsing stops at the first non-hex character, so "1a;ext" gives 26.
    if (v > (static_cast<std::size_t>(-1) >> 4)) return false;
    v = v * 16 + static_cast<std::size_t>(d);
    ++digits;
  }
  *value = v;
  return digits > 0;
}

// For example, "5\r\nhello\r\n0\r\n\r\n" appends "hello" and stops at the zero size. A size line,
// data or CR LF not yet fully received returns false, which the read loop takes as "not whole
// yet".
bool DecodeChunked(const std::string& raw, std::size_t pos, std::string* body) {
  for (;;) {
    std::size_t line_end = raw.find("\r\n", pos);
    if (line_end == std::string::npos) return false;
    std::size_t size = 0;
    // A chunk extension after ";" is allowed and ignored.
    if (!ParseHex(nbase::StringTrim(raw.substr(pos, line_end - pos)), &size)) return false;
    pos = line_end + 2;
    if (size == 0) return true;  // trailers, if any, are not needed
    // Compared with the bytes remaining rather than pos + size, so a huge chunk size cannot
    // overflow the sum.
    if (size > raw.size() - pos) return false;
    body->append(raw, pos, size);
    pos += size;
    if (raw.compare(pos, 2, "\r\n") != 0) return false;
    pos += 2;
  }
}

}  // namespace

bool DecodeHttpReply(const std::string& raw, bool connection_closed, std::string* head, std::string* body,
                     int* status) {
  std::size_t head_end = raw.find("\r\n\r\n");
  // Nothing is parsed until the blank line ending the head has arrived.
  if (head_end == std::string::npos || raw.compare(0, 5, "HTTP/") != 0) return false;
  *head = raw.substr(0, head_end + 4);
  std::size_t blank = head->find(' ');
  if (blank == std::string::npos) return false;
  *status = std::atoi(head->c_str() + blank + 1);
  if (*status < 100 || *status > 999) return false;

  bool chunked = false;
  long long length = -1;
  // The head ends in CR LF CR LF, so this find and each one in the loop always succeed; header
  // lines lie between the status line and head_end.
  std::size_t line = head->find("\r\n") + 2;
  while (line < head_end) {
    std::size_t next = head->find("\r\n", line);
    std::string field = head->substr(line, next - line);
    line = next + 2;
    std::size_t colon = field.find(':');
    if (colon == std::string::npos) continue;
    std::string name = nbase::AsciiLower(nbase::StringTrim(field.substr(0, colon)));
    std::string value = nbase::AsciiLower(nbase::StringTrim(field.substr(colon + 1)));
    if (name == "transfer-encoding" && value.find("chunked") != std::string::npos) chunked = true;
    if (name == "content-length") {
      char* end = nullptr;
      length = std::strtoll(value.c_str(), &end, 10);
      // The trimmed value must be all digits: "12abc" or a negative length rejects the whole
      // reply. With repeated fields the last one counts.
      if (end == value.c_str() || *end != '\0' || length < 0) return false;
    }
  }
  std::size_t start = head_end + 4;
  body->clear();
  // Chunked encoding takes precedence over any Content-Length.
  if (chunked) return DecodeChunked(raw, start, body);
  if (length >= 0) {
    // Fewer bytes than declared means not whole yet; bytes past the length are dropped.
    if (raw.size() - start < static_cast<std::size_t>(length)) return false;
    body->assign(raw, start, static_cast<std::size_t>(length));
    return true;
  }
  // Neither: the body runs until the server closes.
  body->assign(raw, start, std::string::npos);
  // With neither framing, only a closed connection proves the body is complete, so the in-loop
  // call with false never accepts such a reply.
  return connection_closed;
}

UpdateHttpClient::UpdateHttpClient(int port) : port_(port) {}

std::wstring UpdateHttpClient::Get(const std::string& host, const std::string& path) {
  // Both go into the request's lines as they are: a blank or a control
  // character (a line break in a setting) would break them.
  for (const std::string* text : {&host, &path}) {
    for (unsigned char c : *text) {
      // Bytes up to 0x20 cover the blank, CR, LF and every other control character; 0x7F is DEL.
      if (c <= 0x20 || c == 0x7F) {
        QLOG_WAR("update_http", L"refused a host or target that would break the request");
        return L"ERROR:invalid request";
      }
    }
  }
  std::string request = "GET " + path + " HTTP/1.1\r\nHost:" + host + "\r\nConnection:close\r\n\r\n";
  return SendRequest(host, request);
}

std::wstring UpdateHttpClient::SendRequest(const std::string& host, const std::string& request) {
  Clock::time_point deadline = Clock::now() + total_timeout_;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port_));
  // An IPv4 literal is used as it is; otherwise the first IPv4 address getaddrinfo returns.
  if (::inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found) {
      QLOG_WAR("update_http", L"cannot resolve {0}") << host;
      return L"ERROR:";
    }
    address.sin_addr = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
    ::freeaddrinfo(found);
  }

  Socket socket;
  // The connect may use only the earlier of the overall deadline and its own limit.
  Clock::time_point connect_deadline = std::min(deadline, Clock::now() + connect_timeout_);
  if (int error = Connect(&socket, address, connect_deadline)) return L"ERROR:" + std::to_wstring(error);
  if (!SendAll(socket.fd_, request, deadline)) return L"ERROR:send";
  nbase::Trace("HTTPSend:\n" + request + "\n");

  std::string raw;
  std::string head, body;
  int status = 0;
  char buffer[2048];
  bool closed = false;
  for (;;) {
    // Stop as soon as a whole reply is here, even if the peer keeps the
    // connection open.
    if (DecodeHttpReply(raw, false, &head, &body, &status)) break;
    pollfd p{socket.fd_, POLLIN, 0};
    int wait = MillisLeft(deadline);
    // A wait of 0 means the deadline passed; poll is then skipped instead of being spun with a
    // zero timeout.
    if (wait == 0 || ::poll(&p, 1, wait) <= 0) {
      QLOG_WAR("update_http", L"no whole reply from {0} in time") << host;
      return L"ERROR:timeout";
    }
    ssize_t n = ::recv(socket.fd_, buffer, sizeof buffer, 0);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    // An orderly close (0) and any other receive error both end reading; what arrived is then
    // decoded with connection_closed true.
    if (n <= 0) {
      closed = true;
      break;
    }
    // Checked before appending, so raw never grows past kMaxReplyBytes.
    if (raw.size() + static_cast<std::size_t>(n) > kMaxReplyBytes) {
      QLOG_WAR("update_http", L"reply from {0} too large") << host;
      return L"ERROR:too large";
    }
    raw.append(buffer, static_cast<std::size_t>(n));
  }
  if (closed && !DecodeHttpReply(raw, true, &head, &body, &status)) {
    QLOG_WAR("update_http", L"incomplete reply from {0}") << host;
    return L"ERROR:incomplete reply";
  }
  std::string text = head + body;
  nbase::Trace("HTTPRecive:\n" + text + "\n");
  return nbase::UTF8ToUTF16(text);
}

}  // namespace updater
