/*
 * Wraps one IPv4 TCP socket. Connect resolves the host and connects in non-blocking mode under its
 * own time-out. It then switches the socket to blocking mode with the kernel's send and receive
 * time-outs set. Send and the deadline Receive wait through Wait first, which polls in slices of
 * at most 50 ms while a cancel flag is set, so setting the flag ends such a wait quickly with
 * ECANCELED. last_error_ holds the errno, or the resolver code, of the latest failure, and
 * timed_out and cancelled read it, so callers check them right after the failing call.
 */
#include "connection/tcp_connection.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>

namespace net {
namespace {

// How often a wait looks at the cancel flag.
constexpr std::chrono::milliseconds kCancelTick{50};

// Example: 2500 ms gives 2 s and 500000 µs.
timeval ToTimeval(std::chrono::milliseconds ms) {
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(ms.count() / 1000);
  tv.tv_usec = static_cast<suseconds_t>((ms.count() % 1000) * 1000);
  return tv;
}

bool Resolve(const std::string& host, int port, sockaddr_in* address, int* error) {
  std::memset(address, 0, sizeof(*address));
  address->sin_family = AF_INET;
  address->sin_port = htons(static_cast<uint16_t>(port));
  // Dotted text is used as is, without calling the resolver; otherwise the first IPv4 address
  // getaddrinfo returns is taken.
  if (inet_pton(AF_INET, host.c_str(), &address->sin_addr) == 1) return true;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  int rc = getaddrinfo(host.c_str(), nullptr, &hints, &found);
  if (rc != 0 || found == nullptr) {
    *error = rc != 0 ? rc : EAI_NONAME;
    return false;
  }
  address->sin_addr = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
  freeaddrinfo(found);
  return true;
}

}  // namespace

std::string ErrorText(int code) {
  char buffer[256] = {0};
  // GNU strerror_r may return a static text instead of filling the buffer.
  const char* text = strerror_r(code, buffer, sizeof(buffer));
  // A null or empty text becomes "Unknown error".
  return text && *text ? text : "Unknown error";
}

TcpConnection::~TcpConnection() { Close(); }

void TcpConnection::Close() {
  if (fd_ >= 0) ::close(fd_);
  // Resetting to -1 makes repeated Close calls, and the destructor after Close, do nothing.
  fd_ = -1;
}

ConnectResult TcpConnection::Connect(const std::string& host, int port, std::chrono::milliseconds connect_timeout,
                                     std::chrono::milliseconds io_timeout) {
  Close();
  if (cancel_ && cancel_->load()) {
    last_error_ = ECANCELED;
    return ConnectResult::kConnectFailed;
  }
  sockaddr_in address{};
  if (host.empty() || port <= 0 || port > 65535 || !Resolve(host, port, &address, &last_error_)) {
    // A bad host or port sets EAI_NONAME; otherwise last_error_ keeps what Resolve stored.
    if (host.empty() || port <= 0 || port > 65535) last_error_ = EAI_NONAME;
    return ConnectResult::kInvalidHost;
  }
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd_ < 0) {
    last_error_ = errno;
    return ConnectResult::kSocketFailed;
  }
  int rc = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address));
  // EINPROGRESS is the normal start of a non-blocking connect; any other error fails at once.
  if (rc != 0 && errno != EINPROGRESS) {
    last_error_ = errno;
    Close();
    return ConnectResult::kConnectFailed;
  }
  if (rc != 0) {
    int so_error = 0;
    socklen_t len = sizeof(so_error);
    // The socket turns writable when the attempt ends, whether it succeeded or failed; SO_ERROR
    // then tells which.
    int ready = Wait(POLLOUT, connect_timeout);
    if (ready == 0) {
      so_error = ETIMEDOUT;
    } else if (ready < 0) {
      // Wait has already stored the cancel or poll error in last_error_.
      so_error = last_error_;
    } else if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &so_error, &len) != 0) {
      so_error = errno;
    }
    if (so_error != 0) {
      last_error_ = so_error;
      Close();
      return ConnectResult::kConnectFailed;
    }
  }
  // Back to blocking mode; every call waits in Wait first, and the kernel's
  // time-outs stand behind it.
  int flags = ::fcntl(fd_, F_GETFL, 0);
  ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
  // Kept for SendAll and the deadline Receive, which bound their poll waits with it.
  io_timeout_ = io_timeout;
  // A zero io_timeout gives a zero timeval, which for these options means the kernel applies no
  // time-out.
  timeval tv = ToTimeval(io_timeout);
  ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof(tv));
  ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
  last_error_ = 0;
  return ConnectResult::kOk;
}

void TcpConnection::SetNoDelay(bool on) {
  int value = on ? 1 : 0;
  if (fd_ >= 0) ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &value, sizeof(value));
}

bool TcpConnection::SendAll(const char* data, std::size_t length) {
  // No time-out set: the wait has no bound but the cancel flag.
  const auto limit = io_timeout_.count() > 0 ? io_timeout_ : std::chrono::milliseconds(1 << 30);
  while (length > 0) {
    int ready = Wait(POLLOUT, limit);
    if (ready <= 0) {
      if (ready == 0) last_error_ = ETIMEDOUT;
      return false;
    }
    // MSG_NOSIGNAL turns a closed peer into EPIPE instead of SIGPIPE; MSG_DONTWAIT keeps a partial
    // send from blocking after the poll.
    ssize_t sent = ::send(fd_, data, length, MSG_NOSIGNAL | MSG_DONTWAIT);
    // Interrupted or not-yet-writable sends go back through Wait.
    if (sent < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (sent <= 0) {
      // A send that returns 0 while bytes remain is treated as EPIPE.
      last_error_ = sent < 0 ? errno : EPIPE;
      return false;
    }
    data += sent;
    length -= static_cast<std::size_t>(sent);
  }
  return true;
}

long TcpConnection::Receive(char* buffer, std::size_t capacity) {
  for (;;) {
    // Blocks, bounded only by SO_RCVTIMEO; a kernel time-out returns -1 with EAGAIN or
    // EWOULDBLOCK, which timed_out counts.
    ssize_t got = ::recv(fd_, buffer, capacity, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) last_error_ = errno;
    return static_cast<long>(got);
  }
}

long TcpConnection::Receive(char* buffer, std::size_t capacity, std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      last_error_ = ETIMEDOUT;
      return -1;
    }
    // The kernel's receive time-out does not reach a wait in poll: bound
    // it by the connection's time-out here.
    const auto wait = io_timeout_.count() > 0 ? std::min(left, io_timeout_) : left;
    int ready = Wait(POLLIN, wait);
    if (ready < 0) return -1;
    if (ready == 0) {
      last_error_ = ETIMEDOUT;
      return -1;
    }
    // Once readable, reads whatever has arrived, up to capacity.
    return Receive(buffer, capacity);
  }
}

int TcpConnection::Wait(short events, std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (cancel_ && cancel_->load()) {
      last_error_ = ECANCELED;
      return -1;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    // A limit already passed still polls once with zero time, so a socket that is already ready
    // returns 1.
    if (left.count() < 0) left = std::chrono::milliseconds(0);
    const auto slice = cancel_ ? std::min(left, kCancelTick) : left;
    pollfd p{fd_, events, 0};
    // The poll argument is clamped so that the milliseconds fit in an int.
    int ready = ::poll(&p, 1, static_cast<int>(std::min<long long>(slice.count(), 1 << 30)));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) {
      last_error_ = errno;
      return -1;
    }
    // Any returned event counts as ready, including error or hang-up; the following send or recv
    // reports it.
    if (ready > 0) return 1;
    // Only a slice that ran to the deadline ends the wait. Example: a 120 ms limit with a cancel
    // flag polls for 50, 50 and then 20 ms, checking the flag before each slice.
    if (slice == left) return 0;
  }
}

bool TcpConnection::cancelled() const { return last_error_ == ECANCELED; }

bool TcpConnection::timed_out() const {
  // EAGAIN and EWOULDBLOCK come from the kernel time-outs, ETIMEDOUT from Wait or from a failed
  // connect.
  return last_error_ == EAGAIN || last_error_ == EWOULDBLOCK || last_error_ == ETIMEDOUT;
}

}  // namespace net
