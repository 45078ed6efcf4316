/*
 * Reads one HTTP/1.1 request from a Stream into a SeenRequest and builds replies that end when the
 * connection closes. ReadHttpRequest gathers bytes until the blank line, checking line ends as
 * they arrive. It hands the head to ParseHead, settles on a single Content-Length through
 * ParseLength, and reads exactly that many body bytes. HttpReply and HttpReplyHead frame each
 * answer with Content-Length and Connection: close.
 */
#include "peer/peer_http_message.h"

#include <cstdlib>

#include "framework/base/string_util.h"

namespace peer {

namespace {

// Only digits are accepted, at most 18 of them, so the result cannot overflow a 64-bit size_t. An
// empty value, a sign or spaces make the length unreadable.
bool ParseLength(const std::string& text, size_t* value) {
  if (text.empty() || text.size() > 18) return false;
  size_t result = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    result = result * 10 + static_cast<size_t>(c - '0');
  }
  *value = result;
  return true;
}

// Every CR in data[from, to) is followed by LF and every LF follows a CR; a
// CR at the very end may still get its LF.
bool LineEndsAreCrLf(const std::string& data, size_t from, size_t to) {
  for (size_t i = from; i < to; ++i) {
    if (data[i] == '\n' && (i == 0 || data[i - 1] != '\r')) return false;
    // A CR as the very last byte read passes, since its LF may come with the next read.
    if (data[i] == '\r' && i + 1 < data.size() && data[i + 1] != '\n') return false;
  }
  return true;
}

// `head` runs up to, not including, the CR LF CR LF that ends it; every
// line end in it is CR LF.
bool ParseHead(const std::string& head, SeenRequest* request) {
  size_t line_end = head.find("\r\n");
  std::string request_line = head.substr(0, line_end);
  size_t first = request_line.find(' ');
  size_t second = request_line.rfind(' ');
  // rfind finds the last space, so a target cannot hold spaces. With only one space, first equals
  // second and the line is refused. Example: "GET /a?b=1 HTTP/1.1" gives first 3 and second 10, so
  // the target is "/a?b=1".
  if (first == std::string::npos || second == first) return false;
  request->method = request_line.substr(0, first);
  request->target = request_line.substr(first + 1, second - first - 1);
  if (request_line.compare(second + 1, 7, "HTTP/1.") != 0) return false;
  if (request->target.empty() || request->target[0] != '/') return false;
  size_t mark = request->target.find('?');
  // The path is everything before the first '?' and the query is everything after it, so "/a?b=1"
  // yields "/a" and "b=1". Without a '?' the query is empty.
  request->path = request->target.substr(0, mark);
  request->query = mark == std::string::npos ? std::string() : request->target.substr(mark + 1);

  // With no CR LF, the head is the request line alone and no header lines follow.
  size_t pos = line_end == std::string::npos ? head.size() : line_end + 2;
  while (pos < head.size()) {
    size_t end = head.find("\r\n", pos);
    if (end == std::string::npos) end = head.size();
    std::string line = head.substr(pos, end - pos);
    pos = end + 2;
    size_t colon = line.find(':');
    if (colon == std::string::npos || colon == 0) return false;
    std::string name = line.substr(0, colon);
    // Refuses a line with an empty name or with whitespace in the name, such as "Host :". Values
    // are trimmed, and duplicate names are kept in arrival order.
    if (name.find_first_of(" \t\r") != std::string::npos) return false;
    request->headers.emplace_back(name, nbase::StringTrim(line.substr(colon + 1)));
  }
  return true;
}

}  // namespace

RequestRead ReadHttpRequest(Stream& stream, const RequestLimits& limits, SeenRequest* request) {
  std::string data;
  size_t head_end = std::string::npos;
  char buffer[16384];
  while (head_end == std::string::npos) {
    long got = stream.Read(buffer, sizeof buffer);
    if (got <= 0) return RequestRead::kClosed;
    // The search starts three bytes back, so a terminator split across reads, "\r\n\r" and then
    // "\n", is still found.
    size_t scan_from = data.size() >= 3 ? data.size() - 3 : 0;
    data.append(buffer, static_cast<size_t>(got));
    head_end = data.find("\r\n\r\n", scan_from);
    // Lines end with CR LF and nothing else. Refused at once, so that a
    // client ending its lines with LF alone hears so instead of waiting.
    size_t checked_to = head_end == std::string::npos ? data.size() : head_end + 4;
    if (!LineEndsAreCrLf(data, scan_from, checked_to)) return RequestRead::kBadRequest;
    // While no terminator has arrived, gathering more than max_header_bytes ends the read instead
    // of buffering without bound.
    if (head_end == std::string::npos && data.size() > limits.max_header_bytes) return RequestRead::kTooLarge;
  }
  const size_t body_start = head_end + 4;
  // Catches a head that ended in the same read that pushed it past the bound.
  if (head_end > limits.max_header_bytes) return RequestRead::kTooLarge;
  if (!ParseHead(data.substr(0, head_end), request)) return RequestRead::kBadRequest;

  size_t length = 0;
  bool have_length = false;
  for (const auto& [name, value] : request->headers) {
    // Any Transfer-Encoding is refused, so the body is framed only by Content-Length. With no
    // Content-Length the body is empty.
    if (nbase::AsciiEqualsIgnoreCase(name, "Transfer-Encoding")) return RequestRead::kBadRequest;
    if (!nbase::AsciiEqualsIgnoreCase(name, "Content-Length")) continue;
    size_t this_length = 0;
    if (!ParseLength(value, &this_length)) return RequestRead::kBadRequest;
    // Two different lengths would let the two sides disagree on the body.
    if (have_length && this_length != length) return RequestRead::kBadRequest;
    length = this_length;
    have_length = true;
  }
  // When body_limit is set it picks the bound for this request; otherwise the fixed max_body_bytes
  // applies.
  size_t max_body = limits.body_limit ? limits.body_limit(*request) : limits.max_body_bytes;
  if (length > max_body) return RequestRead::kTooLarge;
  request->body = data.substr(body_start);
  // Bytes that arrived with the head beyond the declared length are dropped.
  if (request->body.size() > length) request->body.resize(length);
  request->body.reserve(length);
  while (request->body.size() < length) {
    long got = stream.Read(buffer, std::min(sizeof buffer, length - request->body.size()));
    if (got <= 0) return RequestRead::kClosed;
    request->body.append(buffer, static_cast<size_t>(got));
  }
  return RequestRead::kOk;
}

// Codes not listed here get the word "Status".
const char* ReasonPhrase(int status) {
  switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 413: return "Payload Too Large";
    case 500: return "Internal Server Error";
    default: return "Status";
  }
}

std::string HttpReplyHead(int status, const std::string& content_type, size_t content_length) {
  std::string head = "HTTP/1.1 " + std::to_string(status) + " " + ReasonPhrase(status) + "\r\n";
  head += "Content-Type: " + content_type + "\r\n";
  head += "Content-Length: " + std::to_string(content_length) + "\r\n";
  head += "Connection: close\r\n\r\n";
  return head;
}

std::string HttpReply(int status, const std::string& content_type, const std::string& body) {
  return HttpReplyHead(status, content_type, body.size()) + body;
}

}  // namespace peer
