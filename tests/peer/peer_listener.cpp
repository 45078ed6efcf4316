#include "peer/peer_listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "framework/base/logger.h"

namespace peer {

namespace {

// More than the tests ever open at once; a flood beyond it is refused
// instead of growing threads without bound.
constexpr size_t kMaxConnections = 128;
// An idle or stalled client releases its thread after this long.
constexpr int kSocketTimeoutSeconds = 30;

void BlockSigpipe() {
  // TLS writes go through write(2); a vanished client must not raise
  // SIGPIPE against the whole process. The mask is per thread.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

bool IsLoopback(const in_addr& address) { return (ntohl(address.s_addr) >> 24) == 127; }

}  // namespace

Listener::~Listener() { Stop(); }

bool Listener::Start(const std::string& address, int port, Handler handler, const std::string& name) {
  if (listen_fd_ >= 0) return false;
  name_ = name;
  handler_ = std::move(handler);
  std::string host = address == "localhost" ? "127.0.0.1" : address;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  if (port < 0 || port > 65535 || inet_pton(AF_INET, host.c_str(), &addr.sin_addr) != 1 ||
      !IsLoopback(addr.sin_addr)) {
    QLOG_ERR("peer", L"{0}: refusing to listen on {1}:{2}, loopback only") << name_ << address << port;
    return false;
  }
  listen_fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listen_fd_ < 0) {
    QLOG_ERR("peer", L"{0}: socket failed: {1}") << name_ << std::strerror(errno);
    return false;
  }
  int on = 1;
  setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  if (bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(listen_fd_, 64) != 0) {
    QLOG_ERR("peer", L"{0}: cannot listen on {1}:{2}: {3}") << name_ << host << port << std::strerror(errno);
    close(listen_fd_);
    listen_fd_ = -1;
    return false;
  }
  socklen_t length = sizeof addr;
  getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &length);
  port_ = ntohs(addr.sin_port);
  wake_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  stopping_ = false;
  accept_thread_ = std::thread([this] { AcceptLoop(); });
  return true;
}

void Listener::AcceptLoop() {
  BlockSigpipe();
  while (!stopping_) {
    // The wake descriptor ends the wait at once on Stop; the time-out only
    // paces the reaping of finished connections.
    pollfd items[2] = {{listen_fd_, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
    int ready = poll(items, wake_fd_ >= 0 ? 2 : 1, 100);
    ReapFinished(false);
    if (ready <= 0 || stopping_ || !(items[0].revents & POLLIN)) continue;
    int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    timeval timeout{kSocketTimeoutSeconds, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    std::lock_guard<std::mutex> lock(mutex_);
    if (connections_.size() >= kMaxConnections || stopping_) {
      QLOG_WAR("peer", L"{0}: too many connections, one refused") << name_;
      close(fd);
      continue;
    }
    auto connection = std::make_unique<Connection>();
    Connection* raw = connection.get();
    raw->fd = fd;
    connections_.push_back(std::move(connection));
    try {
      raw->thread = std::thread([this, raw] {
        BlockSigpipe();
        try {
          handler_(raw->fd);
        } catch (const std::exception& error) {
          // One bad exchange (out of memory on a huge upload...) must not
          // end the process the tests run in.
          QLOG_ERR("peer", L"{0}: connection failed: {1}") << name_ << error.what();
        }
        // Close here, not at reaping: the client reads until we close.
        std::lock_guard<std::mutex> lock(mutex_);
        close(raw->fd);
        raw->fd = -1;
        raw->done = true;
      });
    } catch (const std::system_error& error) {
      // Out of threads: refuse this one client, keep serving the others.
      QLOG_WAR("peer", L"{0}: cannot start a connection thread: {1}") << name_ << error.what();
      close(fd);
      connections_.pop_back();
    }
  }
}

void Listener::ReapFinished(bool all) {
  std::list<std::unique_ptr<Connection>> finished;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = connections_.begin(); it != connections_.end();) {
      if (all || (*it)->done) {
        finished.push_back(std::move(*it));
        it = connections_.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto& connection : finished) {
    if (connection->thread.joinable()) connection->thread.join();
  }
}

void Listener::Stop() {
  if (listen_fd_ < 0) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  stop_cv_.notify_all();
  if (wake_fd_ >= 0) {
    uint64_t one = 1;
    ssize_t ignored = write(wake_fd_, &one, sizeof one);
    (void)ignored;
  }
  if (accept_thread_.joinable()) accept_thread_.join();
  if (wake_fd_ >= 0) close(wake_fd_);
  wake_fd_ = -1;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& connection : connections_) {
      if (connection->fd >= 0) shutdown(connection->fd, SHUT_RDWR);
    }
  }
  ReapFinished(true);
  close(listen_fd_);
  listen_fd_ = -1;
}

bool Listener::SleepFor(int ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  return !stop_cv_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping_.load(); });
}

void Listener::WaitForStop() {
  std::unique_lock<std::mutex> lock(mutex_);
  stop_cv_.wait(lock, [this] { return stopping_.load(); });
}

}  // namespace peer
