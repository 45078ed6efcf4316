#pragma once
// Reading one HTTP/1.1 request off a stream, with bounds, and writing the
// replies the service gives.

#include <functional>
#include <string>

#include "peer/peer_state.h"
#include "peer/peer_stream.h"

namespace peer {

enum class RequestRead {
  kOk,
  kClosed,      // the client went away before a whole request arrived
  kBadRequest,  // not HTTP, or a header we cannot trust
  kTooLarge,    // header or body over the bound
};

struct RequestLimits {
  size_t max_header_bytes = 64 * 1024;
  size_t max_body_bytes = 1024 * 1024;
  // When set, decides the body bound from the request line and headers
  // (uploads may be far larger than form posts).
  std::function<size_t(const SeenRequest&)> body_limit;
};

// Fills method, target, path, query, headers and body. Bodies need a
// Content-Length; chunked requests are refused as bad.
RequestRead ReadHttpRequest(Stream& stream, const RequestLimits& limits, SeenRequest* request);

// A reply as a server means to give it, before any scripted fault.
struct HttpAnswer {
  int status = 200;
  std::string content_type;
  std::string body;
};

// A complete reply with Content-Length and "Connection: close": the
// client reads until the server closes.
std::string HttpReply(int status, const std::string& content_type, const std::string& body);
std::string HttpReplyHead(int status, const std::string& content_type, size_t content_length);
const char* ReasonPhrase(int status);

}  // namespace peer
