#pragma once
// The edit and delete steps of a window that keeps a phrase list with its
// file: the row whose set button was pressed last is edited in the phrase
// dialog or deleted from its menu, and the file is rewritten after each change.

#include <filesystem>
#include <string>
#include <utility>

#include "framework/base/callback.h"
#include "framework/ui/win_defs.h"
#include "tools/phrase_list.h"

namespace ui {

class Control;
class Window;
struct EventArgs;

class PhraseEditor : public nbase::SupportWeakCallback {
 public:
  // owner: the window over which the dialog and notices open; file: the
  // list's phrase file.
  PhraseEditor(Window* owner, ListBox* list, const PhraseList::RowSkin& skin, std::filesystem::path file)
      : owner_(owner), list_(list), set_button_(skin.set_button), phrases_(list, skin), file_(std::move(file)) {}

  PhraseList& List() { return phrases_; }

  // The file into the list, and the list into the file.
  void Load();
  bool Save();

  bool Edit();
  bool Delete();
  // A click in the list: a row's set button selects the row and opens its
  // menu (menu_skin's "edit" and "delete") over the owner.
  void OnListClick(Control* sender, const std::wstring& menu_skin);
  // A click in the row's menu: "edit" or "delete".
  bool OnMenuItem(EventArgs* args);

 private:
  bool OnEdited(EventArgs* args);

  Window* owner_;
  ListBox* list_;
  const wchar_t* set_button_;
  PhraseList phrases_;
  std::filesystem::path file_;
  // The row the next edit or delete acts on; -1 for none.
  int selected_ = -1;
};

}  // namespace ui
