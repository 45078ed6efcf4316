// The client's program on an X display that turns its first connection
// away, as a loaded X server does: the client tries again and runs on it,
// instead of ending at once with no window. The display is a stand-in on
// a free number that closes the first connection and hands every later one
// to an X server of the test's own.

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "apps/client_process_test_util.h"
#include "framework/base/sanitizer_slowdown.h"
#include "peer/peer_chat_socket.h"
#include "platform/pipe_read_test_util.h"
#include "platform/process.h"

namespace {

namespace fs = std::filesystem;
using client_test::ClientProcessTest;

constexpr std::chrono::seconds kHangGuard{60 * nbase::kSanitizerSlowdown};
constexpr const char* kSocketFolder = "/tmp/.X11-unix";

int ConnectTo(const std::string& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
  if (fd >= 0) close(fd);
  return -1;
}

// Copies bytes both ways between a and b until either side closes.
void Relay(int a, int b) {
  pollfd ends[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
  char buffer[65536];
  for (;;) {
    if (poll(ends, 2, -1) < 0) return;
    for (int i = 0; i < 2; ++i) {
      if (ends[i].revents == 0) continue;
      const ssize_t got = read(ends[i].fd, buffer, sizeof buffer);
      if (got <= 0) return;
      for (ssize_t sent = 0; sent < got;) {
        const ssize_t n = write(ends[1 - i].fd, buffer + sent, static_cast<std::size_t>(got - sent));
        if (n <= 0) return;
        sent += n;
      }
    }
  }
}

// An X server of the test's own, on the first free number it finds.
class OwnXServer {
 public:
  OwnXServer() {
    int numbers[2];
    if (pipe(numbers) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(numbers[0]);
      const std::string fd = std::to_string(numbers[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1600x1000x24", "-nolisten", "tcp",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    close(numbers[1]);
    // A server that never says its number fails the test instead of
    // hanging it.
    const auto deadline = std::chrono::steady_clock::now() + kHangGuard;
    std::string number;
    char c = 0;
    while (platform_test::ReadByteBefore(numbers[0], deadline, c) && c != '\n') number += c;
    close(numbers[0]);
    if (c == '\n') number_ = number;
  }
  ~OwnXServer() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  OwnXServer(const OwnXServer&) = delete;
  OwnXServer& operator=(const OwnXServer&) = delete;

  // Its number, "" when it did not start.
  const std::string& number() const { return number_; }

 private:
  pid_t pid_ = -1;
  std::string number_;
};

// The display the client is given: it closes the first connection at once
// and relays every later one to the server behind it.
class TurningAwayDisplay {
 public:
  explicit TurningAwayDisplay(const std::string& server_number)
      : server_(std::string(kSocketFolder) + "/X" + server_number) {
    listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    for (int number = 7000; listener_ >= 0 && number < 7100; ++number) {
      // A number whose lock another server holds is that server's.
      if (fs::exists("/tmp/.X" + std::to_string(number) + "-lock")) continue;
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      const std::string path = std::string(kSocketFolder) + "/X" + std::to_string(number);
      std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
      if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && listen(listener_, 16) == 0) {
        path_ = path;
        name_ = ":" + std::to_string(number);
        break;
      }
    }
    if (!name_.empty()) acceptor_ = std::thread([this] { Accept(); });
  }
  ~TurningAwayDisplay() {
    stopping_ = true;
    if (listener_ >= 0) shutdown(listener_, SHUT_RDWR);
    if (acceptor_.joinable()) acceptor_.join();
    {
      std::lock_guard<std::mutex> guard(lock_);
      for (int fd : open_) shutdown(fd, SHUT_RDWR);
    }
    for (std::thread& relay : relays_) relay.join();
    for (int fd : open_) close(fd);
    if (listener_ >= 0) close(listener_);
    if (!path_.empty()) unlink(path_.c_str());
  }
  TurningAwayDisplay(const TurningAwayDisplay&) = delete;
  TurningAwayDisplay& operator=(const TurningAwayDisplay&) = delete;

  // ":7000" and so on; "" when no number was free.
  const std::string& name() const { return name_; }
  int turned_away() const { return turned_away_; }
  int relayed() const { return relayed_; }

 private:
  void Accept() {
    for (;;) {
      const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0 || stopping_) {
        if (client >= 0) close(client);
        return;
      }
      if (turned_away_ == 0) {
        ++turned_away_;
        close(client);
        continue;
      }
      const int server = ConnectTo(server_);
      if (server < 0) {
        close(client);
        continue;
      }
      ++relayed_;
      std::lock_guard<std::mutex> guard(lock_);
      open_.push_back(client);
      open_.push_back(server);
      relays_.emplace_back([client, server] { Relay(client, server); });
    }
  }

  const std::string server_;
  int listener_ = -1;
  std::string path_;
  std::string name_;
  std::atomic<bool> stopping_{false};
  std::atomic<int> turned_away_{0};
  std::atomic<int> relayed_{0};
  std::thread acceptor_;
  std::mutex lock_;
  std::vector<int> open_;
  std::vector<std::thread> relays_;
};

TEST_F(ClientProcessTest, ADisplayThatTurnsTheFirstConnectionAwayIsUsed) {
  OwnXServer server;
  ASSERT_FALSE(server.number().empty()) << "Xvfb did not start";
  TurningAwayDisplay display(server.number());
  ASSERT_FALSE(display.name().empty()) << "no free display number";

  StartClient(display.name());
  ASSERT_TRUE(peer_.chat_socket().WaitUntil(
      [this] { return peer_.chat_socket().OpenConnections() == 1 || !client_.Running(); }, kHangGuard));
  ASSERT_TRUE(client_.Running()) << "the client ended:\n" << client_.Errors();
  ASSERT_EQ(peer_.chat_socket().OpenConnections(), 1u) << "the client signed in";
  EXPECT_EQ(display.turned_away(), 1);
  EXPECT_GE(display.relayed(), 1);
  // Its main window shows on that display; the link opens before the
  // window maps, so the search is repeated until it finds it.
  platform::ProcessResult found;
  const auto until = std::chrono::steady_clock::now() + kHangGuard;
  do {
    found = platform::RunProcess(
        {"env", "DISPLAY=:" + server.number(), "xdotool", "search", "--onlyvisible", "--name", "Orvanta客服系统"},
        kHangGuard);
    if (found.exit_code == 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  } while (std::chrono::steady_clock::now() < until && client_.Running());
  EXPECT_EQ(found.exit_code, 0) << found.output;

  std::ofstream(Trigger()) << "quit";
  EXPECT_EQ(WaitForEnd(kHangGuard), 0) << client_.Errors();
}

}  // namespace
