#pragma once
// The client's program in processes of their own (the probe program runs
// its start and end as main does, signing kefu01 in) against the local
// service host, each with its own installation folder under one test
// folder, on one data folder unless told otherwise. The probe opens a chat
// or quits on a command (Command, or any text in its trigger file).

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "apps/client_installation_test_util.h"
#include "peer/peer_host.h"
#include "peer/peer_state.h"

namespace client_test {

namespace fs = std::filesystem;

// One run of the probe. Ended with SIGKILL if still running when dropped.
class ClientProcess {
 public:
  ClientProcess() = default;
  ~ClientProcess() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  ClientProcess(const ClientProcess&) = delete;
  ClientProcess& operator=(const ClientProcess&) = delete;

  // Headless, or on the X display named; its standard error goes to
  // errors, its data lives under data_home. The file trigger, once it
  // appears, sends its main window the quit command.
  void Start(const std::filesystem::path& install, const std::filesystem::path& data_home,
             const std::filesystem::path& trigger, const std::filesystem::path& errors,
             const std::string& display = "") {
    errors_ = errors;
    pid_ = ::fork();
    if (pid_ == 0) {
      if (display.empty()) {
        ::setenv("ORV_HEADLESS", "1", 1);
      } else {
        ::unsetenv("ORV_HEADLESS");
        ::setenv("DISPLAY", display.c_str(), 1);
      }
      if (!std::freopen(errors.c_str(), "w", stderr)) ::_exit(126);
      ::setenv("XDG_DATA_HOME", data_home.c_str(), 1);
      ::execl(ORV_EXIT_PROBE, ORV_EXIT_PROBE, install.c_str(), trigger.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ASSERT_GT(pid_, 0);
  }

  pid_t pid() const { return pid_; }

  // True while the process has not ended.
  bool Running() {
    if (pid_ <= 0) return false;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == 0) return true;
    pid_ = -1;
    return false;
  }

  // The exit status once the process ended by itself within limit; -1 when
  // it did not (it hangs) or did not exit normally.
  int WaitForEnd(std::chrono::seconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (::waitpid(pid_, &status, WNOHANG) != pid_) {
      if (std::chrono::steady_clock::now() > until) return -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // Ends it at once, as kill -9 does, and waits for the end.
  void Kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

  // What it wrote to its standard error so far.
  std::string Errors() const {
    std::ifstream in(errors_);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

 private:
  pid_t pid_ = -1;
  std::filesystem::path errors_;
};

class ClientProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char templ[] = "/tmp/orv_client_process_XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    root_ = templ;
    ASSERT_TRUE(peer_.Start(peer::PeerOptions{}));
    client_test::LayOutClientInstallation(root_ / "install", peer_, "", /*with_program=*/false);
  }
  void TearDown() override {
    client_.Kill();
    peer_.Stop();
    fs::remove_all(root_);
  }

  // Headless, or on the X display named, on the test's data folder.
  void StartClient(const std::string& display = "") { StartClient(client_, "client", display); }
  // Another run, named for its own trigger and error files.
  void StartClient(ClientProcess& client, const std::string& name, const std::string& display = "") {
    client.Start(root_ / "install", DataHome(), Trigger(name), ErrorFile(name), display);
  }
  fs::path DataHome() const { return root_ / "xdg"; }
  fs::path Trigger(const std::string& name = "client") const { return root_ / (name + ".quit-now"); }
  // Hands the probe a command through its trigger, whole: it may look at
  // the file at any moment.
  void Command(const std::string& command, const std::string& name = "client") const {
    const fs::path part = root_ / (name + ".command-part");
    std::ofstream(part) << command << "\n";
    fs::rename(part, Trigger(name));
  }
  fs::path ErrorFile(const std::string& name = "client") const { return root_ / (name + ".stderr.txt"); }

  int WaitForEnd(std::chrono::seconds limit) { return client_.WaitForEnd(limit); }

  // The lines of the client's day logs holding text.
  std::size_t LogLinesWith(const std::string& text) const {
    std::size_t lines = 0;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(DataHome() / "LumoraZel" / "All Users" / "Log", error)) {
      std::ifstream in(entry.path());
      for (std::string line; std::getline(in, line);) lines += line.find(text) != std::string::npos;
    }
    return lines;
  }

  std::size_t OfflineReports() {
    std::size_t reports = 0;
    for (const peer::SeenRequest& seen : peer_.state().Requests()) {
      reports += seen.path == "/lumora/mall/kefu/setUserStatus" && seen.FormValue("status") == "2";
    }
    return reports;
  }

  fs::path root_;
  peer::PeerHost peer_;
  ClientProcess client_;
};

}  // namespace client_test
