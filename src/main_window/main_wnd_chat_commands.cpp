// Commands on the open chat and the session rows: older history when the
// agent scrolls up past the first message, a chat opened by a double click,
// the resend mark of a message the service did not acknowledge in time, and
// its end when the service's word comes after all.

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <utility>
#include <vector>

#include "chat_content/bubble_factory.h"
#include "chat_content/bubble_item.h"
#include "chat_content/con_list.h"
#include "core/app_context.h"
#include "core/user_date_db.h"
#include "framework/base/logger.h"
#include "framework/base/string_util.h"
#include "framework/base/thread_manager.h"
#include "framework/ui/list_container_element.h"
#include "main_window/contact_list_item_ui.h"
#include "main_window/main_wnd.h"
#include "main_window/session_list.h"
#include "platform/shell.h"

namespace ui {

namespace {

constexpr const char* kLogSource = "main_wnd_chat";
constexpr int kWheelStep = 96;
// Messages sent this recently carry the "recent" look.
constexpr std::int64_t kRecentWindowMs = 300000;
constexpr const wchar_t* kDefaultHead = L"SysFile\\Image\\default.jpg";

std::int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

LRESULT MainWnd::LoadOlderHistory(UINT msg, WPARAM wparam, LPARAM lparam) {
  ConList* list = GetChatList();
  const CPoint pt = ScreenToClient(CPoint(GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)));
  if (!list || !list->IsVisible() || !list->GetPos().IsPointIn(pt)) {
    return WindowImplBase::HandleMessage(msg, wparam, lparam);
  }
  const int delta = static_cast<short>(HIWORD(wparam));
  if (delta < 0) {
    list->SetScrollPos(CSize(0, std::min(list->GetScrollPos().cy + kWheelStep, list->GetScrollRange().cy)));
    return WindowImplBase::HandleMessage(msg, wparam, lparam);
  }
  UserDateDB* db = AppContext::Instance().userDateDB;
  if (!list->WheelsPastTop(pt, delta) || !selected_row_ || !db) return WindowImplBase::HandleMessage(msg, wparam, lparam);

  std::vector<RecordRow> rows;
  if (db->SelectRecordPage(selected_row_->GetName(), rows, history_key_) != 0) {
    return WindowImplBase::HandleMessage(msg, wparam, lparam);
  }
  SessionInfo* open = FindSession(selected_row_->GetName());
  const UserInfo* agent = AppContext::Instance().userInfo;
  const std::int64_t now = NowMs();
  std::vector<BubbleItem*> inserted;
  std::vector<MessageInfo> page;
  std::vector<std::string> awaiting;
  for (const RecordRow& row : rows) {
    const std::wstring msg_id = nbase::UTF8ToUTF16(row.MsgId);
    if (FindRecentMessage(msg_id)) continue;
    if (row.awaitsLiveCopy) awaiting.push_back(row.MsgId);
    MessageInfo message;
    message.fromId = nbase::UTF8ToUTF16(row.fromId);
    const SessionInfo* sender = FindSession(message.fromId);
    message.headImage = sender ? sender->headPath : kDefaultHead;
    message.senderName = nbase::UTF8ToUTF16(row.remake.empty() ? row.fromName : row.remake);
    message.Date = nbase::UTF8ToUTF16(row.Date);
    message.Time = nbase::UTF8ToUTF16(row.Time);
    message.content = nbase::UTF8ToUTF16(row.content);
    message.MsgId = msg_id;
    message.msgType = row.msgType;
    message.partnerName = open ? open->nickname : std::wstring();
    message.isOwn = agent && row.fromId == nbase::UTF16ToUTF8(agent->userId);
    message.isAllChat = open && open->IsAllChat;
    message.isRead = row.isRead;
    message.isRecent = now - row.timeStamp >= 0 && now - row.timeStamp <= kRecentWindowMs;
    message.seq = static_cast<int>(page.size());
    message.timeStamp = row.timeStamp;
    page.push_back(std::move(message));
  }
  // The bubbles point at their records: the records go into the shown
  // messages first (a list, so nothing moves), oldest first at the front.
  recent_messages_.insert(recent_messages_.begin(), page.begin(), page.end());
  auto record = recent_messages_.begin();
  std::vector<bool> resend;
  for (std::size_t i = 0; i < page.size(); ++i, ++record) {
    CNewsListItemUI factory(*record, list->year, list->monthDay, list->hourMinute, list->showTime);
    list->year = factory.year;
    list->monthDay = factory.monthDay;
    list->hourMinute = factory.hourMinute;
    list->showTime = factory.showTime;
    std::unique_ptr<BubbleItem> bubble = factory.TakeBubble();
    if (!bubble || !list->AddAt(bubble.get(), inserted.size())) continue;
    BubbleItem* shown = bubble.release();  // the list owns it now
    shown->BuildControls(record->isOwn);
    shown->FillFromMessage(*record);
    shown->ShowTime(list->showTime, record->timeStamp);
    RecordRow stored;
    // A message the service never acknowledged shows its mark on any page.
    if (db->SelectRecordByMsgId(record->MsgId, stored) && stored.isResend) shown->ShowResendMark();
    inserted.push_back(shown);
  }
  // The agent keeps reading where they were.
  list->KeepViewBelowFront(inserted.size());
  if (!awaiting.empty()) MarkChatRead(selected_row_->GetName(), SeeAwaitingCopies(awaiting));
  return WindowImplBase::HandleMessage(msg, wparam, lparam);
}

LRESULT MainWnd::OpenChat(SessionInfo* session) {
  if (!session) return 0;
  for (Control* control : std::initializer_list<Control*>{controls_.chat_news_List, controls_.chatLabel, controls_.portrait}) {
    if (control) control->SetVisible(true);
  }
  const std::wstring id = session->Id;
  ListContainerElement* row = SessionList::FindRow(controls_.tourist_list_item, id);
  if (!row && controls_.tourist_list_item) {
    int& counter = AppContext::Instance().sessionItemCounter;
    session->listIndex = counter;
    auto* item = new ContactListItemUI;
    item->InitFromSession(*session);
    controls_.tourist_list_item->Add(item);
    ++counter;
    session->IsChat = true;
    SortSessions();
    row = SessionList::FindRow(controls_.tourist_list_item, id);
  }
  if (!row) return 0;
  selected_row_ = row;
  row->Selected(true, true);
  SwitchSession();
  return 1;
}

void MainWnd::OnOpenSessionDblClk(const std::wstring& session_id) {
  // The id is looked up now: the list may have changed since the click.
  OpenChat(FindSession(session_id));
}

void MainWnd::OnSendTimeout(const std::string& msg_id) {
  // The watch's mark missed a record that waited for the store; the record
  // may have been written since.
  if (!SetUnkeptResend(msg_id, true)) {
    if (UserDateDB* db = AppContext::Instance().userDateDB) db->UpdateIsResend(msg_id, true);
  }
  ConList* list = GetChatList();
  BubbleItem* bubble = list ? list->FindBubble(nbase::UTF8ToUTF16(msg_id)) : nullptr;
  if (bubble) {
    bubble->ShowResendMark();
  } else {
    QLOG_APP(kLogSource, L"no acknowledgement for message {0}, not shown") << nbase::UTF8ToUTF16(msg_id);
  }
}

void MainWnd::ClearResendMark(const std::string& msg_id) {
  if (UserDateDB* db = AppContext::Instance().userDateDB) db->ClearIsResend(msg_id);
  // The watch posted its time-out notice before the service's word was
  // read, but texts that queued up are taken together, ahead of the
  // window's messages: that notice may still be waiting. Tasks and messages
  // share one queue, so the bubble is put right after it.
  // A record still waiting for the store, marked by that notice, is written
  // without it; one written meanwhile, marked, is put right.
  auto hide = [this, msg_id, id = nbase::UTF8ToUTF16(msg_id)] {
    SetUnkeptResend(msg_id, false);
    if (UserDateDB* db = AppContext::Instance().userDateDB) db->ClearIsResend(msg_id);
    ConList* list = GetChatList();
    if (BubbleItem* bubble = list ? list->FindBubble(id) : nullptr) bubble->HideResendMark();
  };
  nbase::ThreadManager::PostTask(nbase::kThreadUI, ToWeakCallback(std::move(hide)));
}

platform::ShellResult MainWnd::ShowInExplorerThread(std::wstring path) {
  return platform::ShowInFolder(std::filesystem::u8path(nbase::UTF16ToUTF8(path)));
}

}  // namespace ui
