#include "connection/tcp_send_progress.h"

// The kernel's own header: glibc's <netinet/tcp.h> lacks the acknowledged
// count. Kept out of any file that includes the other.
#include <netinet/in.h>
#include <linux/sockios.h>
#include <linux/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <cstddef>

namespace net {

bool ReadAcknowledged(int fd, std::uint64_t* acknowledged) {
  tcp_info info{};
  socklen_t length = sizeof(info);
  if (getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) != 0) return false;
  // An older kernel fills less of the structure.
  if (length < offsetof(tcp_info, tcpi_bytes_acked) + sizeof(info.tcpi_bytes_acked)) return false;
  *acknowledged = info.tcpi_bytes_acked;
  return true;
}

SendProgressRead ReadSendProgress(int fd, SendProgress* progress) {
  std::uint64_t before = 0;
  std::uint64_t after = 0;
  int unacknowledged = 0;
  // The queue's length counts from the acknowledged end: both are read
  // between two equal counts, or not at all.
  if (!ReadAcknowledged(fd, &before) || ioctl(fd, SIOCOUTQ, &unacknowledged) != 0 || unacknowledged < 0 ||
      !ReadAcknowledged(fd, &after)) {
    return SendProgressRead::kUnknown;
  }
  if (before != after) return SendProgressRead::kChanging;
  progress->acknowledged = after;
  progress->written = after + static_cast<std::uint64_t>(unacknowledged);
  return SendProgressRead::kRead;
}

}  // namespace net
