#include "peer/peer_stream.h"

#include <sys/socket.h>
#include <sys/types.h>

#include <cerrno>

namespace peer {

long SocketStream::Read(char* buffer, size_t size) {
  for (;;) {
    ssize_t got = recv(fd_, buffer, size, 0);
    if (got < 0 && errno == EINTR) continue;
    return static_cast<long>(got);
  }
}

bool SocketStream::WriteAll(const char* data, size_t size) {
  while (size > 0) {
    // MSG_NOSIGNAL: a client that hung up must not end the whole process.
    ssize_t sent = send(fd_, data, size, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    data += sent;
    size -= static_cast<size_t>(sent);
  }
  return true;
}

}  // namespace peer
