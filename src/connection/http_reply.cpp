#include "connection/http_reply.h"

#include <cctype>
#include <cstdint>
#include <limits>

namespace net {
namespace {

constexpr std::string_view kLineEnd = "\r\n";

bool IEquals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// "HTTP/1.x NNN reason": exactly three digits, nothing glued to them.
int ParseStatusLine(std::string_view line) {
  if (line.size() < 12 || line.substr(0, 7) != "HTTP/1." || !std::isdigit(static_cast<unsigned char>(line[7])) ||
      line[8] != ' ')
    return -1;
  std::string_view code = line.substr(9, 3);
  for (char c : code) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return -1;
  }
  if (line.size() > 12 && line[12] != ' ') return -1;
  return (code[0] - '0') * 100 + (code[1] - '0') * 10 + (code[2] - '0');
}

bool ParseDecimal(std::string_view text, std::uint64_t* value) {
  if (text.empty() || text.size() > 18) return false;
  std::uint64_t v = 0;
  for (char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    v = v * 10 + static_cast<unsigned>(c - '0');
  }
  *value = v;
  return true;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Chunk size line: hex digits, optionally followed by ";extensions".
bool ParseChunkSize(std::string_view line, std::uint64_t* size) {
  std::size_t semi = line.find(';');
  std::string_view digits = Trim(line.substr(0, semi));
  if (digits.empty() || digits.size() > 15) return false;
  std::uint64_t v = 0;
  for (char c : digits) {
    int d = HexDigit(c);
    if (d < 0) return false;
    v = v * 16 + static_cast<unsigned>(d);
  }
  *size = v;
  return true;
}

HttpReplyState DecodeChunked(std::string_view data, std::string* body) {
  body->clear();
  std::size_t pos = 0;
  for (;;) {
    std::size_t eol = data.find(kLineEnd, pos);
    if (eol == std::string_view::npos) return HttpReplyState::kIncomplete;
    std::uint64_t size = 0;
    if (!ParseChunkSize(data.substr(pos, eol - pos), &size)) return HttpReplyState::kMalformed;
    pos = eol + kLineEnd.size();
    if (size == 0) {
      // Trailer lines up to the empty line; their content is not used.
      for (;;) {
        std::size_t end = data.find(kLineEnd, pos);
        if (end == std::string_view::npos) return HttpReplyState::kIncomplete;
        if (end == pos) return HttpReplyState::kComplete;
        pos = end + kLineEnd.size();
      }
    }
    if (data.size() - pos < size + kLineEnd.size()) {
      return HttpReplyState::kIncomplete;
    }
    body->append(data.substr(pos, size));
    pos += size;
    if (data.substr(pos, kLineEnd.size()) != kLineEnd) return HttpReplyState::kMalformed;
    pos += kLineEnd.size();
  }
}

}  // namespace

std::string FindHeader(std::string_view head, std::string_view name) {
  std::size_t pos = head.find(kLineEnd);
  while (pos != std::string_view::npos) {
    pos += kLineEnd.size();
    std::size_t eol = head.find(kLineEnd, pos);
    if (eol == std::string_view::npos || eol == pos) break;
    std::string_view line = head.substr(pos, eol - pos);
    std::size_t colon = line.find(':');
    if (colon != std::string_view::npos && IEquals(Trim(line.substr(0, colon)), name))
      return std::string(Trim(line.substr(colon + 1)));
    pos = eol;
  }
  return {};
}

namespace {

// One head (status line, header lines, empty line) at the start of `raw`:
// its status, its text with obsolete line folding joined into single lines,
// and how many bytes of `raw` it took.
HttpReplyState ReadHead(std::string_view raw, int* status, std::string* head, std::size_t* taken) {
  std::size_t first_eol = raw.find(kLineEnd);
  if (first_eol == std::string_view::npos) {
    // Enough bytes to know it is no status line at all: say so early.
    if (raw.size() >= 12 && ParseStatusLine(raw.substr(0, 12)) < 0) return HttpReplyState::kMalformed;
    return HttpReplyState::kIncomplete;
  }
  *status = ParseStatusLine(raw.substr(0, first_eol));
  if (*status < 100) return HttpReplyState::kMalformed;

  std::size_t head_end = raw.find("\r\n\r\n", first_eol);
  if (head_end == std::string_view::npos) return HttpReplyState::kIncomplete;
  *taken = head_end + 4;

  head->assign(raw.substr(0, first_eol + kLineEnd.size()));
  // Header lines must look like headers; a line without a colon means the
  // peer is not speaking HTTP. A line starting with a blank continues the
  // one before it (obsolete folding) and is joined to it with one blank.
  for (std::size_t pos = first_eol + kLineEnd.size(); pos < head_end + kLineEnd.size();) {
    std::size_t eol = raw.find(kLineEnd, pos);
    std::string_view line = raw.substr(pos, eol - pos);
    pos = eol + kLineEnd.size();
    if (line.front() == ' ' || line.front() == '\t') {
      if (head->size() == first_eol + kLineEnd.size()) return HttpReplyState::kMalformed;
      head->resize(head->size() - kLineEnd.size());
      head->append(" ").append(Trim(line)).append(kLineEnd);
      continue;
    }
    if (line.find(':') == std::string_view::npos) return HttpReplyState::kMalformed;
    head->append(line).append(kLineEnd);
  }
  head->append(kLineEnd);
  return HttpReplyState::kComplete;
}

}  // namespace

HttpReplyState ParseHttpReply(std::string_view raw, bool closed, HttpReply* out) {
  int status = 0;
  std::string head;
  std::size_t taken = 0;
  for (;;) {
    HttpReplyState state = ReadHead(raw, &status, &head, &taken);
    if (state != HttpReplyState::kComplete) return state;
    raw.remove_prefix(taken);
    // Interim heads (100 Continue, 103 Early Hints...) come before the
    // answer. A 101 would switch protocols, which no request here asks
    // for, so it is the answer, and a failed one.
    if (status >= 200 || status == 101) break;
  }
  std::string_view rest = raw;

  out->status = status;
  out->head = std::move(head);
  out->body.clear();
  const std::string_view head_text = out->head;

  if (status < 200 || status == 204 || status == 304) return HttpReplyState::kComplete;

  // Chunked framing wins over a length sent beside it: the length would
  // cut the body in the wrong place.
  std::string encoding = FindHeader(head_text, "Transfer-Encoding");
  if (!encoding.empty()) {
    std::string_view last = encoding;
    std::size_t comma = last.rfind(',');
    if (comma != std::string_view::npos) last = Trim(last.substr(comma + 1));
    if (!IEquals(last, "chunked")) return HttpReplyState::kMalformed;
    return DecodeChunked(rest, &out->body);
  }

  std::string length_text = FindHeader(head_text, "Content-Length");
  if (!length_text.empty()) {
    std::uint64_t length = 0;
    if (!ParseDecimal(length_text, &length)) return HttpReplyState::kMalformed;
    if (rest.size() < length) return HttpReplyState::kIncomplete;
    // Bytes beyond the announced length are not part of this reply.
    out->body.assign(rest.substr(0, length));
    return HttpReplyState::kComplete;
  }

  if (!closed) return HttpReplyState::kIncomplete;
  out->body.assign(rest);
  return HttpReplyState::kComplete;
}

}  // namespace net
