#pragma once
// The message box of MessageBoxW on a display, drawn by the kit in the
// theme's look (the skin msgbox/msgbox.xml: title, content, btn_no left of
// btn_yes, closebtn). It is modal to its owner, centred on it (or on the
// work area without one) and answers with the Win32 numbers.

#include <functional>
#include <memory>
#include <string>

#include "framework/ui/button.h"
#include "framework/ui/label.h"
#include "framework/ui/window_impl_base.h"

namespace ui {

class MessageBoxWindow : public WindowImplBase {
 public:
  // Shows a box and runs the UI loop inside until it is answered; the box
  // is gone and the owner enabled again when this returns. Closing the box
  // without a button (the window manager, the close button, Esc, the owner
  // going) answers IDOK for MB_OK, IDCANCEL for MB_OKCANCEL and IDNO for
  // MB_YESNO.
  static int Run(HWND owner, const std::wstring& text, const std::wstring& caption, UINT type);
  // The same box without the loop: returns at once, and `answered` gets the
  // answer as a posted task once the box has gone, also when the box goes
  // with its owner or could not be shown (the closed answer then).
  static void Show(HWND owner, const std::wstring& text, const std::wstring& caption, UINT type,
                   std::function<void(int answer)> answered);

  std::wstring GetSkinFolder() override { return L"msgbox"; }
  std::wstring GetSkinFile() override { return L"msgbox.xml"; }
  std::wstring GetWindowClassName() const override { return L"MessageBoxWindow"; }
  void InitWindow() override;
  LRESULT HandleMessage(UINT msg, WPARAM wparam, LPARAM lparam) override;
  void OnEsc(BOOL& handled) override;

  // The buttons and answers of one type (in the .cpp).
  struct Kind;

 private:
  MessageBoxWindow(const Kind& kind, std::shared_ptr<int> answer, std::function<void(int)> answered)
      : kind_(kind), answer_(std::move(answer)), answered_(std::move(answered)) {}
  // A box on the screen, modal to its owner; null when it could not be
  // made (nothing is left of it then).
  static MessageBoxWindow* Open(HWND owner, const std::wstring& text, const std::wstring& caption, const Kind& kind,
                                std::shared_ptr<int> answer, std::function<void(int)> answered);
  // False when the skin lacks a control the box needs.
  bool SetTexts(const std::wstring& text, const std::wstring& caption);
  // Grows the box when the message needs more height than the skin gives.
  void FitToText();
  bool OnClicked(EventArgs* args);
  void Answer(int answer);

  const Kind& kind_;
  std::shared_ptr<int> answer_;  // 0 while open; shared with Run
  // Set for a box that does not block: it ends itself and posts this.
  std::function<void(int)> answered_;
  Label* title_ = nullptr;
  Label* content_ = nullptr;
  Button* btn_yes_ = nullptr;
  Button* btn_no_ = nullptr;
};

}  // namespace ui
