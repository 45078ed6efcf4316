#pragma once
// A stand-in for the chat client's owner window in tests: its messages run
// on the real UI loop (thread 0), where it drains the receive queue the way
// the main window does, and it keeps what it saw for the test's thread.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "connection/websocket_client.h"

namespace wstest {

using std::chrono::milliseconds;

// Runs the UI loop on the calling thread and `script` on a helper thread
// once the loop is up; the loop quits when the script returns.
void RunWithUiLoop(const std::function<void()>& script);
// From the script: runs `task` on the UI thread and waits for it.
void RunOnUi(const std::function<void()>& task);
// Polls `ready` from the script's thread until it holds or time runs out.
bool WaitFor(const std::function<bool()>& ready, milliseconds timeout);

class TestOwner {
 public:
  TestOwner() = default;
  TestOwner(const TestOwner&) = delete;
  TestOwner& operator=(const TestOwner&) = delete;

  // Gives the client this owner's poster and, unless told otherwise, a ping
  // tick of its own on the UI loop.
  void Attach(ui::WebsocketClient* client, bool with_timer = true);
  ui::MessagePoster Poster();
  ui::OwnerTimer Timer();

  // Snapshots, safe from any thread.
  std::vector<std::wstring> Texts() const;
  std::size_t TextCount() const;
  std::vector<std::string> Timeouts() const;
  std::vector<int> LinkStates() const;
  int LastLinkState() const;  // -1 before any
  int ConnectFailed() const;
  int SigninEnded() const;
  int MaxOutstandingNotices() const { return max_outstanding_; }
  std::uint64_t NoticesHandled() const { return notices_handled_; }

 private:
  void Handle(unsigned msg, std::uintptr_t wparam, std::intptr_t lparam);

  ui::WebsocketClient* client_ = nullptr;
  mutable std::mutex lock_;
  std::vector<std::wstring> texts_;
  std::vector<std::string> timeouts_;
  std::vector<int> link_states_;
  int connect_failed_ = 0;
  int signin_ended_ = 0;
  std::atomic<int> outstanding_{0};
  std::atomic<int> max_outstanding_{0};
  std::atomic<std::uint64_t> notices_handled_{0};
};

// Resend marks as the user database would take them; records marks that
// arrive after Close().
class FakeResendStore {
 public:
  bool Mark(const std::string& msg_id);
  void Close();
  std::vector<std::string> Marks() const;
  int MarksAfterClose() const;

 private:
  mutable std::mutex lock_;
  std::vector<std::string> marks_;
  bool closed_ = false;
  int after_close_ = 0;
};

}  // namespace wstest
