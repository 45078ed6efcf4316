#pragma once
// How far what a program wrote to a TCP socket has got: a frame handed to
// the socket can still be lost with this process (the kernel drops what the
// receiving host has not acknowledged when the socket ends with unread data
// waiting, as a chat link whose service answers every frame does), while
// bytes the receiving host acknowledged are that host's to deliver.

#include <cstdint>

namespace net {

// Positions in the socket's outgoing stream, counted alike: the end of
// what was written to it, and of what the receiving host acknowledged.
struct SendProgress {
  std::uint64_t written = 0;
  std::uint64_t acknowledged = 0;
};

enum class SendProgressRead {
  kRead,
  // An acknowledgement arrived while reading: try again.
  kChanging,
  // The socket cannot tell (not TCP, closed, or a kernel without the count).
  kUnknown,
};

SendProgressRead ReadSendProgress(int fd, SendProgress* progress);
// The acknowledged end alone; false when the socket cannot tell.
bool ReadAcknowledged(int fd, std::uint64_t* acknowledged);

}  // namespace net
