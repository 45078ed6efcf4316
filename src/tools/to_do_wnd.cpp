#include "tools/to_do_wnd.h"

#include "core/user_date_db.h"
#include "framework/ui/button.h"
#include "framework/ui/rich_edit.h"
#include "tools/hint_text.h"
#include "tools/to_do_store.h"
#include "tools/tool_window.h"
#include "tools/tools_host.h"

namespace ui {

namespace {
constexpr const wchar_t* kNotRead = L"待办事项读取失败，未能保存。";
constexpr const wchar_t* kNotSaved = L"待办事项未能保存，请稍后再试。";
}  // namespace

ToDoWnd* ToDoWnd::Open(ToDoWnd* wnd, const std::wstring& title) {
  // When the window cannot be made, null is returned and wnd is not used again here.
  if (!OpenToolWindow(wnd, wnd->host_, title, kToolWindowStyle, kToolWindowExStyle, false)) return nullptr;
  return wnd;
}

ToDoWnd* ToDoWnd::OpenNew(HWND host, const std::wstring& customer) {
  // A new item starts with id 0 and the hint as its text, which InitWindow puts into the box.
  return Open(new ToDoWnd(host, customer, 0, kHint, true), kNewTitle);
}

ToDoWnd* ToDoWnd::OpenEdit(HWND host, const std::wstring& customer, int id, const std::wstring& text) {
  return Open(new ToDoWnd(host, customer, id, text, false), kEditTitle);
}

void ToDoWnd::InitWindow() {
  edit_new_todo_ = dynamic_cast<RichEdit*>(FindControl(L"edit_new_todo"));
  cancel_ = dynamic_cast<Button*>(FindControl(L"cancel"));
  save_ = dynamic_cast<Button*>(FindControl(L"save"));
  // The title control repeats the caption given at creation, kNewTitle or kEditTitle.
  if (Control* title = FindControl(L"title")) title->SetText(GetWindowText());
  DrawHintGrey(edit_new_todo_, kHint);
  if (edit_new_todo_) {
    edit_new_todo_->AttachSetFocus(ToWeakCallback([this](EventArgs* a) { return OnEditFocus(a); }));
    edit_new_todo_->AttachKillFocus(ToWeakCallback([this](EventArgs* a) { return OnEditBlur(a); }));
    edit_new_todo_->SetText(text_);
  }
  if (cancel_) {
    cancel_->AttachClick(ToWeakCallback([this](EventArgs*) {
      Close(IDCANCEL);
      return true;
    }));
  }
  if (save_) {
    // new_mode_ is fixed at construction, so a given window always saves the same way.
    save_->AttachClick(ToWeakCallback([this](EventArgs* a) { return new_mode_ ? OnSaveNew(a) : OnSaveEdit(a); }));
  }
}

bool ToDoWnd::OnEditFocus(EventArgs*) {
  ClearHint(edit_new_todo_, kHint);
  return true;
}

bool ToDoWnd::OnEditBlur(EventArgs*) {
  RestoreHint(edit_new_todo_, kHint);
  return true;
}

bool ToDoWnd::OnSaveNew(EventArgs*) {
  const std::wstring text = edit_new_todo_ ? edit_new_todo_->GetText() : std::wstring();
  // A box that is empty or still shows the hint saves nothing, and the window stays open.
  if (IsEmptyOrHint(text, kHint)) return true;
  // NextId reads the items again at save time, so numbers saved meanwhile by another editor are
  // counted.
  const int id = ToDoStore::Instance().NextId(customer_);
  if (id == ToDoStore::kNoId) {
    // Without the customer's numbers any number could replace an item.
    ShowToolNotice(GetHWND(), kNotRead);
    return true;
  }
  // The list is refreshed and the window closed only after the insert succeeds.
  if (!UserDateDB::Instance().InsertToDo({id, customer_, text})) {
    ShowToolNotice(GetHWND(), kNotSaved);
    return true;
  }
  RefreshOwnerList();
  Close();
  return true;
}

bool ToDoWnd::OnSaveEdit(EventArgs*) {
  const std::wstring text = edit_new_todo_ ? edit_new_todo_->GetText() : std::wstring();
  // An emptied box or the hint is no new text: the item keeps its own.
  if (IsEmptyOrHint(text, kHint)) return true;
  // The update is keyed by the customer and the id_ the window was opened with.
  if (!UserDateDB::Instance().UpdateToDo(customer_, text, id_)) {
    ShowToolNotice(GetHWND(), kNotSaved);
    return true;
  }
  RefreshOwnerList();
  Close();
  return true;
}

void ToDoWnd::RefreshOwnerList() {
  // A handle whose main window has gone yields null, and then nothing is refreshed.
  if (ToolsHost* host = ToolsHost::FromHandle(host_)) host->RefreshToDoList();
}

}  // namespace ui
