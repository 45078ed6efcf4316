/*
 * A tool window that adds a keyword rule to the automatic replies. On save, both edits must hold
 * real text. The rule then takes the next id from AutoReplyStore, goes into the user database, and
 * only after a successful insert goes into the store and gets a row in the automatic-reply
 * window's list_auto_reply. This order means a full id range or a failed insert leaves the store
 * and the list unchanged and keeps the typed text in the window. Cancel closes with IDCANCEL.
 */
#include "tools/reply_wnd.h"

#include "core/user_date_db.h"
#include "framework/ui/list_box.h"
#include "framework/ui/list_container_element.h"
#include "framework/ui/rich_edit.h"
#include "tools/auto_reply_store.h"
#include "tools/automatic_reply.h"
#include "tools/hint_text.h"
#include "tools/tool_window.h"

namespace ui {

namespace {
// Shown when the store has no id left to give.
constexpr const wchar_t* kNoFreeId = L"自动回复已达上限，无法新增。";
// Shown when the database insert fails.
constexpr const wchar_t* kInsertFailed = L"自动回复未能保存，请稍后再试。";
}  // namespace

// Null when OpenToolWindow fails.
ReplyWnd* ReplyWnd::Open(HWND auto_reply_wnd) {
  auto* wnd = new ReplyWnd(auto_reply_wnd);
  if (!OpenToolWindow(wnd, auto_reply_wnd, kTitle, kToolWindowStyle, kToolWindowExStyle, true)) return nullptr;
  return wnd;
}

// Each edit has its own hint; focusing it clears the hint and leaving it restores the hint if
// nothing was typed.
void ReplyWnd::InitWindow() {
  edit_keywords_ = dynamic_cast<RichEdit*>(FindControl(L"edit_keywords"));
  edit_new_reply_ = dynamic_cast<RichEdit*>(FindControl(L"edit_new_reply"));
  DrawHintGrey(edit_keywords_, kKeywordsHint);
  DrawHintGrey(edit_new_reply_, kReplyHint);
  if (edit_keywords_) {
    edit_keywords_->AttachSetFocus(ToWeakCallback([this](EventArgs* a) { return OnKeywordsFocus(a); }));
    edit_keywords_->AttachKillFocus(ToWeakCallback([this](EventArgs* a) { return OnKeywordsBlur(a); }));
  }
  if (edit_new_reply_) {
    edit_new_reply_->AttachSetFocus(ToWeakCallback([this](EventArgs* a) { return OnReplyFocus(a); }));
    edit_new_reply_->AttachKillFocus(ToWeakCallback([this](EventArgs* a) { return OnReplyBlur(a); }));
  }
  if (Control* cancel = FindControl(L"cancel")) {
    cancel->AttachClick(ToWeakCallback([this](EventArgs* a) { return OnCancel(a); }));
  }
  if (Control* save = FindControl(L"save")) save->AttachClick(ToWeakCallback([this](EventArgs* a) { return OnSave(a); }));
}

bool ReplyWnd::OnKeywordsFocus(EventArgs*) {
  ClearHint(edit_keywords_, kKeywordsHint);
  return false;
}

bool ReplyWnd::OnKeywordsBlur(EventArgs*) {
  RestoreHint(edit_keywords_, kKeywordsHint);
  return false;
}

bool ReplyWnd::OnReplyFocus(EventArgs*) {
  ClearHint(edit_new_reply_, kReplyHint);
  return false;
}

bool ReplyWnd::OnReplyBlur(EventArgs*) {
  RestoreHint(edit_new_reply_, kReplyHint);
  return false;
}

bool ReplyWnd::OnCancel(EventArgs*) {
  Close(IDCANCEL);
  return true;
}

// The keywords are stored as typed, as one text; nothing here splits them at spaces.
bool ReplyWnd::OnSave(EventArgs*) {
  const std::wstring keyword = edit_keywords_ ? edit_keywords_->GetText() : std::wstring();
  const std::wstring reply = edit_new_reply_ ? edit_new_reply_->GetText() : std::wstring();
  // An incomplete form keeps the window open; nothing is said.
  if (IsEmptyOrHint(keyword, kKeywordsHint) || IsEmptyOrHint(reply, kReplyHint)) return false;
  // NextId is read but not reserved; the id is taken only when store.Add runs after the insert.
  AutoReplyStore& store = AutoReplyStore::Instance();
  const AutoReplyRow row{store.NextId(), keyword, reply};
  // kNoFreeId is the store's sentinel for an exhausted id range.
  if (row.id == AutoReplyStore::kNoFreeId) {
    ShowToolNotice(GetHWND(), kNoFreeId);
    return false;
  }
  if (!UserDateDB::Instance().InsertAutoReply(row)) {
    // The window stays with what was typed; nothing was added anywhere.
    ShowToolNotice(GetHWND(), kInsertFailed);
    return false;
  }
  // The store is updated only after the database accepted the row, so both hold the same rules.
  store.Add(row);
  Window* auto_reply = Window::FromHandle(auto_reply_wnd_);
  // If the automatic-reply window is gone, the rule is still saved in the database and the store;
  // only the visible row is skipped.
  if (auto* list = auto_reply ? dynamic_cast<ListBox*>(auto_reply->FindControl(L"list_auto_reply")) : nullptr) {
    list->Add(AutomaticReply::MakeRuleRow(row));
  }
  Close();
  return false;
}

}  // namespace ui
