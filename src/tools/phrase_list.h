#pragma once
// A list box of phrase rows kept with its phrase file: the list is the
// working copy, and the whole file is rewritten from it after a change.
// Each row shows its phrase in a label and holds it as its data id; the set
// button in the row opens the row's menu.

#include <string>
#include <vector>

#include "framework/ui/win_defs.h"
#include "tools/phrase_file.h"

namespace ui {

class ListBox;
class ListContainerElement;

class PhraseList {
 public:
  // The skin of one kind of phrase row.
  struct RowSkin {
    const wchar_t* row_template;
    const wchar_t* label;
    const wchar_t* set_button;
  };
  // The quick phrases of the automatic-reply window.
  static const RowSkin kQuickPhraseRow;
  // The common phrases.
  static const RowSkin kCommonPhraseRow;

  PhraseList(ListBox* list, const RowSkin& skin) : list_(list), skin_(skin) {}

  // Makes sure the file exists, then fills the list from it (emptied
  // first, also when the file cannot be read).
  void Load(const PhraseFile& file);
  // Rewrites the file from the list; on failure a notice over owner says
  // the file kept its former phrases. False then.
  bool Save(const PhraseFile& file, HWND owner);

  ListContainerElement* Append(const std::wstring& phrase);
  void SetAt(int index, const std::wstring& phrase);
  void RemoveAt(int index);
  // The labels' texts in list order; rows without the label are skipped.
  std::vector<std::wstring> Phrases() const;
  // The phrase shown by a row (empty for a row without the label).
  std::wstring PhraseAt(int index) const;

  static ListContainerElement* MakeRow(const RowSkin& skin, const std::wstring& phrase);

 private:
  ListBox* list_;
  RowSkin skin_;
};

}  // namespace ui
