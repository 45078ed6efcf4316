#pragma once
// The common phrases: shown, added, edited and deleted here; a click on one
// puts it into the chat's input box (nothing is sent).

#include <filesystem>
#include <memory>
#include <string>

#include "framework/ui/window_impl_base.h"

namespace ui {

class ListBox;
class PhraseList;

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
  void InitWindow() override;

  // The phrase file into the list, and the list into the file.
  void LoadPhrases(const std::filesystem::path& file);
  bool SavePhrases(const std::filesystem::path& file);
  bool EditPhrase();
  bool DeletePhrase();

 private:
  bool OnAddPhrase(EventArgs* args);
  bool OnPhraseListClick(EventArgs* args);
  bool OnPhraseMenuItem(EventArgs* args);
  bool OnPhraseEdited(EventArgs* args);

  HWND host_;
  ListBox* list_phrases_ = nullptr;
  std::unique_ptr<PhraseList> phrases_;
  int selected_phrase_ = -1;
};

}  // namespace ui
