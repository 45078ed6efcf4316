// Opening a customer's chat: the header, the customer's orders, the draft
// of the chat being left and of the one opened, the unread badge with its
// read receipts, the history, and the tools locked for a transferred
// customer.

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "chat_content/con_list.h"
#include "chat_content/rich_edit_objects.h"
#include "connection/http_client.h"
#include "core/app_context.h"
#include "core/user_date_db.h"
#include "framework/base/logger.h"
#include "framework/base/string_util.h"
#include "framework/ui/list_container_element.h"
#include "main_window/contact_list_item_ui.h"
#include "main_window/main_wnd.h"
#include "main_window/session_list.h"
#include "main_window/session_row.h"
#include "messaging/message_texts.h"

namespace ui {

namespace {

constexpr const char* kLogSource = "main_wnd_switch";
constexpr const wchar_t* kGroupNotice = L"groupNotice";
constexpr const wchar_t* kCustomerHead = L"coustom_head";
constexpr const wchar_t* kCustomerName = L"coustom_info_name";
constexpr const wchar_t* kTransferredText = L"用户已转接，无法发送!";
constexpr const wchar_t* kTipCaption = L"提示";
// GetIsTwoWay's answer for a customer without a contact row.
constexpr int kNoContactRow = 101;

}  // namespace

bool MainWnd::OnSessionRowClick(EventArgs* args) {
  auto* row = args ? dynamic_cast<ListContainerElement*>(args->pSender) : nullptr;
  if (!row) return true;
  if (row->GetName() == kGroupNotice) {
    selected_row_ = row;
    if (auto* open = dynamic_cast<ListContainerElement*>(previous_row_)) open->Selected(false, false);
    previous_row_ = row;
    return true;
  }
  // The open chat's row again: nothing to do, and nobody else acts on it.
  if (row == selected_row_) return false;
  // A row that names no session (an agent of the transfer list) opens
  // nothing and leaves the open chat as it is.
  if (!FindSession(row->GetName())) return true;
  selected_row_ = row;
  return SwitchSession();
}

bool MainWnd::OnSearchResultClick(EventArgs* args) {
  Control* clicked = args ? args->pSender : nullptr;
  SessionInfo* session = clicked ? FindSession(clicked->GetName()) : nullptr;
  // A result whose session has gone since the search opens nothing.
  if (!session) return true;
  const std::wstring id = session->Id;
  if (controls_.user_search_list) controls_.user_search_list->SetText(L"");
  if (controls_.user_search_clean) controls_.user_search_clean->SetVisible(false);
  ListContainerElement* row = SessionList::FindRow(controls_.user_list_item, id);
  if (row) {
    if (controls_.user_list_tabbox) controls_.user_list_tabbox->SetVisible(true);
    if (controls_.connect_list) controls_.connect_list->SetVisible(true);
    if (controls_.searchList) controls_.searchList->SetVisible(false);
    row->Selected(true, true);
    selected_row_ = row;
    SwitchSession();
    // The click's row is among these: nobody may act on it after this.
    if (controls_.searchList) controls_.searchList->RemoveAll();
    return false;
  }
  if (!controls_.user_list_item) return true;
  int& counter = AppContext::Instance().sessionItemCounter;
  session->listIndex = counter;
  auto* item = new ContactListItemUI;
  item->InitFromSession(*session);
  controls_.user_list_item->Add(item);
  ++counter;
  row = SessionList::FindRow(controls_.user_list_item, id);
  if (!row) return true;
  row->Selected(true, true);
  selected_row_ = row;
  SwitchSession();
  return true;
}

bool MainWnd::SwitchSession() {
  auto* row = dynamic_cast<ListContainerElement*>(selected_row_);
  SessionInfo* found = row ? FindSession(row->GetName()) : nullptr;
  if (!found) return false;
  const std::wstring id = found->Id;

  // Header.
  for (Control* shown : {controls_.chatLabel, controls_.chat_label}) {
    if (shown) shown->SetVisible(true);
  }
  if (controls_.bk_label) controls_.bk_label->SetVisible(false);
  if (Control* head = FindControl(kCustomerHead)) head->SetBkImage(found->headPath);
  if (Control* name = FindControl(kCustomerName)) name->SetText(found->remark.empty() ? found->nickname : found->remark);

  // The right panel's tab button.
  const int tab = GetRightPanelTab();
  Button* tabs[] = {controls_.customer_info, controls_.trading_order, controls_.commodity_info};
  if (tab >= 0 && tab < 3 && tabs[tab]) {
    tabs[tab]->SetStateTextColor(kControlStateNormal, L"white");
    tabs[tab]->Invalidate();
  }
  if (controls_.portrait) controls_.portrait->SetVisible(true);

  // Orders: the lists empty now, filled when the service answers.
  for (ListBox* list : {controls_.list_all_order, controls_.list_unpid_order, controls_.list_unshipped_order,
                        controls_.list_refund_order}) {
    if (list) list->RemoveAll();
  }
  RequestUserOrders(id);

  SaveDraftOfOpenRow();
  if (RichEdit* input = controls_.input_edit) {
    input->SetText(L"");
    input->SetEnabled(true);
  }
  if (auto* open = dynamic_cast<ListContainerElement*>(previous_row_)) open->Selected(false, false);
  previous_row_ = row;

  // History.
  // Bubbles point into the shown messages: they go first.
  if (ConList* chat = GetChatList()) {
    chat->RemoveAll();
    // A fresh chat starts its own time labels.
    chat->year = chat->monthDay = chat->hourMinute = 0;
    chat->showTime = false;
  }
  recent_messages_.clear();
  history_key_ = RecordPageKey();
  OpenSession();
  if (ConList* chat = GetChatList()) {
    chat->SetVisible(true);
    chat->ReApplyPos();
    chat->SetScrollPos(CSize(chat->GetScrollPos().cx, chat->GetScrollRange().cy));
  }
  RefreshToDoList();

  // The badge is on the chat row, whichever row (a chat row, an
  // all-sessions row, a search result's) opened the chat.
  if (Control* badge = row->FindSubControl(kRowBadge)) {
    badge->SetText(L"");
    badge->SetVisible(false);
  }
  Sessions().ShowUnreadBadge(id, 0);

  if (DraftEntry* draft = FindDraft(id)) {
    if (Control* preview = row->FindSubControl(kRowPreview)) preview->SetText(draft->savedPreview);
    const Draft text = draft->draft;
    drafts_.erase(std::find_if(drafts_.begin(), drafts_.end(), [&id](const DraftEntry& d) { return d.sessionId == id; }));
    RestoreDraft(text);
  }

  // Read receipts, one per waiting message, then only this chat's list
  // goes: the other sessions keep counting their badges.
  const UserInfo* agent = AppContext::Instance().userInfo;
  auto unread = std::find_if(unread_lists_.begin(), unread_lists_.end(), [&](const UnreadList& list) {
    return list.sessionId == id && (!agent || list.sessionId != agent->userId);
  });
  if (unread != unread_lists_.end()) {
    MarkChatRead(id, std::move(unread->msgIds));
    unread_lists_.erase(unread);
  }
  row->Selected(true, true);

  for (MessageInfo& message : recent_messages_) {
    if (message.msgType == 0) RenderMessageText(message);
  }
  if (controls_.input_edit) SetFocus(controls_.input_edit);

  // Transfer state.
  int two_way = 0;
  UserDateDB* db = AppContext::Instance().userDateDB;
  const int found_row = db ? db->GetIsTwoWay(id, two_way) : kNoContactRow;
  if (found_row == kNoContactRow) {
    // A contact whose row could not be stored is still the agent's.
    QLOG_WAR(kLogSource, L"customer {0} has no contact row; taken as not transferred") << id;
    two_way = 1;
  }
  const bool transferred = two_way == 0;
  LockOpenChat(transferred);
  if (transferred) {
    // The reason stays until the agent closes it.
    Tell(kTransferredText, kTipCaption, MB_ICONWARNING);
  }

  TrayIcon::GetInstance()->StopFlash();
  return true;
}

void MainWnd::LockOpenChat(bool locked) {
  if (controls_.input_edit) controls_.input_edit->SetEnabled(!locked);
  if (controls_.btn_switch) controls_.btn_switch->SetVisible(!locked);
  for (Control* tool : std::initializer_list<Control*>{controls_.btn_face, controls_.btn_image, controls_.btn_capture,
                                                      controls_.btn_video, controls_.btn_automatic_reply}) {
    if (tool) tool->SetEnabled(!locked);
  }
}

}  // namespace ui
