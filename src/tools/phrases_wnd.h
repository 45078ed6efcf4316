#pragma once
// Adds a quick phrase to the automatic-reply window's list and file, and
// can send it to the open chat at once.

#include <filesystem>
#include <string>

#include "framework/ui/window_impl_base.h"

namespace ui {

class RichEdit;

class PhrasesWnd : public WindowImplBase {
 public:
  static constexpr const wchar_t* kTitle = L"新增常用语";
  static constexpr const wchar_t* kHint = L"请输入您的常用语";

  // Over the automatic-reply window (fake-modal); its list_auto_phrases
  // gets the phrase, and host sends it.
  static PhrasesWnd* Open(HWND auto_reply_wnd, HWND host);

  PhrasesWnd(HWND auto_reply_wnd, HWND host) : auto_reply_wnd_(auto_reply_wnd), host_(host) {}

  std::wstring GetWindowClassName() const override { return L"PhrasesWnd"; }
  UINT GetClassStyle() const override { return 11; }
  std::wstring GetSkinFolder() override { return L""; }
  std::wstring GetSkinFile() override { return L"auto\\new_phrases_wnd.xml"; }
  bool ClosesOnEsc() const override { return true; }
  void InitWindow() override;

  // Adds the typed phrase and closes the window; false when there was
  // nothing to add.
  bool SavePhrase();
  // The automatic-reply window's list into the file.
  bool SavePhrases(const std::filesystem::path& file);

 private:
  bool OnEditFocus(EventArgs* args);
  bool OnEditBlur(EventArgs* args);
  bool OnSave(EventArgs* args);
  bool OnSaveAndSend(EventArgs* args);

  HWND auto_reply_wnd_;
  HWND host_;
  RichEdit* edit_new_phrases_ = nullptr;
};

}  // namespace ui
