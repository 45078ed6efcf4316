/*
 * Writes an HTTP answer to a stream, altered by a scripted fault: on time, after a delay, held
 * until released, cut short, chunked with upper-case sizes, padded to a huge body, swapped for an
 * error status or a raw reply, or not written at all. Waits go through the listener's SleepFor and
 * WaitForStop, and a false from SleepFor ends the send without writing anything.
 */
#include "peer/peer_fault_player.h"

#include <algorithm>
#include <cstdio>

#include "peer/peer_listener.h"
#include "peer/peer_stream.h"

namespace peer {

namespace {

constexpr const char* kJsonType = "application/json;charset=UTF-8";

// Builds the whole chunked reply; a 60-byte body becomes chunks of 26, 26 and 8 bytes with size
// lines "1A", "1A" and "8", then the zero chunk.
std::string Chunked(const HttpAnswer& answer) {
  std::string out = "HTTP/1.1 " + std::to_string(answer.status) + " " + ReasonPhrase(answer.status) + "\r\n";
  out += "Content-Type: " + answer.content_type + "\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
  // 26-byte chunks: their size line is "1A", which a decoder that knows
  // only lower-case digits leaves in the body.
  for (size_t at = 0; at < answer.body.size(); at += 26) {
    std::string piece = answer.body.substr(at, 26);
    char size[16];
    std::snprintf(size, sizeof size, "%zX", piece.size());
    out += std::string(size) + "\r\n" + piece + "\r\n";
  }
  out += "0\r\n\r\n";
  return out;
}

// Announces `total` bytes in the head and sends exactly that many: the JSON opening, runs of up to
// 64 KiB of 'x', and the closing, so the body is valid JSON if read whole. For total 100, 80 bytes
// of filler sit between the 18-byte opening and the 2-byte close; a smaller total is raised to 20.
void SendHuge(size_t total, Stream& stream) {
  const std::string open = "{\"code\":1,\"data\":\"";
  const std::string close = "\"}";
  total = std::max(total, open.size() + close.size());
  if (!stream.WriteAll(HttpReplyHead(200, kJsonType, total) + open)) return;
  const std::string filler(64 * 1024, 'x');
  for (size_t left = total - open.size() - close.size(); left > 0;) {
    size_t piece = std::min(left, filler.size());
    if (!stream.WriteAll(filler.data(), piece)) return;  // the client gave up, as it should
    left -= piece;
  }
  stream.WriteAll(close);
}

}  // namespace

void SendAnswer(const HttpAnswer& answer, const ScriptedFault& fault, Stream& stream, Listener& listener) {
  // The delay comes before every fault; a stop during it drops the answer.
  if (fault.delay_ms > 0 && !listener.SleepFor(fault.delay_ms)) return;
  switch (fault.fault) {
    case ReplyFault::kHeld:
      // Polls every 10 ms until the test sets the flag, then falls through to a normal reply;
      // `released` must point to a flag for kHeld.
      while (!fault.released->load()) {
        if (!listener.SleepFor(10)) return;
      }
      [[fallthrough]];
    case ReplyFault::kNone:
    case ReplyFault::kSlowReply:
      stream.WriteAll(HttpReply(answer.status, answer.content_type, answer.body));
      return;
    case ReplyFault::kCutReply: {
      // The head promises the whole body; half of it comes.
      std::string head = HttpReplyHead(answer.status, answer.content_type, answer.body.size() + 1000);
      stream.WriteAll(head + answer.body.substr(0, answer.body.size() / 2));
      return;
    }
    case ReplyFault::kChunkedUpperCase:
      stream.WriteAll(Chunked(answer));
      return;
    case ReplyFault::kHugeBody:
      SendHuge(fault.huge_body_bytes, stream);
      return;
    case ReplyFault::kStatus500Json:
      stream.WriteAll(HttpReply(500, kJsonType, "{\"code\":500,\"msg\":\"internal error\"}"));
      return;
    case ReplyFault::kStatusCode:
      stream.WriteAll(HttpReply(fault.status, kJsonType,
                                "{\"code\":" + std::to_string(fault.status) + ",\"msg\":\"scripted status\"}"));
      return;
    case ReplyFault::kNoBrace:
      stream.WriteAll(HttpReply(200, "text/plain;charset=UTF-8", "service unavailable"));
      return;
    case ReplyFault::kNoReply:
      return;
    case ReplyFault::kHoldOpen:
      // Writes nothing and keeps the connection until the listener stops.
      listener.WaitForStop();
      return;
    case ReplyFault::kRaw:
      stream.WriteAll(fault.raw_reply);
      return;
  }
}

}  // namespace peer
