/*
 * Lists the common phrases and puts a clicked one into the main window's chat input box. Open
 * makes the window over host. InitWindow hands loading, saving and the row menu to a PhraseEditor,
 * and binds the add button and the list's bubbled clicks. A new phrase is appended and saved at
 * once. A phrase click appends the row's data id to whatever the host's input box holds, then
 * closes this window.
 */
#include "tools/common_phrases_form.h"

#include "framework/ui/list_box.h"
#include "framework/ui/list_container_element.h"
#include "framework/ui/rich_edit.h"
#include "tools/phrase_editor.h"
#include "tools/tool_window.h"
#include "tools/tools_host.h"

namespace ui {

namespace {
constexpr const wchar_t* kPhraseMenu = L"commomn_phrases_menu.xml";
}  // namespace

CommonPhrasesForm* CommonPhrasesForm::Open(HWND host) {
  auto* wnd = new CommonPhrasesForm(host);
  // When the shared tool-window opener fails, no window is returned.
  if (!OpenToolWindow(wnd, host, kTitle, kToolWindowStyle, kToolWindowExStyle, true)) return nullptr;
  return wnd;
}

CommonPhrasesForm::CommonPhrasesForm(HWND host) : host_(host) {}
CommonPhrasesForm::~CommonPhrasesForm() = default;

void CommonPhrasesForm::InitWindow() {
  list_phrases_ = dynamic_cast<ListBox*>(FindControl(L"list_phrases"));
  // The editor reads and writes the common-phrases file and builds its rows in list_phrases_.
  phrases_ = std::make_unique<PhraseEditor>(this, list_phrases_, PhraseList::kCommonPhraseRow,
                                            PhraseFile::CommonPhrasesPath());
  phrases_->Load();
  if (Control* add = FindControl(L"btn_add_phrase")) {
    add->AttachClick(ToWeakCallback([this](EventArgs* a) { return OnAddPhrase(a); }));
  }
  if (list_phrases_) {
    list_phrases_->AttachBubbledEvent(kEventClick, ToWeakCallback([this](EventArgs* a) { return OnPhraseListClick(a); }));
  }
  StylePhraseScrollBar(list_phrases_);
}

bool CommonPhrasesForm::OnAddPhrase(EventArgs*) {
  auto* edit = dynamic_cast<RichEdit*>(FindControl(L"edit_new_phrase"));
  const std::wstring text = edit ? PhraseFile::FromTyped(edit->GetText()) : std::wstring();
  // Blank typed text or a missing list adds nothing, but the click still counts as handled.
  if (!list_phrases_ || text.empty()) return true;
  phrases_->List().Append(text);
  // The box is cleared only after the phrase is in the list, and the file is rewritten with the
  // new row included.
  edit->SetText(std::wstring());
  phrases_->Save();
  return true;
}

bool CommonPhrasesForm::OnPhraseListClick(EventArgs* args) {
  TraceClick(args->pSender);
  Control* sender = args->pSender;
  if (!sender) return true;
  phrases_->OnListClick(sender, kPhraseMenu);
  // After the editor has handled the click, a control without a data id is not a phrase, so
  // nothing is inserted and the window stays open.
  if (sender->GetDataID().empty()) return false;
  // The box's plain text, then the phrase: pictures, faces and files of the
  // box are not carried over.
  ToolsHost* host = ToolsHost::FromHandle(host_);
  if (RichEdit* input = host ? host->GetChatInputBox() : nullptr) {
    const std::wstring typed = input->GetText();
    // A non-empty box keeps its text, with the phrase added at the end.
    input->SetText(typed.empty() ? sender->GetDataID() : typed + sender->GetDataID());
  }
  Close();
  return true;
}

}  // namespace ui
