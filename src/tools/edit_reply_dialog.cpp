#include "tools/edit_reply_dialog.h"

#include "core/user_date_db.h"
#include "framework/ui/rich_edit.h"
#include "tools/auto_reply_store.h"
#include "tools/tool_window.h"

namespace ui {

namespace {
constexpr const wchar_t* kUpdateFailed = L"自动回复未能保存，请稍后再试。";
}  // namespace

EditReplyDialog* EditReplyDialog::Open(HWND owner, int id, const std::wstring& keyword, const std::wstring& reply) {
  auto* dialog = new EditReplyDialog(id, keyword, reply);
  if (!OpenToolWindow(dialog, owner, kTitle, kEditDialogStyle, kEditDialogExStyle, true)) return nullptr;
  return dialog;
}

void EditReplyDialog::InitWindow() {
  edit_keywords_ = dynamic_cast<RichEdit*>(FindControl(L"edit_keywords"));
  edit_new_reply_ = dynamic_cast<RichEdit*>(FindControl(L"edit_new_reply"));
  // The reply box ends with the focus.
  if (edit_keywords_) {
    edit_keywords_->SetText(keyword_);
    SetFocus(edit_keywords_);
  }
  if (edit_new_reply_) {
    edit_new_reply_->SetText(reply_);
    SetFocus(edit_new_reply_);
  }
  if (Control* save = FindControl(L"save")) {
    save->AttachClick(ToWeakCallback([this](EventArgs* a) { return OnSave(a); }));
  }
  if (Control* cancel = FindControl(L"cancel")) {
    cancel->AttachClick(ToWeakCallback([this](EventArgs* a) { return OnCancel(a); }));
  }
}

bool EditReplyDialog::OnSave(EventArgs*) {
  // Stored as the boxes hold it, empty texts too: the automatic-reply
  // window then deletes a rule left without keywords or reply.
  const AutoReplyRow row{id_, edit_keywords_ ? edit_keywords_->GetText() : std::wstring(),
                         edit_new_reply_ ? edit_new_reply_->GetText() : std::wstring()};
  if (!UserDateDB::Instance().UpdateAutoReply(row)) {
    ShowToolNotice(GetHWND(), kUpdateFailed);
    // The rule, its row and the store stay as they were.
    return false;
  }
  AutoReplyStore::Instance().Update(row);
  Close();
  return true;
}

bool EditReplyDialog::OnCancel(EventArgs*) {
  Close(IDCANCEL);
  return true;
}

}  // namespace ui
