/*
 * Edits and deletes entries of a PhraseList through a row menu and the phrase dialog, saving the
 * phrase file after each change. OnListClick records the selected row and opens the menu, and the
 * menu calls Edit or Delete. Edit attaches OnEdited to the dialog's OK button, and OnEdited writes
 * back to that same selection.
 */
#include "tools/phrase_editor.h"

#include "framework/ui/control.h"
#include "framework/ui/list_box.h"
#include "framework/ui/list_container_element.h"
#include "framework/ui/window.h"
#include "tools/edit_phrase_dialog.h"
#include "tools/tool_window.h"

namespace ui {

void PhraseEditor::Load() { phrases_.Load(PhraseFile(file_)); }

bool PhraseEditor::Save() { return phrases_.Save(PhraseFile(file_), owner_->GetHWND()); }

void PhraseEditor::OnListClick(Control* sender, const std::wstring& menu_skin) {
  if (sender->GetName() != set_button_) return;
  if (ListContainerElement* row = RowOf(sender)) {
    // The selection stays until a delete resets it to -1, so a later edit from the menu still acts
    // on this row.
    selected_ = list_->GetItemIndex(row);
    ShowItemMenu(owner_->GetHWND(), menu_skin, {L"edit", L"delete"},
                 ToWeakCallback([this](EventArgs* a) { return OnMenuItem(a); }));
  }
}

bool PhraseEditor::OnMenuItem(EventArgs* args) {
  const std::wstring name = args->pSender ? args->pSender->GetName() : std::wstring();
  if (name == L"edit") return Edit();
  if (name == L"delete") return Delete();
  return true;
}

bool PhraseEditor::Delete() {
  if (selected_ < 0) return false;
  phrases_.RemoveAt(selected_);
  Save();
  selected_ = -1;
  return true;
}

bool PhraseEditor::Edit() {
  if (selected_ < 0) return false;
  EditPhraseDialog* dialog = EditPhraseDialog::Open(owner_->GetHWND(), phrases_.PhraseAt(selected_));
  if (!dialog) return false;
  // Bound after the dialog's own handler, which closes it first.
  if (Control* ok = dialog->FindControl(L"btn_ok")) {
    ok->AttachClick(ToWeakCallback([this](EventArgs* a) { return OnEdited(a); }));
  }
  return true;
}

bool PhraseEditor::OnEdited(EventArgs* args) {
  auto* dialog = dynamic_cast<EditPhraseDialog*>(args->pSender->GetWindow());
  const std::wstring text = dialog ? PhraseFile::FromTyped(dialog->GetText()) : std::wstring();
  // A text that is empty after FromTyped, or a sender window that is not the dialog, deletes the
  // selected row instead of editing it.
  if (text.empty()) return Delete();
  phrases_.SetAt(selected_, text);
  Save();
  return true;
}

}  // namespace ui
