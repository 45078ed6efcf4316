#pragma once
// The common phrases: shown, added, edited and deleted here; a click on one
// puts it into the chat's input box (nothing is sent).

#include <memory>
#include <string>

#include "framework/ui/window_impl_base.h"

namespace ui {

class ListBox;
class PhraseEditor;

class CommonPhrasesForm : public WindowImplBase {
 public:
  static constexpr const wchar_t* kTitle = L"常用语";

  // The one opener: owned by host (the main window), centred on it,
  // fake-modal; the host's input box receives the chosen phrase.
  static CommonPhrasesForm* Open(HWND host);

  explicit CommonPhrasesForm(HWND host);
  ~CommonPhrasesForm() override;

  std::wstring GetWindowClassName() const override { return L"CommonPhrasesWnd"; }
  UINT GetClassStyle() const override { return 11; }
  std::wstring GetSkinFolder() override { return L""; }
  std::wstring GetSkinFile() override { return L"res\\CommonPhrasesWnd.xml"; }
  bool ClosesOnEsc() const override { return true; }
  void InitWindow() override;

 private:
  bool OnAddPhrase(EventArgs* args);
  bool OnPhraseListClick(EventArgs* args);

  HWND host_;
  ListBox* list_phrases_ = nullptr;
  std::unique_ptr<PhraseEditor> phrases_;
};

}  // namespace ui
