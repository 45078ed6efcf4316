/*
 * Runs a loopback TCP server on a thread of its own that takes one connection at a time. For each
 * connection it reads a request until the headers and the Content-Length body are in, stores those
 * bytes under a mutex and sends back the scripted RawReply pieces. The constructor binds the
 * socket and starts the thread, and the destructor sets stop_ and joins it. Each waiting loop
 * polls in 20 ms slices and checks stop_ between them. SetFlagWhen raises a caller's flag from
 * another thread once a predicate holds, PeerClientTest starts the local peer host and points a
 * client at it, and UnusedPort returns a port that was bound and then released.
 */
#include "connection/http_test_util.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace http_test {
namespace {

// Binding port 0 lets the kernel pick a free port, which getsockname then reads back into *port.
// Returns the listening descriptor, or -1 when bind or listen fails, and in that case *port is
// left as it was.
int ListenLoopback(int* port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  // A backlog of 16 lets further connections queue while Serve handles one at a time.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || ::listen(fd, 16) != 0) {
    ::close(fd);
    return -1;
  }
  socklen_t len = sizeof(address);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &len);
  *port = ntohs(address.sin_port);
  return fd;
}

// Whole request: headers, then as many body bytes as Content-Length says.
bool RequestComplete(const std::string& data) {
  // Example: if the headers end at index 40 with Content-Length: 5, the request is whole once data
  // holds 40 + 4 + 5 = 49 bytes. With no Content-Length header, the blank line alone completes it.
  std::size_t end = data.find("\r\n\r\n");
  if (end == std::string::npos) return false;
  std::size_t length = 0;
  // The header counts only when it is found before the blank line, so the same text inside a body
  // is ignored. The match is case-sensitive. strtoul starts just past the 15 characters of the
  // name and skips the spaces after the colon.
  std::size_t at = data.find("Content-Length:");
  if (at != std::string::npos && at < end) length = std::strtoul(data.c_str() + at + 15, nullptr, 10);
  return data.size() >= end + 4 + length;
}

}  // namespace

RawServer::RawServer(RawReply reply) : reply_(std::move(reply)) {
  listen_fd_ = ListenLoopback(&port_);
  // The thread starts inside the constructor, so port() can be used as soon as construction
  // returns.
  thread_ = std::thread([this] { Serve(); });
}

RawServer::~RawServer() {
  stop_ = true;
  // The join must come before listen_fd_ is closed, because the serving thread polls that
  // descriptor until it sees stop_.
  thread_.join();
  if (listen_fd_ >= 0) ::close(listen_fd_);
}

std::string RawServer::LastRequest() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return last_request_;
}

// The next accept waits until Answer returns and the client socket is closed. connections_ counts
// every accepted socket, including those Answer leaves without reading.
void RawServer::Serve() {
  while (!stop_) {
    pollfd p{listen_fd_, POLLIN, 0};
    if (::poll(&p, 1, 20) <= 0) continue;
    int client = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    ++connections_;
    Answer(client);
    ::close(client);
  }
}

// The phases run in order: the optional wait without reading, reading the request, recording it,
// sending the pieces, then the optional hold.
void RawServer::Answer(int client) {
  std::string request;
  char buffer[65536];
  // With never_read, the loop only watches for the peer hanging up (POLLRDHUP) and never calls
  // recv, so the client's bytes pile up in the socket buffers. On hang-up Answer returns without
  // recording anything or replying.
  while (reply_.never_read && !stop_) {
    pollfd p{client, POLLRDHUP, 0};
    if (::poll(&p, 1, 20) > 0) return;
  }
  // Reading ends when RequestComplete holds, when the peer closes or errs, or on stop_. A partial
  // request is still recorded below.
  while (!stop_ && !RequestComplete(request)) {
    pollfd p{client, POLLIN, 0};
    if (::poll(&p, 1, 20) <= 0) continue;
    ssize_t got = ::recv(client, buffer, sizeof(buffer), 0);
    if (got <= 0) break;
    request.append(buffer, static_cast<std::size_t>(got));
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    last_request_ = request;
  }
  // There is no pause before the first piece. MSG_NOSIGNAL keeps a closed peer from raising
  // SIGPIPE, and the results of send are not checked.
  for (std::size_t i = 0; i < reply_.pieces.size() && !stop_; ++i) {
    if (i > 0 && reply_.pause.count() > 0) std::this_thread::sleep_for(reply_.pause);
    ::send(client, reply_.pieces[i].data(), reply_.pieces[i].size(), MSG_NOSIGNAL);
  }
  // hold_open keeps reading and discarding bytes until recv reports a close or an error, or until
  // stop_ is set.
  while (reply_.hold_open && !stop_) {
    pollfd p{client, POLLIN, 0};
    if (::poll(&p, 1, 20) > 0 && ::recv(client, buffer, sizeof(buffer), 0) <= 0) break;
  }
}

// done_ is declared before thread_, so it exists before the thread that reads it starts. The flag
// is stored even when the destructor ends the wait before ready() holds.
SetFlagWhen::SetFlagWhen(std::function<bool()> ready, std::atomic<bool>* flag)
    : thread_([this, ready = std::move(ready), flag] {
        while (!done_ && !ready()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        flag->store(true);
      }) {}

SetFlagWhen::~SetFlagWhen() {
  done_ = true;
  thread_.join();
}

void PeerClientTest::SetUp() {
  // A failed start ends SetUp at this assertion, before the client is given a host or port.
  ASSERT_TRUE(peer_.Start(peer::PeerOptions{}));
  client_.host = "127.0.0.1";
  client_.port = static_cast<uint16_t>(peer_.rest_port());
}

void PeerClientTest::TearDown() { peer_.Stop(); }

// Only a Login result of exactly 1 counts as signed in.
bool PeerClientTest::SignIn() { return client_.Login("kefu01", "123456") == 1; }

// Each character becomes one piece, so an 8-byte status word alone is 8 pieces with 7 pauses
// between them.
RawReply Dribble(const std::string& text, std::chrono::milliseconds pause) {
  RawReply reply;
  for (char c : text) reply.pieces.emplace_back(1, c);
  reply.pause = pause;
  return reply;
}

// The socket is closed at once, so nothing listens on the returned port afterwards.
int UnusedPort() {
  int port = 0;
  int fd = ListenLoopback(&port);
  ::close(fd);
  return port;
}

}  // namespace http_test
