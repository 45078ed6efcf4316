#pragma once
// Tells when a window's first picture reaches the screen of the headless
// host, the moment a person would first see the window: inside the paint
// that hands it over, before any work the window put off until then is
// even posted. While it lives the process has a headless host of its own;
// a fresh one takes its place at the end.

#include <functional>
#include <memory>
#include <utility>

#include "framework/ui/headless_host.h"
#include "framework/ui/window.h"

namespace kit_test {

class FirstPictureWatch {
 public:
  // Called on the UI thread once per window, with the window.
  using Seen = std::function<void(ui::Window* window)>;

  explicit FirstPictureWatch(Seen seen) : seen_(std::make_shared<Seen>(std::move(seen))) {
    ui::SetHostPlatform(std::make_unique<WatchingPlatform>(seen_));
  }
  // Windows made meanwhile keep their hosts, which call nobody from now on.
  ~FirstPictureWatch() {
    *seen_ = nullptr;
    ui::SetHostPlatform(std::make_unique<ui::HeadlessPlatform>());
  }
  FirstPictureWatch(const FirstPictureWatch&) = delete;
  FirstPictureWatch& operator=(const FirstPictureWatch&) = delete;

 private:
  class WatchingHost : public ui::WindowHost {
   public:
    WatchingHost(ui::Window* window, std::unique_ptr<ui::WindowHost> host, std::shared_ptr<Seen> seen)
        : window_(window), host_(std::move(host)), seen_(std::move(seen)) {}
    void Show(bool show, bool activate) override { host_->Show(show, activate); }
    void SetBounds(const ui::UiRect& screen_rect) override { host_->SetBounds(screen_rect); }
    void SetTitle(const std::wstring& title) override { host_->SetTitle(title); }
    void Present(const ui::UiRect& dirty) override {
      if (!presented_) {
        presented_ = true;
        if (*seen_) (*seen_)(window_);
      }
      host_->Present(dirty);
    }

   private:
    ui::Window* window_;
    std::unique_ptr<ui::WindowHost> host_;
    std::shared_ptr<Seen> seen_;
    bool presented_ = false;
  };

  class WatchingPlatform : public ui::HeadlessPlatform {
   public:
    explicit WatchingPlatform(std::shared_ptr<Seen> seen) : seen_(std::move(seen)) {}
    std::unique_ptr<ui::WindowHost> CreateWindowHost(ui::Window* window) override {
      return std::make_unique<WatchingHost>(window, HeadlessPlatform::CreateWindowHost(window), seen_);
    }

   private:
    std::shared_ptr<Seen> seen_;
  };

  std::shared_ptr<Seen> seen_;
};

}  // namespace kit_test
