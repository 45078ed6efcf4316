#pragma once
// The base of every window class: it builds the skin named by
// GetSkinFolder()/GetSkinFile() under the theme when the window is created,
// binds the caption buttons (closebtn, minbtn, maxbtn, restorebtn), then
// calls InitWindow(). Windows made with new are deleted when their native
// window is gone.

#include <string>

#include "framework/ui/control.h"
#include "framework/ui/window.h"

namespace ui {

class WindowImplBase : public Window, public IUIMessageFilter {
 public:
  WindowImplBase() = default;

  virtual std::wstring GetSkinFolder() = 0;
  virtual std::wstring GetSkinFile() = 0;
  virtual std::wstring GetWindowClassName() const = 0;
  virtual std::wstring GetWindowId() const { return GetWindowClassName(); }
  virtual UINT GetClassStyle() const { return 0x0008; }  // CS_DBLCLKS
  // Skins come from the theme folder; an archive name is kept for callers.
  virtual std::wstring GetZIPFileName() const { return std::wstring(); }
  // After the skin is built.
  virtual void InitWindow() {}
  // Controls of tags the kit does not know; null declines.
  virtual Control* CreateControl(const std::wstring& class_name) { return nullptr; }
  // Esc, before the focused control sees it: set handled to keep the key
  // from going on. The default closes the window when it asks for that.
  virtual void OnEsc(BOOL& handled);
  // True: Esc closes the window as its close box does, unless it waits on
  // a dialog of its own (disabled under it). Windows that are left with
  // Esc say so here rather than each handling the key.
  virtual bool ClosesOnEsc() const { return false; }
  // The left button and the pointer, before the controls see them; set
  // handled to keep them from the controls. The window may be destroyed
  // inside.
  virtual LRESULT OnLButtonDown(UINT msg, WPARAM wparam, LPARAM lparam, BOOL& handled) { return 0; }
  virtual LRESULT OnLButtonUp(UINT msg, WPARAM wparam, LPARAM lparam, BOOL& handled) { return 0; }
  virtual LRESULT OnMouseMove(UINT msg, WPARAM wparam, LPARAM lparam, BOOL& handled) { return 0; }

  LRESULT HandleMessage(UINT msg, WPARAM wparam, LPARAM lparam) override;
  LRESULT MessageHandler(UINT msg, WPARAM wparam, LPARAM lparam, bool& handled) override;

 protected:
  // Heap windows end here.
  void OnFinalMessage(HWND hwnd) override;
  virtual LRESULT OnCreate();
  bool OnButtonClick(EventArgs* args);
};

}  // namespace ui
