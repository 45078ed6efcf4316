/*
 * A dialog that shows one phrase for editing. OK and Cancel both close it, but with different
 * results. GetText reads the live edit box, so the opener can take the text while the dialog
 * closes.
 */
#include "tools/edit_phrase_dialog.h"

#include "framework/ui/button.h"
#include "framework/ui/rich_edit.h"
#include "tools/tool_window.h"

namespace ui {

EditPhraseDialog* EditPhraseDialog::Open(HWND owner, const std::wstring& phrase) {
  auto* dialog = new EditPhraseDialog(phrase);
  if (!OpenToolWindow(dialog, owner, kTitle, kEditDialogStyle, kEditDialogExStyle, true)) return nullptr;
  return dialog;
}

void EditPhraseDialog::InitWindow() {
  edit_phrase_ = dynamic_cast<RichEdit*>(FindControl(L"edit_phrase"));
  if (edit_phrase_) {
    edit_phrase_->SetText(phrase_);
    SetFocus(edit_phrase_);
  }
  // This handler is bound here, before the opener adds its own, so it runs first.
  if (Control* ok = FindControl(L"btn_ok")) ok->AttachClick(ToWeakCallback([this](EventArgs* a) { return OnOk(a); }));
  if (Control* cancel = FindControl(L"btn_cancel")) {
    cancel->AttachClick(ToWeakCallback([this](EventArgs* a) { return OnCancel(a); }));
  }
}

// Reads the box each time rather than phrase_, so the opener gets the edited text.
std::wstring EditPhraseDialog::GetText() const { return edit_phrase_ ? edit_phrase_->GetText() : std::wstring(); }

bool EditPhraseDialog::OnOk(EventArgs*) {
  // Closes with the default result; only Cancel passes IDCANCEL.
  Close();
  return true;
}

bool EditPhraseDialog::OnCancel(EventArgs*) {
  Close(IDCANCEL);
  return true;
}

}  // namespace ui
