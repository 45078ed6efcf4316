#pragma once
// Edits one phrase. The opener binds its own handler to btn_ok after the
// dialog has been made; the dialog's handler runs first and closes it, and
// the opener's reads edit_phrase while the dialog is closing.

#include <string>

#include "framework/ui/window_impl_base.h"

namespace ui {

class RichEdit;

class EditPhraseDialog : public WindowImplBase {
 public:
  static constexpr const wchar_t* kTitle = L"编辑常用语";

  // Opens the dialog over owner (fake-modal) with the phrase; null when it
  // could not be made.
  static EditPhraseDialog* Open(HWND owner, const std::wstring& phrase);

  explicit EditPhraseDialog(std::wstring phrase) : phrase_(std::move(phrase)) {}

  std::wstring GetWindowClassName() const override { return L"EditPhraseDialog"; }
  UINT GetClassStyle() const override { return 11; }
  std::wstring GetSkinFolder() override { return L""; }
  std::wstring GetSkinFile() override { return L"auto\\auto_phrases_edit.xml"; }
  bool ClosesOnEsc() const override { return true; }
  void InitWindow() override;

  // The text of edit_phrase; empty without it.
  std::wstring GetText() const;

 private:
  bool OnOk(EventArgs* args);
  bool OnCancel(EventArgs* args);

  std::wstring phrase_;
  RichEdit* edit_phrase_ = nullptr;
};

}  // namespace ui
