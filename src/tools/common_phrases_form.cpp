#include "tools/common_phrases_form.h"

#include "framework/ui/list_box.h"
#include "framework/ui/list_container_element.h"
#include "framework/ui/rich_edit.h"
#include "tools/edit_phrase_dialog.h"
#include "tools/phrase_list.h"
#include "tools/tool_window.h"
#include "tools/tools_host.h"

namespace ui {

namespace {
constexpr const wchar_t* kPhraseMenu = L"commomn_phrases_menu.xml";
}  // namespace

CommonPhrasesForm* CommonPhrasesForm::Open(HWND host) {
  auto* wnd = new CommonPhrasesForm(host);
  if (!OpenToolWindow(wnd, host, kTitle, kToolWindowStyle, kToolWindowExStyle, true)) return nullptr;
  return wnd;
}

CommonPhrasesForm::CommonPhrasesForm(HWND host) : host_(host) {}
CommonPhrasesForm::~CommonPhrasesForm() = default;

void CommonPhrasesForm::InitWindow() {
  list_phrases_ = dynamic_cast<ListBox*>(FindControl(L"list_phrases"));
  phrases_ = std::make_unique<PhraseList>(list_phrases_, PhraseList::kCommonPhraseRow);
  LoadPhrases(PhraseFile::CommonPhrasesPath());
  if (Control* add = FindControl(L"btn_add_phrase")) {
    add->AttachClick(ToWeakCallback([this](EventArgs* a) { return OnAddPhrase(a); }));
  }
  if (list_phrases_) {
    list_phrases_->AttachBubbledEvent(kEventClick, ToWeakCallback([this](EventArgs* a) { return OnPhraseListClick(a); }));
  }
  StylePhraseScrollBar(list_phrases_);
  selected_phrase_ = -1;
}

bool CommonPhrasesForm::OnAddPhrase(EventArgs*) {
  auto* edit = dynamic_cast<RichEdit*>(FindControl(L"edit_new_phrase"));
  const std::wstring text = edit ? PhraseFile::FromTyped(edit->GetText()) : std::wstring();
  if (!list_phrases_ || text.empty()) return true;
  phrases_->Append(text);
  edit->SetText(std::wstring());
  SavePhrases(PhraseFile::CommonPhrasesPath());
  return true;
}

bool CommonPhrasesForm::OnPhraseListClick(EventArgs* args) {
  TraceClick(args->pSender);
  Control* sender = args->pSender;
  if (!sender) return true;
  if (sender->GetName() == PhraseList::kCommonPhraseRow.set_button) {
    if (ListContainerElement* row = RowOf(sender)) {
      selected_phrase_ = list_phrases_->GetItemIndex(row);
      ShowItemMenu(GetHWND(), kPhraseMenu, {L"edit", L"delete"},
                   ToWeakCallback([this](EventArgs* a) { return OnPhraseMenuItem(a); }));
    }
  }
  if (sender->GetDataID().empty()) return false;
  // The box's plain text, then the phrase: pictures, faces and files of the
  // box are not carried over.
  ToolsHost* host = ToolsHost::FromHandle(host_);
  if (RichEdit* input = host ? host->GetChatInputBox() : nullptr) {
    const std::wstring typed = input->GetText();
    input->SetText(typed.empty() ? sender->GetDataID() : typed + sender->GetDataID());
  }
  Close();
  return true;
}

bool CommonPhrasesForm::OnPhraseMenuItem(EventArgs* args) {
  const std::wstring name = args->pSender ? args->pSender->GetName() : std::wstring();
  if (name == L"edit") return EditPhrase();
  if (name == L"delete") return DeletePhrase();
  return true;
}

void CommonPhrasesForm::LoadPhrases(const std::filesystem::path& file) { phrases_->Load(PhraseFile(file)); }

bool CommonPhrasesForm::SavePhrases(const std::filesystem::path& file) { return phrases_->Save(PhraseFile(file), GetHWND()); }

bool CommonPhrasesForm::DeletePhrase() {
  if (selected_phrase_ < 0) return false;
  phrases_->RemoveAt(selected_phrase_);
  SavePhrases(PhraseFile::CommonPhrasesPath());
  selected_phrase_ = -1;
  return true;
}

bool CommonPhrasesForm::EditPhrase() {
  if (selected_phrase_ < 0) return false;
  EditPhraseDialog* dialog = EditPhraseDialog::Open(GetHWND(), phrases_->PhraseAt(selected_phrase_));
  if (!dialog) return false;
  // Bound after the dialog's own handler, which closes it first.
  if (Control* ok = dialog->FindControl(L"btn_ok")) {
    ok->AttachClick(ToWeakCallback([this](EventArgs* a) { return OnPhraseEdited(a); }));
  }
  return true;
}

bool CommonPhrasesForm::OnPhraseEdited(EventArgs* args) {
  auto* dialog = dynamic_cast<EditPhraseDialog*>(args->pSender->GetWindow());
  const std::wstring text = dialog ? PhraseFile::FromTyped(dialog->GetText()) : std::wstring();
  if (text.empty()) return DeletePhrase();
  phrases_->SetAt(selected_phrase_, text);
  SavePhrases(PhraseFile::CommonPhrasesPath());
  return true;
}

}  // namespace ui
