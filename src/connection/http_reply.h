#pragma once
// Reads an HTTP/1.1 reply out of the bytes received so far. The service
// answers with Content-Length or chunked bodies in either case of hex digits,
// or with a body that ends when it closes the connection; anything else is
// refused rather than guessed at.

#include <cstddef>
#include <string>
#include <string_view>

namespace net {

struct HttpReply {
  int status = 0;
  // Status line and header lines, each with its line break, and the empty
  // line that ends them.
  std::string head;
  // The body with any chunk framing removed.
  std::string body;
};

enum class HttpReplyState {
  kIncomplete,  // more bytes are needed
  kComplete,
  kMalformed,   // not an HTTP reply, or framing that contradicts itself
};

// `closed` says the peer has ended the connection: a body without a length
// ends there, while a reply cut short stays incomplete.
HttpReplyState ParseHttpReply(std::string_view raw, bool closed, HttpReply* out);

// The value of the first header with that name (case-insensitive), trimmed;
// empty when absent.
std::string FindHeader(std::string_view head, std::string_view name);

}  // namespace net
