#pragma once
// The update prompt: the new version's label and list of changes. Its
// update button ends the client (through the main window's exit when an
// agent is signed in) and starts the updater beside it; its close button
// closes only the prompt.

#include <string>
#include <vector>

#include "framework/ui/button.h"
#include "framework/ui/label.h"
#include "framework/ui/list_box.h"
#include "framework/ui/window_impl_base.h"

namespace ui {

class UpdataTipWnd : public WindowImplBase {
 public:
  // record: the version record as JSON text ("versions", "content").
  // owner: the window whose close ends the client (the sign-in window).
  UpdataTipWnd(std::string record, HWND owner);

  std::wstring GetSkinFolder() override { return L""; }
  std::wstring GetSkinFile() override { return L"res\\UpdataTipWnd.xml"; }
  std::wstring GetWindowClassName() const override { return L"CUpdataTipWndUI"; }
  void InitWindow() override;

  // The content text split at blanks, empty pieces dropped; line breaks do
  // not split.
  static std::vector<std::wstring> SplitContent(const std::wstring& content);

 private:
  bool OnCloseClicked(EventArgs* args);
  bool OnUpdataClicked(EventArgs* args);
  // Closes the prompt and the sign-in window (which ends the client) and
  // starts the updater.
  void EndClientForUpdate();

  Label* version_ = nullptr;
  ListBox* contant_ = nullptr;
  Button* close_ = nullptr;
  Button* updata_ = nullptr;
  std::string record_;
  HWND owner_ = nullptr;
  bool leaving_ = false;
};

}  // namespace ui
