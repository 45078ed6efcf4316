/*
 * Carries out one blocking HTTP/1.1 exchange per call. SendRequest connects a fresh TcpConnection
 * to the given host on the object's port, sends the whole request, and reads the reply through
 * ReceiveReply and ParseHttpReply. It returns the reply's head and body as wide text. The builders
 * (PostForm, PostWithToken, GetWithToken, Get) assemble the request line through BuildStart, add
 * token headers where needed and always Connection:close, then hand the request to SendRequest.
 * Each exchange sets last_status_, which OnlyOk reads, so OnlyOk must run right after the
 * SendRequest whose reply it filters.
 */
#include "connection/http_client.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <string_view>

#include "connection/http_form.h"
#include "connection/http_reply.h"
#include "connection/http_session.h"
#include "connection/tcp_connection.h"
#include "framework/base/logger.h"
#include "framework/base/string_util.h"
#include "framework/base/trace.h"

namespace {

constexpr const char* kLogSource = "http_client";
// Slice of each receive, as the service's replies are small.
constexpr std::size_t kRecvSlice = 2048;

std::wstring Widen(const std::string& text) { return nbase::UTF8ToUTF16(text); }

}  // namespace

HttpClient::HttpClient() : host(net::CurrentServiceHost()), port(net::RestPort()), recvBuffer(kRecvBufferSize, 0) {
  QLOG_APP(kLogSource, L"Http Client: {0} {1}") << host << port;
}

HttpClient::~HttpClient() = default;

void HttpClient::SetTimeouts(std::chrono::milliseconds connect_timeout, std::chrono::milliseconds io_timeout,
                             std::chrono::milliseconds reply_limit) {
  connect_timeout_ = connect_timeout;
  io_timeout_ = io_timeout;
  reply_limit_ = reply_limit;
}

// The host parameter hides the member of that name: the connection goes to the parameter, on the
// member port. last_status_ is reset first so that any failed exchange leaves 0 and OnlyOk gives
// "".
std::wstring HttpClient::SendRequest(std::string host, std::string request) {
  last_status_ = 0;
  net::TcpConnection connection;
  connection.SetCancel(cancel_);
  net::ConnectResult connected = connection.Connect(host, port, connect_timeout_, io_timeout_);
  // This check comes before the switch, so a cancel during connecting reports kCancelled whatever
  // result Connect gave.
  if (connection.cancelled()) return Widen(kCancelled);
  switch (connected) {
    case net::ConnectResult::kOk:
      break;
    case net::ConnectResult::kInvalidHost:
      QLOG_WAR(kLogSource, L"cannot resolve {0}") << host;
      return L"ERROR: Invalid host";
    case net::ConnectResult::kSocketFailed:
      QLOG_WAR(kLogSource, L"socket: {0}") << net::ErrorText(connection.last_error());
      return L"ERROR: Socket creation failed";
    case net::ConnectResult::kConnectFailed: {
      int code = connection.last_error();
      QLOG_WAR(kLogSource, L"connect to {0}:{1} failed: {2}") << host << port << net::ErrorText(code);
      // A failed connect carries the system code in its text; code 42, for example, gives
      // "ERROR:42 - " followed by that code's error text.
      return L"ERROR:" + std::to_wstring(code) + L" - " + Widen(net::ErrorText(code));
    }
  }

  nbase::Trace("HTTPSend:\n" + request + "\n");
  if (!HttpClient::SendAll(connection, request.data(), request.size())) {
    return connection.cancelled() ? Widen(kCancelled) : L"ERROR: Send failed";
  }

  std::fill(recvBuffer.begin(), recvBuffer.end(), 0);
  // The last byte stays zero, so the buffer is always a terminated text.
  std::size_t used = 0;
  net::HttpReply reply;
  const char* failure =
      ReceiveReply(connection, recvBuffer.data(), recvBuffer.size() - 1, kRecvSlice, &used, &reply);
  connection.Close();
  // A peer that closed before sending any byte yields the empty text rather than an "ERROR:" one;
  // neither holds the "{" callers look for.
  if (failure == nullptr && used == 0) {
    QLOG_WAR(kLogSource, L"{0} closed without a reply") << host;
    return std::wstring();
  }
  if (failure != nullptr) {
    QLOG_WAR(kLogSource, L"reply from {0}: {1} ({2} bytes)") << host << failure << used;
    return Widen(failure);
  }

  // The status is stored only for a whole, well-formed reply, which is what OnlyOk relies on.
  last_status_ = reply.status;
  std::string text = reply.head + reply.body;
  // A zero byte ends the text, as it always has for the callers.
  text.resize(std::strlen(text.c_str()));
  nbase::Trace("HTTPRevc:\n" + text + "\n");
  return Widen(text);
}

const char* HttpClient::ReceiveReply(net::TcpConnection& connection, char* buffer, std::size_t capacity,
                                     std::size_t slice, std::size_t* used, net::HttpReply* reply) const {
  *used = 0;
  net::HttpReplyState state = net::HttpReplyState::kIncomplete;
  // Each wait is bounded by the connection's time-out and by what is left
  // of the limit on the whole reply, so a peer sending a byte now and then
  // cannot hold the caller past that limit.
  const auto reply_end = std::chrono::steady_clock::now() + reply_limit_;
  // The whole buffer is parsed again after every read. The loop ends as soon as the parser says
  // the reply is complete or malformed.
  while (state == net::HttpReplyState::kIncomplete) {
    // This check runs before each read, so a full buffer holding an unfinished reply fails instead
    // of being cut short silently.
    if (*used == capacity) return "ERROR: Reply too large";
    long got = connection.Receive(buffer + *used, std::min(slice, capacity - *used), reply_end);
    if (got < 0) {
      if (connection.cancelled()) return kCancelled;
      return connection.timed_out() ? kReplyTimedOut : "ERROR: Receive failed";
    }
    *used += static_cast<std::size_t>(got);
    // A zero-byte read means the peer closed. Passing that lets a reply with neither length nor
    // chunking end at the close.
    state = net::ParseHttpReply(std::string_view(buffer, *used), got == 0, reply);
    if (got == 0 && state == net::HttpReplyState::kIncomplete) {
      return *used == 0 ? nullptr : "ERROR: Reply cut short";
    }
  }
  return state == net::HttpReplyState::kMalformed ? "ERROR: Malformed reply" : nullptr;
}

// Path and host must hold no CR, LF, NUL or space, since a space would split the request line. For
// example, "GET", "h", "/a" gives "GET /a HTTP/1.1\r\nHost:h\r\n".
std::string HttpClient::BuildStart(const char* method, const std::string& host, const std::string& path) const {
  if (!net::IsSafeRequestText(path) || path.find(' ') != std::string::npos || !net::IsSafeRequestText(host) ||
      host.find(' ') != std::string::npos) {
    QLOG_ERR(kLogSource, L"refused a request target or host that would break the request");
    return std::string();
  }
  return std::string(method) + " " + path + " HTTP/1.1\r\nHost:" + host + "\r\n";
}

std::string HttpClient::TokenHeaders(bool with_mcode) const {
  std::string token = net::CurrentToken();
  if (!net::IsSafeRequestText(token)) {
    QLOG_ERR(kLogSource, L"the agent's token holds a line break; not sent");
    return std::string();
  }
  std::string lines;
  // Only PostWithToken asks for the mcode line, which is derived from the current time in seconds.
  if (with_mcode) lines += "mcode:" + net::NewMcode(static_cast<long long>(std::time(nullptr))) + "\r\n";
  lines += "X-Token:" + token + "\r\n";
  return lines;
}

// A reply with any status other than exactly 200, such as 201, gives "". An "ERROR:" text also
// gives "", because its exchange left the status at 0.
std::wstring HttpClient::OnlyOk(const std::wstring& reply) const {
  return last_status_ == 200 ? reply : std::wstring();
}

std::wstring HttpClient::PostForm(std::string host, std::string path, std::string body) {
  std::string start = BuildStart("POST", host, path);
  if (start.empty()) return L"ERROR: Invalid request";
  // Content-Length counts the body's bytes; for example, "a=1&b=2" gives Content-Length:7.
  return SendRequest(host, start + "Content-Type:application/x-www-form-urlencoded\r\nContent-Length:" +
                               std::to_string(body.size()) + "\r\nConnection:close\r\n\r\n" + body);
}

std::wstring HttpClient::PostWithToken(std::string host, std::string path, std::string body) {
  std::string start = BuildStart("POST", host, path);
  std::string auth = TokenHeaders(true);
  // When either part is refused, nothing is sent and the caller gets "" rather than an "ERROR:"
  // text.
  if (start.empty() || auth.empty()) return std::wstring();
  return OnlyOk(SendRequest(host, start + auth + "Content-Type:application/x-www-form-urlencoded\r\nContent-Length:" +
                                      std::to_string(body.size()) + "\r\nConnection:close\r\n\r\n" + body));
}

std::wstring HttpClient::GetWithToken(std::string host, std::string path) {
  std::string start = BuildStart("GET", host, path);
  std::string auth = TokenHeaders(false);
  if (start.empty() || auth.empty()) return std::wstring();
  return OnlyOk(SendRequest(host, start + auth + "Connection:close\r\n\r\n"));
}

std::wstring HttpClient::Get(std::string host, std::string path) {
  std::string start = BuildStart("GET", host, path);
  if (start.empty()) return L"ERROR: Invalid request";
  return SendRequest(host, start + "Connection:close\r\n\r\n");
}

// This is static so that the upload code can send through its own connection and get the same
// logging.
bool HttpClient::SendAll(net::TcpConnection& connection, const char* data, std::size_t length) {
  if (connection.SendAll(data, length)) return true;
  QLOG_APP(kLogSource, L"Send failed, error: {0}") << connection.last_error();
  return false;
}
