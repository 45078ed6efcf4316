#pragma once
// A one-purpose HTTP server on loopback for transport tests: it answers
// every connection with the same scripted bytes and remembers the last
// request, so a test can check exact bytes both ways.

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "connection/http_client.h"
#include "peer/peer_host.h"

namespace http_test {

struct RawReply {
  // Sent in this order, with `pause` between pieces.
  std::vector<std::string> pieces;
  std::chrono::milliseconds pause{0};
  // Keep the connection open after the pieces, until the client closes or
  // the server stops.
  bool hold_open = false;
  // Read nothing at all and hold the connection as hold_open does: the
  // client's sends fill the socket's buffers and then wait.
  bool never_read = false;
};

class RawServer {
 public:
  explicit RawServer(RawReply reply);
  ~RawServer();
  RawServer(const RawServer&) = delete;
  RawServer& operator=(const RawServer&) = delete;

  int port() const { return port_; }
  // The bytes of the last request read (headers, then the announced body).
  std::string LastRequest() const;
  int connections() const { return connections_; }

 private:
  void Serve();
  void Answer(int client);

  RawReply reply_;
  int listen_fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  mutable std::mutex mutex_;
  std::string last_request_;
  std::thread thread_;
};

// Sets *flag from a thread of its own once ready() holds, as a window's
// exit does to the jobs on its roads; joined on destruction.
class SetFlagWhen {
 public:
  SetFlagWhen(std::function<bool()> ready, std::atomic<bool>* flag);
  ~SetFlagWhen();
  SetFlagWhen(const SetFlagWhen&) = delete;
  SetFlagWhen& operator=(const SetFlagWhen&) = delete;

 private:
  std::atomic<bool> done_{false};
  std::thread thread_;
};

// Each byte alone, `pause` apart: every wait is short, the whole is not.
RawReply Dribble(const std::string& text, std::chrono::milliseconds pause = std::chrono::milliseconds(100));

// A loopback port nothing listens on.
int UnusedPort();

// The local service host on free ports and a client pointed at it.
class PeerClientTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Signs in as the demo agent kefu01; false when the peer refuses.
  bool SignIn();

  peer::PeerHost peer_;
  HttpClient client_;
};

}  // namespace http_test
