/*
 * Routes the window's messages: WM_CREATE builds the skin, while Esc and left-button and pointer
 * messages go first to overridable hooks. Anything a hook leaves unhandled falls through to
 * Window::HandleMessage. OnCreate builds the skin through WindowBuilder, attaches the root, routes
 * bubbled clicks to the caption-button names and calls InitWindow last.
 */
#include "framework/ui/window_impl_base.h"

#include "framework/base/logger.h"
#include "framework/base/string_util.h"
#include "framework/ui/box.h"
#include "framework/ui/global_manager.h"
#include "framework/ui/window_builder.h"

namespace ui {

LRESULT WindowImplBase::HandleMessage(UINT msg, WPARAM wparam, LPARAM lparam) {
  switch (msg) {
    case WM_CREATE:
      return OnCreate();
    case WM_KEYDOWN:
      if (wparam == VK_ESCAPE) {
        BOOL handled = FALSE;
        // Taken before the hook, because the hook may destroy the window; once it has expired,
        // nothing here touches members and the message stops.
        std::weak_ptr<nbase::WeakFlag> self = GetWeakFlag();
        OnEsc(handled);
        if (handled || self.expired()) return 0;
      }
      break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_MOUSEMOVE: {
      BOOL handled = FALSE;
      std::weak_ptr<nbase::WeakFlag> self = GetWeakFlag();
      LRESULT r = msg == WM_LBUTTONDOWN ? OnLButtonDown(msg, wparam, lparam, handled)
                  : msg == WM_LBUTTONUP ? OnLButtonUp(msg, wparam, lparam, handled)
                                        : OnMouseMove(msg, wparam, lparam, handled);
      if (handled || self.expired()) return r;
      break;
    }
    default:
      break;
  }
  return Window::HandleMessage(msg, wparam, lparam);
}

void WindowImplBase::OnEsc(BOOL& handled) {
  handled = FALSE;
  // Esc is left for the controls unless the window asks to close on it, is enabled (not waiting
  // under its own dialog) and is not already closing.
  if (!ClosesOnEsc() || !IsWindowEnabled() || IsClosing()) return;
  handled = TRUE;
  Close();
}

LRESULT WindowImplBase::MessageHandler(UINT, WPARAM, LPARAM, bool& handled) {
  handled = false;
  return 0;
}

// Only heap windows may take this path.
void WindowImplBase::OnFinalMessage(HWND hwnd) { delete this; }

LRESULT WindowImplBase::OnCreate() {
  std::filesystem::path skin = ThemeSkinPath(GetSkinFolder(), GetSkinFile());
  SetSkinFolderPath(skin.parent_path());
  Box* root = WindowBuilder::Create(
      skin, [this](const std::wstring& class_name) { return CreateControl(class_name); }, this);
  if (!root) {
    QLOG_ERR("ui_kit", L"window {0} has no skin: {1}") << GetWindowClassName() << WindowBuilder::GetLastError();
    // An empty box keeps AttachRoot, the click binding and InitWindow working, so the window is
    // blank but alive.
    root = new Box;
  }
  AttachRoot(root);
  // Caption clicks bubble up to the root; OnButtonClick always answers true.
  root->AttachBubbledEvent(kEventClick, [this](EventArgs* args) { return OnButtonClick(args); });
  InitWindow();
  return 0;
}

bool WindowImplBase::OnButtonClick(EventArgs* args) {
  if (!args->pSender) return true;
  const std::wstring& name = args->pSender->GetName();
  if (name == L"closebtn") {
    Close();
  } else if (name == L"minbtn") {
    Minimize();
  } else if (name == L"maxbtn") {
    Maximize();
  } else if (name == L"restorebtn") {
    Restore();
  }
  return true;
}

}  // namespace ui
