#pragma once
// Runs the clipboard peer (clipboard_peer/) beside a test whose UI loop
// must keep running: the peer asks this process for the clipboard's data.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "framework/base/sanitizer_slowdown.h"
#include "framework/ui/test_driver.h"

namespace clipboard_peer {

class Peer {
 public:
  explicit Peer(const std::vector<std::string>& args) {
    int fds[2];
    if (pipe(fds) != 0) return;
    std::vector<std::string> all{ORV_CLIPBOARD_PEER};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      dup2(fds[1], STDOUT_FILENO);
      close(fds[0]);
      close(fds[1]);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(fds[1]);
    out_fd_ = fds[0];
    fcntl(out_fd_, F_SETFL, O_NONBLOCK);
  }
  ~Peer() {
    if (pid_ > 0 && status_ < 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    if (out_fd_ >= 0) close(out_fd_);
  }

  // Until the peer has printed a line (e.g. "ready"), the loop running.
  bool WaitForLine(std::chrono::milliseconds limit = std::chrono::seconds(10 * nbase::kSanitizerSlowdown)) {
    return ui::TestDriver::RunUntil([this] { return Drain(), out_.find('\n') != std::string::npos || Ended(); },
                                    limit) &&
           out_.find('\n') != std::string::npos;
  }
  // Until it ends; its exit status, -1 when it did not end in time.
  int Wait(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    ui::TestDriver::RunUntil([this] { return Drain(), Ended(); }, limit);
    Drain();
    return status_;
  }
  const std::string& Output() const { return out_; }

 private:
  void Drain() {
    char buffer[4096];
    ssize_t n;
    while (out_fd_ >= 0 && (n = read(out_fd_, buffer, sizeof buffer)) > 0) out_.append(buffer, static_cast<std::size_t>(n));
  }
  bool Ended() {
    if (status_ >= 0) return true;
    int raw = 0;
    if (pid_ <= 0) return true;
    if (waitpid(pid_, &raw, WNOHANG) != pid_) return false;
    status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128;
    return true;
  }

  pid_t pid_ = -1;
  int out_fd_ = -1;
  int status_ = -1;
  std::string out_;
};

}  // namespace clipboard_peer
