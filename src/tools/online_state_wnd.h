#pragma once
// The presence picker of the main window's state button. Busy and away
// also open the automatic-reply window over it.

#include <string>

#include "framework/ui/button.h"
#include "framework/ui/window_impl_base.h"

namespace ui {

class TabBox;

class OnlineStateWnd : public WindowImplBase {
 public:
  static constexpr const wchar_t* kTitle = L"在线状态";

  // The one opener: owned by host (the main window), centred on it,
  // fake-modal.
  static OnlineStateWnd* Open(HWND host);

  explicit OnlineStateWnd(HWND host) : host_(host) {}

  std::wstring GetWindowClassName() const override { return L"online_state_wnd"; }
  UINT GetClassStyle() const override { return 11; }
  std::wstring GetSkinFolder() override { return L""; }
  std::wstring GetSkinFile() override { return L"online\\online_state_wnd.xml"; }
  void InitWindow() override;
  LRESULT HandleMessage(UINT msg, WPARAM wparam, LPARAM lparam) override;
  // Closes the popup, unless the automatic-reply window over it is open.
  void OnEsc(BOOL& handled) override;

 private:
  bool OnStateClick(EventArgs* args);
  bool OpenAutoReply(EventArgs* args);

  HWND host_;
  TabBox* online_list_tabbox_ = nullptr;
  Button* btn_busy_ = nullptr;
  Button* btn_away_ = nullptr;
  Control* mask_layer_ = nullptr;
};

}  // namespace ui
