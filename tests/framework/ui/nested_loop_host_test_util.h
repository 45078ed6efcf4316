#pragma once
// The headless host with the waits of a real display: on a desktop a
// message box, a read of the clipboard and a file dialog run the loop until
// they are answered, and anything queued may run meanwhile (the window that
// asked may close and end). This host lets a test act inside those waits
// (and while a box that does not block is up), answers file dialogs only
// when the test says, and counts the clipboard's reads, so a test can show
// that a window which ended in a wait does nothing more.

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/base/thread_manager.h"
#include "framework/ui/headless_host.h"
#include "framework/ui/test_driver.h"
#include "framework/ui/window.h"

namespace kit_test {

class NestedLoopHost : public ui::HeadlessPlatform {
 public:
  // Installs a fresh one as the process's host for as long as the returned
  // guard lives; the plain headless host comes back after it.
  class Installed {
   public:
    Installed() {
      auto host = std::make_unique<NestedLoopHost>();
      host_ = host.get();
      ui::SetHostPlatform(std::move(host));
    }
    ~Installed() { ui::SetHostPlatform(std::make_unique<ui::HeadlessPlatform>()); }
    Installed(const Installed&) = delete;
    Installed& operator=(const Installed&) = delete;
    NestedLoopHost* operator->() const { return host_; }
    NestedLoopHost* get() const { return host_; }

   private:
    NestedLoopHost* host_;
  };

  // Ends a window as it ends during a wait: destroyed, and the loop run
  // until its final message has deleted it.
  static void EndWindow(ui::Window* window) {
    std::weak_ptr<nbase::WeakFlag> flag = window->GetWeakFlag();
    window->Destroy();
    ui::TestDriver::RunUntil([&flag] { return flag.expired(); });
  }

  // Runs inside the next message box, before it answers; for a box that
  // does not block, as a task of the loop while the box is up.
  std::function<void()> during_message_box;

  int MessageBox(HWND owner, const std::wstring& text, const std::wstring& caption, UINT type) override {
    RunOnce(&during_message_box);
    return HeadlessPlatform::MessageBox(owner, text, caption, type);
  }

  // File dialogs wait for AnswerFileDialog.
  std::function<void()> OpenFileDialog(const ui::FileDialogRequest& request,
                                       std::function<void(const std::wstring&)> done) override {
    held_requests_.push_back(request);
    held_dialog_ = std::move(done);
    return nullptr;
  }
  const std::vector<ui::FileDialogRequest>& HeldFileDialogs() const { return held_requests_; }
  // Answers the dialog shown last, as its owner's loop would: later, on the
  // UI thread, whatever became of the owner meanwhile.
  void AnswerFileDialog(const std::wstring& path) {
    auto done = std::move(held_dialog_);
    held_dialog_ = nullptr;
    if (done) done(path);
  }

  // The clipboard's reads in order: "formats" for the list of formats, else
  // the format read.
  const std::vector<std::string>& ClipboardReads() const { return reads_; }
  // Runs `act` inside read number `at` (0 is the first) before it answers;
  // with `fail` the read then fails, as when the clipboard's owner went.
  void ActInClipboardRead(std::size_t at, std::function<void()> act, bool fail = false) {
    act_at_ = at;
    act_ = std::move(act);
    fail_ = fail;
  }

  std::vector<std::string> GetClipboardFormats() override {
    std::vector<std::string> formats = HeadlessPlatform::GetClipboardFormats();
    return Read("formats") ? formats : std::vector<std::string>();
  }
  bool GetClipboardData(const std::string& format, std::string* bytes) override {
    return Read(format) && HeadlessPlatform::GetClipboardData(format, bytes);
  }

 protected:
  void OpenMessageBox(HWND owner, const std::wstring& text, const std::wstring& caption, UINT type,
                      std::function<void(int)> answered) override {
    // Tasks run in order: the action before the answer the base posts.
    if (auto during = std::move(during_message_box)) {
      during_message_box = nullptr;
      nbase::ThreadManager::PostTask(nbase::kThreadUI, std::move(during));
    }
    HeadlessPlatform::OpenMessageBox(owner, text, caption, type, std::move(answered));
  }

 private:
  static void RunOnce(std::function<void()>* action) {
    auto run = std::move(*action);
    *action = nullptr;
    if (run) run();
  }
  // False when the read fails.
  bool Read(const std::string& what) {
    reads_.push_back(what);
    if (reads_.size() - 1 != act_at_) return true;
    RunOnce(&act_);
    return !fail_;
  }

  std::vector<ui::FileDialogRequest> held_requests_;
  std::function<void(const std::wstring&)> held_dialog_;
  std::vector<std::string> reads_;
  std::size_t act_at_ = static_cast<std::size_t>(-1);
  std::function<void()> act_;
  bool fail_ = false;
};

}  // namespace kit_test
