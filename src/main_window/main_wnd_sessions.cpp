// The main window's session lists: thin members over SessionList and the
// session order, which hold the work.

#include <algorithm>
#include <list>
#include <string>
#include <unordered_map>
#include <vector>

#include "chat_content/bubble_item.h"
#include "chat_content/con_list.h"
#include "chat_content/emoji_table.h"
#include "core/app_context.h"
#include "core/user_date_db.h"
#include "framework/base/string_util.h"
#include "framework/ui/list_container_element.h"
#include "main_window/main_wnd.h"
#include "main_window/session_list.h"
#include "main_window/session_order.h"

namespace ui {

SessionList& MainWnd::Sessions() {
  if (!session_list_) {
    session_list_ = std::unique_ptr<SessionList, void (*)(SessionList*)>(new SessionList(sessions_),
                                                                         [](SessionList* list) { delete list; });
    session_list_->SetPreviewRenderer(&ReplaceFacesWithTags);
  }
  // The controls are found when the window starts; bind them as they are.
  session_list_->SetLists(controls_.tourist_list_item, controls_.user_list_item);
  return *session_list_;
}

void MainWnd::AddSelfSession() { Sessions().AddSelfSession(agent_records_); }

void MainWnd::LoadSessionLists() {
  LoadStoredUnread();
  LoadLastMessages();
  Sessions().CreateRows();
  RefreshSessionPreviews();
  BuildSearchIndex();
  for (const UnreadList& unread : unread_lists_) Sessions().ShowUnreadBadge(unread.sessionId, unread.msgIds.size());
}

void MainWnd::LoadStoredUnread() {
  UserDateDB* db = AppContext::Instance().userDateDB;
  std::vector<UnreadRecord> records;
  if (!db || db->SelectUnreadReceived(records) != 0) return;
  // Each sender's list, null for a sender without a chat: looked up once
  // per sender, not once per message.
  std::unordered_map<std::string, UnreadList*> lists;
  for (UnreadRecord& record : records) {
    auto found = lists.find(record.fromId);
    if (found == lists.end()) {
      const std::wstring id = nbase::UTF8ToUTF16(record.fromId);
      SessionInfo* session = FindSession(id);
      UnreadList* unread = nullptr;
      if (!session) {
        // A chat stored without its row: its messages wait for the row the
        // day's chat flags give it.
        unread_without_row_.push_back(UnreadList{id, {}});
        unread = &unread_without_row_.back();
      } else if (session->isTwoWay == 1) {
        // Only an assigned customer has a chat to wait in, as at every start.
        // A chat of today while it waits; the store keeps the flag the
        // start computed, which the next start computes again.
        session->IsChat = true;
        unread = FindUnreadList(id);
        if (!unread) {
          unread_lists_.push_back(UnreadList{id, {}});
          unread = &unread_lists_.back();
        }
      }
      found = lists.emplace(record.fromId, unread).first;
    }
    if (found->second) found->second->msgIds.push_back(std::move(record.MsgId));
  }
}

void MainWnd::AddRestoredSessions(std::vector<SessionInfo> restored) {
  std::list<UnreadList> waiting = std::move(unread_without_row_);
  unread_without_row_.clear();
  std::vector<std::wstring> badges;
  bool added = false;
  for (SessionInfo& session : restored) {
    // A message of the customer that came meanwhile made its chat already.
    if (FindSession(session.Id)) continue;
    added = true;
    auto unread = std::find_if(waiting.begin(), waiting.end(),
                               [&session](const UnreadList& list) { return list.sessionId == session.Id; });
    // A waiting message lists its customer as a chat, as at every start.
    if (unread != waiting.end()) session.IsChat = true;
    sessions_.push_back(std::move(session));
    Sessions().AddRestoredSession(sessions_.back());
    if (unread == waiting.end()) continue;
    badges.push_back(unread->sessionId);
    unread_lists_.push_back(std::move(*unread));
  }
  if (!added) return;
  SortSessions();
  for (const std::wstring& id : badges) {
    if (const UnreadList* unread = FindUnreadList(id)) Sessions().ShowUnreadBadge(id, unread->msgIds.size());
  }
}

void MainWnd::LoadLastMessages() { Sessions().LoadLastMessages(); }

void MainWnd::RefreshSessionPreviews() { Sessions().RefreshSessionPreviews(); }

int MainWnd::BuildSearchIndex() {
  search_entries_.clear();
  return Sessions().BuildSearchIndex(search_entries_);
}

const std::vector<SearchEntry>& MainWnd::GetSearchEntries() {
  // Customers come, are renamed and go on many roads: the index is brought
  // in step with the sessions where it is read.
  Sessions().FollowSearchIndex(search_entries_);
  return search_entries_;
}

void MainWnd::UpdateSessionItems(SessionInfo* session) { Sessions().UpdateSessionItems(session); }

void MainWnd::UpdateSessionItems(SessionInfo* session, std::int64_t message_time) {
  Sessions().UpdateSessionItems(session, message_time);
}

void MainWnd::RefreshUserListItem() {
  auto* selected = dynamic_cast<ListContainerElement*>(selected_row_);
  if (ListContainerElement* row = Sessions().RefreshUserListItem(selected, recent_messages_)) {
    selected_row_ = previous_row_ = row;
  }
}

void MainWnd::RefreshTouristListItem() {
  auto* selected = dynamic_cast<ListContainerElement*>(selected_row_);
  if (ListContainerElement* row = Sessions().RefreshTouristListItem(selected, recent_messages_)) {
    selected_row_ = previous_row_ = row;
  }
}

void MainWnd::OpenSession() {
  if (!selected_row_) return;
  const std::wstring id = selected_row_->GetName();
  SessionInfo* session = FindSession(id);
  if (!session) return;
  std::vector<std::wstring> resend_ids;
  std::vector<std::string> awaiting;
  LoadChatHistory(session, &resend_ids, ShowUnkeptRecords(id), &awaiting);
  // Shown unread, so that the opening reads and receipts them with the rest.
  SeeAwaitingCopies(awaiting);
  UnreadList* unread = FindUnreadList(id);
  if (!unread) {
    unread_lists_.push_back(UnreadList{id, {}});
    unread = &unread_lists_.back();
  }
  ConList* chat = GetChatList();
  for (MessageInfo& message : recent_messages_) {
    BubbleItem* bubble = chat ? chat->AddMessage(&message) : nullptr;
    // A message the service never acknowledged keeps its resend mark when
    // its chat is opened again.
    if (bubble && std::find(resend_ids.begin(), resend_ids.end(), message.MsgId) != resend_ids.end()) {
      bubble->ShowResendMark();
    }
    if (bubble) ShowNotKeptMark(*bubble);
    if (!message.isOwn && !message.isRead) unread->msgIds.push_back(nbase::UTF16ToUTF8(message.MsgId));
  }
}

std::vector<std::string> MainWnd::SeeAwaitingCopies(const std::vector<std::string>& awaiting) {
  // Seen before their live copies came: unread until read with the chat's
  // other waiting messages, so that a read receipt tells the customer, and
  // a live copy that comes later finds them seen.
  std::vector<std::string> seen;
  UserDateDB* db = AppContext::Instance().userDateDB;
  for (const std::string& msg_id : awaiting) {
    if (db && db->MarkAwaitingUnread(msg_id)) seen.push_back(msg_id);
  }
  return seen;
}

void MainWnd::LoadChatHistory(SessionInfo* open_session, std::vector<std::wstring>* resend_ids,
                              const std::vector<RecordRow>& waiting, std::vector<std::string>* awaiting) {
  if (!open_session) return;
  Sessions().LoadChatHistory(*open_session, dynamic_cast<ListContainerElement*>(selected_row_), recent_messages_,
                             history_key_, resend_ids, waiting, awaiting);
}

std::wstring MainWnd::GetOpenSessionNickname() {
  return Sessions().GetOpenSessionNickname(dynamic_cast<ListContainerElement*>(selected_row_));
}

void MainWnd::GetHeadImageFile(const std::string& avatar, SessionInfo* session) {
  Sessions().GetHeadImageFile(avatar, session);
}

void MainWnd::UpdateSessionProfile(const std::wstring& nickname, const std::string& avatar, SessionInfo* session) {
  Sessions().UpdateSessionProfile(nickname, avatar, session);
}

LoginData* MainWnd::FindLoginRecord(const std::wstring& user_id) { return ui::FindLoginRecord(agent_records_, user_id); }

MessageInfo* MainWnd::FindRecentMessage(const std::wstring& msg_id) {
  return ui::FindRecentMessage(recent_messages_, msg_id);
}

void MainWnd::SortSessions() { Sessions().SortSessions(); }

void MainWnd::QuickSortSessions(int first, int last) {
  ui::QuickSortSessions(sessions_, first, last);
  Sessions().FollowSessions();
}

void MainWnd::SortListedSessions(int first, int last) {
  ui::SortListedSessions(sessions_, first, last, AppContext::Instance().sessionItemCounter);
  Sessions().FollowSessions();
}

void MainWnd::MoveTopSessionsFirst() {
  ui::MoveTopSessionsFirst(sessions_);
  Sessions().FollowSessions();
}

}  // namespace ui
