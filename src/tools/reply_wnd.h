#pragma once
// Adds an automatic-reply rule to the table, the process-wide store and the
// automatic-reply window's rule list.

#include <string>

#include "framework/ui/window_impl_base.h"

namespace ui {

class RichEdit;

class ReplyWnd : public WindowImplBase {
 public:
  static constexpr const wchar_t* kTitle = L"新增自动回复";
  static constexpr const wchar_t* kKeywordsHint = L"关键字（多个以空格分开，例如：下班 KTV）";
  static constexpr const wchar_t* kReplyHint = L"请输入自动回复语";

  // Over the automatic-reply window (fake-modal), whose list_auto_reply
  // gets the rule.
  static ReplyWnd* Open(HWND auto_reply_wnd);

  explicit ReplyWnd(HWND auto_reply_wnd) : auto_reply_wnd_(auto_reply_wnd) {}

  std::wstring GetWindowClassName() const override { return L"ReplyWnd"; }
  UINT GetClassStyle() const override { return 11; }
  std::wstring GetSkinFolder() override { return L""; }
  std::wstring GetSkinFile() override { return L"auto\\new_reply_wnd.xml"; }
  bool ClosesOnEsc() const override { return true; }
  void InitWindow() override;

 private:
  bool OnKeywordsFocus(EventArgs* args);
  bool OnKeywordsBlur(EventArgs* args);
  bool OnReplyFocus(EventArgs* args);
  bool OnReplyBlur(EventArgs* args);
  bool OnCancel(EventArgs* args);
  bool OnSave(EventArgs* args);

  HWND auto_reply_wnd_;
  RichEdit* edit_keywords_ = nullptr;
  RichEdit* edit_new_reply_ = nullptr;
};

}  // namespace ui
