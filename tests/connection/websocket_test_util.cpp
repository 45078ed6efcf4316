/*
 * Helpers for connection tests that run the UI loop on the test's main thread while a helper
 * thread drives the script, polling or handing tasks to the loop. TestOwner hands a
 * WebsocketClient a poster, and every posted message runs later in Handle on the UI thread. Handle
 * records what it sees under lock_ so the script thread can take snapshots. WM_WS_MESSAGE notices
 * are counted in flight from post to delivery, and the highest count is kept. FakeResendStore
 * keeps marks until Close and afterwards only counts them.
 */
#include "connection/websocket_test_util.h"

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <thread>

#include "connection/window_messages.h"
#include "framework/base/callback.h"
#include "framework/base/main_thread.h"
#include "framework/base/sanitizer_slowdown.h"
#include "framework/base/thread_manager.h"

namespace wstest {

void RunWithUiLoop(const std::function<void()>& script) {
  nbase::MainThread ui(true);
  std::thread helper([&] {
    // The script runs only if the loop starts within 5 seconds times kSanitizerSlowdown. Quit is
    // posted either way, so RunOnCurrentThreadWithLoop returns and join cannot hang. ui is
    // captured by reference and outlives the helper because join comes before return.
    if (ui.WaitUntilStarted(std::chrono::seconds(5 * nbase::kSanitizerSlowdown))) script();
    nbase::ThreadManager::PostQuit(nbase::kThreadUI);
  });
  ui.RunOnCurrentThreadWithLoop();
  helper.join();
}

// Blocks the caller until the task has run on the UI thread, or returns at once if the post fails.
// Calling it from the UI thread itself would wait on a task queued behind the caller.
void RunOnUi(const std::function<void()>& task) {
  std::mutex lock;
  std::condition_variable done_changed;
  bool done = false;
  bool posted = nbase::ThreadManager::PostTask(nbase::kThreadUI, [&] {
    task();
    std::lock_guard<std::mutex> guard(lock);
    done = true;
    done_changed.notify_all();
  });
  if (!posted) return;
  std::unique_lock<std::mutex> guard(lock);
  done_changed.wait(guard, [&] { return done; });
}

// Polls every 5 ms. One last check after the deadline lets a condition that turns true at the very
// end count, and makes a zero timeout check once.
bool WaitFor(const std::function<bool()>& ready, milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (ready()) return true;
    std::this_thread::sleep_for(milliseconds(5));
  }
  return ready();
}

void TestOwner::Attach(ui::WebsocketClient* client, bool with_timer) {
  client_ = client;
  // with_timer false passes nullptr, so the client gets no tick from this owner.
  client->SetOwner(Poster(), with_timer ? Timer() : nullptr);
}

ui::MessagePoster TestOwner::Poster() {
  return [this](unsigned msg, std::uintptr_t wparam, std::intptr_t lparam) {
    if (msg == ui::WM_WS_MESSAGE) {
      const int now = ++outstanding_;
      int seen = max_outstanding_.load();
      // Raises the maximum only if now is larger. A failed exchange reloads seen, so with a
      // maximum of 2 and concurrent counts of 3 and 4 the loop settles on 4.
      while (now > seen && !max_outstanding_.compare_exchange_weak(seen, now)) {
      }
    }
    const bool posted = nbase::ThreadManager::PostTask(
        nbase::kThreadUI, [this, msg, wparam, lparam] { Handle(msg, wparam, lparam); });
    // Undoes the count for a notice that was never queued, so outstanding_ counts only notices
    // awaiting Handle.
    if (!posted && msg == ui::WM_WS_MESSAGE) --outstanding_;
    return posted;
  };
}

ui::OwnerTimer TestOwner::Timer() {
  // The flag lives as long as the owner; the tick stops with it.
  auto flag = std::make_shared<nbase::WeakFlag>();
  return [flag](unsigned, std::chrono::milliseconds period, std::function<void()> tick) {
    // The timer id argument is ignored. Each returned timer posts its tick to repeat every period
    // on the UI thread, tied to the flag this Timer call made.
    nbase::ThreadManager::PostRepeatedTask(nbase::kThreadUI, flag, std::move(tick), period);
  };
}

void TestOwner::Handle(unsigned msg, std::uintptr_t wparam, std::intptr_t lparam) {
  switch (msg) {
    case ui::WM_WS_MESSAGE: {
      --outstanding_;
      ++notices_handled_;
      // Each notice pops one message. An empty pop returns before NotifyIfOwed, which is called
      // only after a text is stored.
      std::wstring text = client_->PopMessage();
      if (text.empty()) return;
      {
        std::lock_guard<std::mutex> guard(lock_);
        texts_.push_back(std::move(text));
      }
      client_->NotifyIfOwed();
      return;
    }
    case ui::WM_SEND_TIMEOUT: {
      // wparam carries a heap string; the unique_ptr takes ownership and frees it when this case
      // ends.
      std::unique_ptr<std::string> id(reinterpret_cast<std::string*>(wparam));
      std::lock_guard<std::mutex> guard(lock_);
      timeouts_.push_back(*id);
      return;
    }
    case ui::WM_LINK_STATE: {
      std::lock_guard<std::mutex> guard(lock_);
      link_states_.push_back(static_cast<int>(lparam));
      return;
    }
    case ui::WM_WS_CONNECT_FAILED: {
      std::lock_guard<std::mutex> guard(lock_);
      ++connect_failed_;
      return;
    }
    case ui::WM_WS_SIGNIN_ENDED: {
      std::lock_guard<std::mutex> guard(lock_);
      ++signin_ended_;
      return;
    }
    default:
      return;
  }
}

std::vector<std::wstring> TestOwner::Texts() const {
  std::lock_guard<std::mutex> guard(lock_);
  return texts_;
}

std::size_t TestOwner::TextCount() const {
  std::lock_guard<std::mutex> guard(lock_);
  return texts_.size();
}

std::vector<std::string> TestOwner::Timeouts() const {
  std::lock_guard<std::mutex> guard(lock_);
  return timeouts_;
}

std::vector<int> TestOwner::LinkStates() const {
  std::lock_guard<std::mutex> guard(lock_);
  return link_states_;
}

int TestOwner::LastLinkState() const {
  std::lock_guard<std::mutex> guard(lock_);
  // Gives -1 before any link state has arrived, so callers can tell "none yet" from a real state.
  return link_states_.empty() ? -1 : link_states_.back();
}

int TestOwner::ConnectFailed() const {
  std::lock_guard<std::mutex> guard(lock_);
  return connect_failed_;
}

int TestOwner::SigninEnded() const {
  std::lock_guard<std::mutex> guard(lock_);
  return signin_ended_;
}

bool FakeResendStore::Mark(const std::string& msg_id) {
  std::lock_guard<std::mutex> guard(lock_);
  // After Close the mark is counted in after_close_ instead of being stored, and false is
  // returned.
  if (closed_) {
    ++after_close_;
    return false;
  }
  marks_.push_back(msg_id);
  return true;
}

void FakeResendStore::Close() {
  std::lock_guard<std::mutex> guard(lock_);
  closed_ = true;
}

std::vector<std::string> FakeResendStore::Marks() const {
  std::lock_guard<std::mutex> guard(lock_);
  return marks_;
}

int FakeResendStore::MarksAfterClose() const {
  std::lock_guard<std::mutex> guard(lock_);
  return after_close_;
}

}  // namespace wstest
