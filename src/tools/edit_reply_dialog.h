#pragma once
// Edits one automatic-reply rule and stores the change. The opener binds
// its own handler to save after the dialog has been made: it runs after
// the dialog's and only when the rule was stored (a failed update keeps the
// dialog open with a notice and stops the click there).

#include <string>

#include "framework/ui/window_impl_base.h"

namespace ui {

class RichEdit;

class EditReplyDialog : public WindowImplBase {
 public:
  static constexpr const wchar_t* kTitle = L"编辑自动回复";

  static EditReplyDialog* Open(HWND owner, int id, const std::wstring& keyword, const std::wstring& reply);

  EditReplyDialog(int id, std::wstring keyword, std::wstring reply)
      : id_(id), keyword_(std::move(keyword)), reply_(std::move(reply)) {}

  std::wstring GetWindowClassName() const override { return L"EditReplyDialog"; }
  UINT GetClassStyle() const override { return 11; }
  std::wstring GetSkinFolder() override { return L""; }
  std::wstring GetSkinFile() override { return L"auto\\auto_reply_edit.xml"; }
  bool ClosesOnEsc() const override { return true; }
  void InitWindow() override;

 private:
  bool OnSave(EventArgs* args);
  bool OnCancel(EventArgs* args);

  int id_;
  std::wstring keyword_;
  std::wstring reply_;
  RichEdit* edit_keywords_ = nullptr;
  RichEdit* edit_new_reply_ = nullptr;
};

}  // namespace ui
