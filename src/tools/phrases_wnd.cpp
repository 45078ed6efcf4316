/*
 * A small tool window over the automatic-reply window where the agent types one quick phrase. Save
 * appends the phrase to that window's list_auto_phrases through a PhraseList, then rewrites the
 * automatic-reply file from the whole list. Save-and-send does the same and then hands the phrase,
 * as UTF-8, to the host for the open chat. The edit shows a grey hint while it is empty and
 * unfocused, and the hint text counts as no input. Either button closes the window, whether or not
 * a phrase was added.
 */
#include "tools/phrases_wnd.h"

#include "framework/base/string_util.h"
#include "framework/ui/list_box.h"
#include "framework/ui/rich_edit.h"
#include "tools/hint_text.h"
#include "tools/phrase_list.h"
#include "tools/tool_window.h"
#include "tools/tools_host.h"

namespace ui {

// Null when OpenToolWindow fails; otherwise the window opens over auto_reply_wnd.
PhrasesWnd* PhrasesWnd::Open(HWND auto_reply_wnd, HWND host) {
  auto* wnd = new PhrasesWnd(auto_reply_wnd, host);
  if (!OpenToolWindow(wnd, auto_reply_wnd, kTitle, kToolWindowStyle, kToolWindowExStyle, true)) return nullptr;
  return wnd;
}

// The focus handlers swap the hint in and out. A missing edit or button simply gets no handler.
void PhrasesWnd::InitWindow() {
  edit_new_phrases_ = dynamic_cast<RichEdit*>(FindControl(L"edit_new_phrases"));
  DrawHintGrey(edit_new_phrases_, kHint);
  if (edit_new_phrases_) {
    edit_new_phrases_->AttachSetFocus(ToWeakCallback([this](EventArgs* a) { return OnEditFocus(a); }));
    edit_new_phrases_->AttachKillFocus(ToWeakCallback([this](EventArgs* a) { return OnEditBlur(a); }));
  }
  if (Control* save = FindControl(L"save")) save->AttachClick(ToWeakCallback([this](EventArgs* a) { return OnSave(a); }));
  if (Control* sending = FindControl(L"sending")) {
    sending->AttachClick(ToWeakCallback([this](EventArgs* a) { return OnSaveAndSend(a); }));
  }
}

bool PhrasesWnd::OnEditFocus(EventArgs*) {
  ClearHint(edit_new_phrases_, kHint);
  return false;
}

bool PhrasesWnd::OnEditBlur(EventArgs*) {
  RestoreHint(edit_new_phrases_, kHint);
  return false;
}

// The list is looked up again through the handle each time, so if the automatic-reply window is
// gone, the window just closes. FromTyped turns line breaks into the in-phrase CR, so a multi-line
// entry stays one phrase. A failed file write is reported by PhraseList::Save's notice, not by
// this result.
bool PhrasesWnd::SavePhrase() {
  Window* auto_reply = Window::FromHandle(auto_reply_wnd_);
  auto* list = auto_reply ? dynamic_cast<ListBox*>(auto_reply->FindControl(L"list_auto_phrases")) : nullptr;
  const std::wstring text = edit_new_phrases_ ? edit_new_phrases_->GetText() : std::wstring();
  if (!list || IsEmptyOrHint(text, kHint)) {
    Close();
    return false;
  }
  PhraseList(list, PhraseList::kQuickPhraseRow).Append(PhraseFile::FromTyped(text));
  edit_new_phrases_->SetText(std::wstring());
  SavePhrases(PhraseFile::AutomaticReplyPath());
  Close();
  return true;
}

// Wraps the list in a PhraseList only for this call and shows any save notice over the
// automatic-reply window.
bool PhrasesWnd::SavePhrases(const std::filesystem::path& file) {
  Window* auto_reply = Window::FromHandle(auto_reply_wnd_);
  auto* list = auto_reply ? dynamic_cast<ListBox*>(auto_reply->FindControl(L"list_auto_phrases")) : nullptr;
  return PhraseList(list, PhraseList::kQuickPhraseRow).Save(PhraseFile(file), auto_reply_wnd_);
}

bool PhrasesWnd::OnSave(EventArgs*) {
  SavePhrase();
  return true;
}

// The text is read first because SavePhrase clears the edit. It goes through the same FromTyped
// step, so the chat gets exactly the stored phrase. Nothing is sent when no phrase was added or
// the host handle no longer finds a host.
bool PhrasesWnd::OnSaveAndSend(EventArgs*) {
  const std::wstring text = edit_new_phrases_ ? edit_new_phrases_->GetText() : std::wstring();
  if (!SavePhrase()) return true;
  if (ToolsHost* host = ToolsHost::FromHandle(host_)) host->SendTextToOpenChat(nbase::UTF16ToUTF8(PhraseFile::FromTyped(text)));
  return true;
}

}  // namespace ui
