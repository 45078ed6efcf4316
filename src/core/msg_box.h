#pragma once
// A small notice box inside the main window: title, message and up to two
// buttons. It disables its owner while open and answers "no" by itself
// after three seconds when nobody presses a button.

#include <functional>
#include <string>

#include "framework/ui/button.h"
#include "framework/ui/label.h"
#include "framework/ui/window_impl_base.h"

namespace nim_comp {

enum MsgBoxRet { MB_YES = 0, MB_NO = 1 };

using MsgboxCallback = std::function<void(MsgBoxRet)>;

class MsgBox : public ui::WindowImplBase {
 public:
  static constexpr UINT kAutoCloseTimerId = 1001;
  static constexpr UINT kAutoCloseMs = 3000;

  // Texts whose flag is set are ids of the language strings. An empty
  // button text hides that button. The callback (may be empty) is posted
  // to the UI thread once the box has closed. Returns the box's handle, or
  // null when its window could not be made. A box that says why something
  // the agent did failed does not close by itself (closes_itself false).
  static HWND Show(HWND owner, const MsgboxCallback& callback, const std::wstring& content, bool content_is_id,
                   const std::wstring& title, bool title_is_id, const std::wstring& yes, bool yes_is_id,
                   const std::wstring& no, bool no_is_id, bool closes_itself = true);

  std::wstring GetSkinFolder() override { return L""; }
  std::wstring GetSkinFile() override { return L"msgbox\\msgbox.xml"; }
  std::wstring GetWindowClassName() const override { return L"MsgBox"; }
  std::wstring GetZIPFileName() const override { return L"msgbox.zip"; }
  void InitWindow() override;
  LRESULT HandleMessage(UINT msg, WPARAM wparam, LPARAM lparam) override;
  void OnEsc(BOOL& handled) override;
  void Close(UINT ret = IDOK) override;

  // Ends the box with an answer; later calls do nothing.
  void EndMsgBox(MsgBoxRet ret);

 private:
  bool OnClicked(ui::EventArgs* args);
  void SetTexts(const std::wstring& content, bool content_is_id, const std::wstring& title, bool title_is_id,
                const std::wstring& yes, bool yes_is_id, const std::wstring& no, bool no_is_id);

  ui::Label* title_ = nullptr;
  ui::Label* content_ = nullptr;
  ui::Button* btn_yes_ = nullptr;
  ui::Button* btn_no_ = nullptr;
  MsgboxCallback callback_;
  bool closes_itself_ = true;
  bool ended_ = false;
};

}  // namespace nim_comp
