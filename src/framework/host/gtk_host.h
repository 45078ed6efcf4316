#pragma once
// The GTK host (X11): one undecorated GTK window per kit window, showing
// the window's picture and turning GTK input into window messages.
// Private to the host folder: GTK stays out of every other header.

#include <gtk/gtk.h>

#include <memory>
#include <string>

#include <vector>

#include "framework/ui/window_host.h"

namespace host {

class GtkPlatform : public ui::HostPlatform {
 public:
  // Null when GTK cannot open the display.
  static std::unique_ptr<GtkPlatform> Create();

  bool IsHeadless() const override { return false; }
  std::unique_ptr<ui::WindowHost> CreateWindowHost(ui::Window* window) override;
  ui::UiRect GetWorkArea() override;
  ui::CPoint GetCursorPos() override;
  int GetScreenDpi() override;
  // The clipboard functions live in gtk_clipboard.cpp.
  void SetClipboard(const ui::DataObject& data) override;
  std::vector<std::string> GetClipboardFormats() override;
  bool GetClipboardData(const std::string& format, std::string* bytes) override;
  void ClearClipboard() override;
  int MessageBox(HWND owner, const std::wstring& text, const std::wstring& caption, UINT type) override;

 protected:
  void OpenMessageBox(HWND owner, const std::wstring& text, const std::wstring& caption, UINT type,
                      std::function<void(int answer)> answered) override;
  std::function<void()> OpenFileDialog(const ui::FileDialogRequest& request,
                                       std::function<void(const std::wstring& path)> done) override;
};

}  // namespace host
