#include "framework/ui/window_host.h"

#include <memory>
#include <utility>

#include "framework/ui/window.h"

namespace ui {

namespace {

// The owner's hold while one of its dialogs is up. It is let go when the
// answer comes, before the answer runs, or when the host drops the answer
// unsent: the owner must not stay held by a dialog that is gone.
class OwnerHold {
 public:
  explicit OwnerHold(HWND owner) {
    if (Window* window = Window::FromHandle(owner)) {
      owner_ = owner;
      // The host says how its dialog comes up once it has made it.
      hold_ = window->HoldInput([raise = raise_] {
        if (*raise) (*raise)();
      });
    }
  }
  ~OwnerHold() { Release(); }
  OwnerHold(const OwnerHold&) = delete;
  OwnerHold& operator=(const OwnerHold&) = delete;

  void SetRaise(std::function<void()> raise) { *raise_ = std::move(raise); }
  void Release() {
    HWND owner = owner_;
    owner_ = nullptr;
    *raise_ = nullptr;
    // An owner that ended meanwhile has nothing to let go.
    if (Window* window = Window::FromHandle(owner)) window->ReleaseInput(hold_);
  }

 private:
  HWND owner_ = nullptr;
  int hold_ = 0;
  std::shared_ptr<std::function<void()>> raise_ = std::make_shared<std::function<void()>>();
};

}  // namespace

void HostPlatform::ShowMessageBox(HWND owner, const std::wstring& text, const std::wstring& caption, UINT type,
                                  std::function<void(int answer)> answered) {
  auto hold = std::make_shared<OwnerHold>(owner);
  OpenMessageBox(owner, text, caption, type, [hold, answered = std::move(answered)](int answer) {
    hold->Release();
    if (answered) answered(answer);
  });
}

void HostPlatform::ShowFileDialog(const FileDialogRequest& request,
                                  std::function<void(const std::wstring& path)> done) {
  auto hold = std::make_shared<OwnerHold>(request.owner);
  hold->SetRaise(OpenFileDialog(request, [hold, done = std::move(done)](const std::wstring& path) {
    hold->Release();
    if (done) done(path);
  }));
}

}  // namespace ui
