#pragma once
// A loopback TCP listener that serves each connection on its own thread.
// Stop() shuts every open connection down, so a handler blocked in a read
// returns, and joins all threads.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace peer {

class Listener {
 public:
  // Runs on the connection's thread; the listener closes the socket after it.
  using Handler = std::function<void(int fd)>;

  Listener() = default;
  ~Listener();
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  // Binds address:port (port 0 picks a free one). Only loopback addresses
  // are accepted: this host must never be reachable from outside.
  bool Start(const std::string& address, int port, Handler handler, const std::string& name);
  void Stop();
  int port() const { return port_; }

  // Waits up to `ms` milliseconds; returns false at once when stopping.
  bool SleepFor(int ms);
  // Blocks until Stop().
  void WaitForStop();

 private:
  struct Connection {
    std::thread thread;
    int fd = -1;
    std::atomic<bool> done{false};
  };

  void AcceptLoop();
  void ReapFinished(bool all);

  std::string name_;
  Handler handler_;
  int listen_fd_ = -1;
  int wake_fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread accept_thread_;
  std::mutex mutex_;
  std::condition_variable stop_cv_;
  std::list<std::unique_ptr<Connection>> connections_;
};

}  // namespace peer
