#pragma once
// The host without a display: windows are never mapped, input is injected
// (the test driver), message boxes and file dialogs answer from a script,
// the clipboard lives in the process.

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "framework/ui/window_host.h"

namespace ui {

class HeadlessPlatform : public HostPlatform {
 public:
  struct MessageBoxCall {
    HWND owner;
    std::wstring text;
    std::wstring caption;
    UINT type;
  };

  bool IsHeadless() const override { return true; }
  std::unique_ptr<WindowHost> CreateWindowHost(Window* window) override;
  UiRect GetWorkArea() override { return work_area_; }
  CPoint GetCursorPos() override { return cursor_; }

  void SetClipboard(const DataObject& data) override;
  std::vector<std::string> GetClipboardFormats() override;
  bool GetClipboardData(const std::string& format, std::string* bytes) override;
  void ClearClipboard() override { clipboard_.clear(); }

  int MessageBox(HWND owner, const std::wstring& text, const std::wstring& caption, UINT type) override;

  // The script: answers used in order, by blocking boxes and boxes that do
  // not block alike; without one a box answers IDOK (IDYES for yes/no
  // boxes) and a dialog is cancelled. Boxes that do not block and dialogs
  // answer as a posted task: their owner is held until it runs.
  void PushMessageBoxAnswer(int answer) { box_answers_.push_back(answer); }
  void PushFileDialogAnswer(const std::wstring& path) { dialog_answers_.push_back(path); }
  const std::vector<MessageBoxCall>& GetMessageBoxCalls() const { return box_calls_; }
  const std::vector<FileDialogRequest>& GetFileDialogCalls() const { return dialog_calls_; }
  void SetWorkArea(const UiRect& rc) { work_area_ = rc; }
  void SetCursorPos(CPoint pt) { cursor_ = pt; }

 protected:
  void OpenMessageBox(HWND owner, const std::wstring& text, const std::wstring& caption, UINT type,
                      std::function<void(int)> answered) override;
  std::function<void()> OpenFileDialog(const FileDialogRequest& request,
                                       std::function<void(const std::wstring&)> done) override;

 private:
  // The next scripted answer of a box of that type.
  int NextBoxAnswer(UINT type);

  UiRect work_area_{0, 0, 1600, 1000};
  CPoint cursor_;
  // In the order offered.
  std::vector<std::pair<std::string, std::string>> clipboard_;
  std::deque<int> box_answers_;
  std::deque<std::wstring> dialog_answers_;
  std::vector<MessageBoxCall> box_calls_;
  std::vector<FileDialogRequest> dialog_calls_;
};

// The process's host when it is the headless one, else null.
HeadlessPlatform* GetHeadlessPlatform();

}  // namespace ui
