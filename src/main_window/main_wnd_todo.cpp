// The to-do list beside the open chat: rebuilt for the open chat's
// customer, items made with the editor or from a message, changed and
// completed from a row's menu.

#include "core/user_date_db.h"
#include "framework/base/string_util.h"
#include "main_window/main_wnd.h"
#include "tools/to_do_list_panel.h"
#include "tools/to_do_wnd.h"
#include "tools/tool_window.h"

namespace ui {

namespace {
constexpr const wchar_t* kToDoMenu = L"main_menu.xml";
constexpr const wchar_t* kNotNumbered = L"待办事项读取失败，未能添加。";
}  // namespace

void MainWnd::RefreshToDoList() {
  if (!todo_panel_) return;
  const std::wstring customer = GetOpenSessionId();
  todo_panel_->Fill(customer.empty() ? std::vector<ToDoItem>() : todo_store_.Load(customer));
}

bool MainWnd::OnNewToDo() {
  const std::wstring customer = GetOpenSessionId();
  // Items belong to a customer: without an open chat there is none.
  if (customer.empty()) return true;
  ToDoWnd::OpenNew(GetHWND(), customer);
  return true;
}

void MainWnd::ShowToDoMenu() {
  ShowItemMenu(GetHWND(), kToDoMenu, {L"modify", L"complete"},
               ToWeakCallback([this](EventArgs* args) { return OnToDoMenuItem(args); }));
}

bool MainWnd::OnToDoMenuItem(EventArgs* args) {
  const std::wstring name = args && args->pSender ? args->pSender->GetName() : std::wstring();
  if (name == L"modify") {
    EditToDo();
  } else if (name == L"complete") {
    const std::wstring customer = GetOpenSessionId();
    if (!customer.empty()) UserDateDB::Instance().DeleteToDo(customer, current_todo_id_);
    RefreshToDoList();
  }
  return false;
}

void MainWnd::EditToDo() {
  const std::wstring customer = GetOpenSessionId();
  std::wstring text;
  if (customer.empty() || !UserDateDB::Instance().GetToDoText(customer, current_todo_id_, text)) return;
  ToDoWnd::OpenEdit(GetHWND(), customer, current_todo_id_, text);
  RefreshToDoList();
}

bool MainWnd::AddMessageToToDo(const std::wstring& msg_id) {
  const std::wstring customer = GetOpenSessionId();
  std::string content;
  if (customer.empty() || !UserDateDB::Instance().GetrecordContentByMsgID(nbase::UTF16ToUTF8(msg_id), content) ||
      content.empty()) {
    return false;
  }
  const int id = ToDoStore::Instance().NextId(customer);
  if (id == ToDoStore::kNoId) {
    // A guessed number could replace one of the customer's items.
    ShowToolNotice(GetHWND(), kNotNumbered);
    return false;
  }
  UserDateDB::Instance().InsertToDo({id, customer, nbase::UTF8ToUTF16(content)});
  RefreshToDoList();
  return false;
}

}  // namespace ui
