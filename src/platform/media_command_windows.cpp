#include "platform/media_command_windows.h"

#include <cairo.h>

#include <map>
#include <mutex>

#include "framework/base/thread_manager.h"
#include "framework/ui/window.h"
#include "platform/media_command_sender.h"

namespace platform {

namespace {

// The newest frame for each window, waiting for the UI thread.
class FrameMailbox {
 public:
  static FrameMailbox& Instance() {
    // Never destroyed: the library's threads may deliver during exit.
    static FrameMailbox* mailbox = new FrameMailbox;
    return *mailbox;
  }

  void Put(MediaNotifyWindow window, const MediaRect& screen, cairo_surface_t* frame) {
    bool post = false;
    {
      std::lock_guard<std::mutex> guard(lock_);
      Pending& pending = pending_[window];
      if (pending.frame) cairo_surface_destroy(pending.frame);
      pending.frame = frame ? cairo_surface_reference(frame) : nullptr;
      pending.screen = screen;
      post = !pending.posted;
      pending.posted = true;
    }
    if (post && !nbase::ThreadManager::PostTask(nbase::kThreadUI, [this, window] { Deliver(window); })) {
      // No UI loop (yet or any more): the next frame tries again.
      std::lock_guard<std::mutex> guard(lock_);
      pending_[window].posted = false;
    }
  }

 private:
  struct Pending {
    cairo_surface_t* frame = nullptr;  // null: take the picture away
    MediaRect screen;
    bool posted = false;
  };

  // UI thread.
  void Deliver(MediaNotifyWindow window) {
    Pending pending;
    {
      std::lock_guard<std::mutex> guard(lock_);
      auto it = pending_.find(window);
      if (it == pending_.end()) return;
      pending = it->second;
      pending_.erase(it);
    }
    if (ui::Window* target = ui::Window::FromHandle(reinterpret_cast<HWND>(window))) {
      ui::CPoint origin = target->ScreenToClient(ui::CPoint(pending.screen.left, pending.screen.top));
      target->SetOverlayPicture(pending.frame, ui::UiRect(origin.x, origin.y, origin.x + pending.screen.width,
                                                          origin.y + pending.screen.height));
    }
    if (pending.frame) cairo_surface_destroy(pending.frame);
  }

  std::mutex lock_;
  std::map<MediaNotifyWindow, Pending> pending_;
};

}  // namespace

void ConnectMediaToWindows(MediaCommandSender& sender) {
  // Notifications arrive on the media thread: they reach windows only as
  // posted messages.
  sender.SetNotifySink([](MediaNotifyWindow window, unsigned code, unsigned device_id) {
    ui::PostMessage(reinterpret_cast<HWND>(window), MM_MCINOTIFY, code, device_id);
  });
  sender.SetFrameSink([](MediaNotifyWindow parent, const MediaRect& screen, cairo_surface_t* frame) {
    FrameMailbox::Instance().Put(parent, screen, frame);
  });
}

}  // namespace platform
