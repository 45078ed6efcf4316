#pragma once
// One blocking IPv4 TCP connection with time-outs, closed with the object.
// A time-out bounds each wait (connecting, each send, each receive), so a
// peer that stops answering ends the exchange instead of holding the
// caller's thread; a cancel flag ends any wait within a moment.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <string>

namespace net {

enum class ConnectResult { kOk, kInvalidHost, kSocketFailed, kConnectFailed };

class TcpConnection {
 public:
  TcpConnection() = default;
  ~TcpConnection();
  TcpConnection(const TcpConnection&) = delete;
  TcpConnection& operator=(const TcpConnection&) = delete;

  // `host` is a dotted IPv4 text or a name to resolve. On failure
  // last_error() holds errno, or the resolver's code for kInvalidHost.
  [[nodiscard]] ConnectResult Connect(const std::string& host, int port, std::chrono::milliseconds connect_timeout,
                                      std::chrono::milliseconds io_timeout);
  void SetNoDelay(bool on);
  // Any wait of the connection (connecting, sending, receiving) gives up
  // within a moment once *cancel is set, with last_error() ECANCELED. Set
  // before Connect; the flag must outlive the connection.
  void SetCancel(const std::atomic<bool>* cancel) { cancel_ = cancel; }

  // Sends everything or fails (time-out, reset); false sets last_error().
  [[nodiscard]] bool SendAll(const char* data, std::size_t length);
  // > 0: bytes received; 0: the peer closed; -1: error or time-out.
  [[nodiscard]] long Receive(char* buffer, std::size_t capacity);
  // The same, waiting no later than `deadline` either (a time-out then).
  [[nodiscard]] long Receive(char* buffer, std::size_t capacity, std::chrono::steady_clock::time_point deadline);

  void Close();
  int fd() const { return fd_; }
  int last_error() const { return last_error_; }
  bool timed_out() const;
  bool cancelled() const;

 private:
  // Waits until the socket is ready for events, at most limit: 1 ready,
  // 0 time-out, -1 failure or cancel (last_error() set in both).
  int Wait(short events, std::chrono::milliseconds limit);

  const std::atomic<bool>* cancel_ = nullptr;
  int fd_ = -1;
  int last_error_ = 0;
  std::chrono::milliseconds io_timeout_{0};
};

// The system's text for an errno value.
std::string ErrorText(int code);

}  // namespace net
