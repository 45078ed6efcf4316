#include "main_window/session_list.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <string_view>
#include <unordered_map>

#include "core/app_context.h"
#include "core/pinyin_table.h"
#include "core/text_util.h"
#include "core/time_util.h"
#include "core/user_date_db.h"
#include "framework/base/string_util.h"
#include "framework/base/trace.h"
#include "framework/ui/list_box.h"
#include "main_window/all_chat_list_item_ui.h"
#include "main_window/contact_list_item_ui.h"
#include "main_window/session_order.h"
#include "main_window/session_row.h"

namespace ui {

namespace {

constexpr const wchar_t* kBadgeFew = L"SysBtn\\tip1.png";
constexpr const wchar_t* kBadgeMany = L"SysBtn\\tip2.png";
constexpr std::size_t kManyUnread = 10;

// Which of the three places a preview is written for.
enum class PreviewPlace { kStartUp, kAllSessionsRow, kChatRow };

// The preview of a stored message kind: the text, or false when the place
// leaves its preview as it is.
bool PreviewOf(int kind, const std::wstring& content, PreviewPlace place, std::wstring& preview) {
  switch (kind) {
    case 1:
    case 2: preview = L"[图片]"; return true;
    case 3: preview = L"[语音]"; return true;
    case 4: preview = L"[视频]"; return true;
    case 5: preview = L"[文件]"; return true;
    case 6:
    case 7: preview = content; return true;
    case 8: preview = place == PreviewPlace::kAllSessionsRow ? L"" : L"[订单]"; return true;
    case 10: preview = L"[名片]"; return true;
    case 0:
    case 101: preview = place == PreviewPlace::kStartUp ? content : L""; return true;
    default:
      if (place == PreviewPlace::kStartUp) return false;
      preview.clear();
      return true;
  }
}

std::int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

void NowDateTime(std::wstring& date, std::wstring& time) {
  std::string d, t;
  FormatDateTime(NowMs(), d, t);
  date = nbase::UTF8ToUTF16(d);
  time = nbase::UTF8ToUTF16(t);
}

// "YY-MM-DD" into its three numbers; false when it is no such text.
bool DateNumbers(const std::wstring& date, int numbers[3]) {
  return std::swscanf(date.c_str(), L"%d-%d-%d", &numbers[0], &numbers[1], &numbers[2]) == 3;
}

std::wstring UpperPinyin(const std::string& text) { return nbase::UTF8ToUTF16(ToUpperAscii(text)); }

SearchEntry MakeSearchEntry(const SessionInfo& session, PinyinTable* pinyin) {
  SearchEntry entry;
  entry.Id = session.Id;
  entry.headPath = session.headPath;
  entry.nickname = session.nickname;
  entry.remark = session.remark;
  entry.account = session.account;
  const std::string nickname = nbase::UTF16ToUTF8(session.nickname);
  const std::string remark = nbase::UTF16ToUTF8(session.remark);
  entry.nicknameInitials = UpperPinyin(pinyin->ToInitials(nickname));
  entry.nicknamePinyin = UpperPinyin(pinyin->ToPinyin(nickname));
  entry.remarkInitials = UpperPinyin(pinyin->ToInitials(remark));
  entry.remarkPinyin = UpperPinyin(pinyin->ToPinyin(remark));
  return entry;
}

// The entry's pinyin forms are those of the session's names.
bool SameNames(const SearchEntry& entry, const SessionInfo& session) {
  return entry.nickname == session.nickname && entry.remark == session.remark;
}

bool SameEntry(const SearchEntry& entry, const SessionInfo& session) {
  return entry.Id == session.Id && SameNames(entry, session) && entry.headPath == session.headPath &&
         entry.account == session.account;
}

}  // namespace

std::wstring StoredRecordPreview(int kind, const std::wstring& content) {
  std::wstring preview;
  if (!PreviewOf(kind, content, PreviewPlace::kStartUp, preview)) preview.clear();
  return preview;
}

SessionList::SessionList(std::vector<SessionInfo>& sessions) : sessions_(sessions) {}

SessionList::~SessionList() = default;

void SessionList::SetLists(ListBox* tourist, ListBox* user) {
  tourist_ = tourist;
  user_ = user;
}

UserDateDB* SessionList::Database() const { return db_ ? db_ : AppContext::Instance().userDateDB; }

std::wstring SessionList::AgentId() const {
  const UserInfo* user = AppContext::Instance().userInfo;
  return user ? user->userId : std::wstring();
}

ListContainerElement* SessionList::FindRow(ListBox* list, const std::wstring& id) {
  if (!list) return nullptr;
  // Rows are the list's own children: no need to search inside them.
  for (Control* item : list->GetItems()) {
    if (item->GetName() == id) return dynamic_cast<ListContainerElement*>(item);
  }
  return nullptr;
}

void SessionList::AddSelfSession(std::vector<LoginData>& agent_records) {
  const UserInfo* user = AppContext::Instance().userInfo;
  UserDateDB* db = Database();
  if (!user || !db) return;
  SessionInfo self;
  self.Id = user->userId;
  self.nickname = user->nickname;
  self.remark = user->nickname;
  self.isTwoWay = 3;
  db->InsertContact(self);
  nbase::Trace("agent avatar: " + nbase::UTF16ToUTF8(user->avatar));
  LoginData record;
  record.uid = nbase::UTF16ToUTF8(user->userId);
  record.name = nbase::UTF16ToUTF8(user->nickname);
  record.username = nbase::UTF16ToUTF8(user->loginName);
  record.password = nbase::UTF16ToUTF8(user->password);
  record.headpath = nbase::UTF16ToUTF8(user->headPath);
  record.timeStamp = static_cast<std::int64_t>(std::time(nullptr));
  agent_records.push_back(record);
  db->InsertLoginData(record);
}

void SessionList::LoadLastMessages() {
  UserDateDB* db = Database();
  int& counter = AppContext::Instance().sessionItemCounter;
  const std::wstring agent = AgentId();
  for (SessionInfo& session : sessions_) {
    if (session.Id == agent || !session.IsChat) continue;
    session.listIndex = counter++;
    ReadLastMessage(db, session);
  }
  SortSessions();
}

void SessionList::ReadLastMessage(UserDateDB* db, SessionInfo& session) {
  RecordRow row;
  if (!db || db->SelectLastData(session, row) != 0 || row.MsgId.empty()) return;
  session.lastDate = nbase::UTF8ToUTF16(row.Date);
  session.lastTime = nbase::UTF8ToUTF16(row.Time);
  session.lastMsgTime = row.timeStamp;
  session.shownTime = row.timeStamp;
  PreviewOf(row.msgType, nbase::UTF8ToUTF16(row.content), PreviewPlace::kStartUp, session.preview);
}

void SessionList::CreateRows() {
  const std::wstring agent = AgentId();
  for (const SessionInfo& session : sessions_) {
    if (session.Id != agent) CreateRowsOf(session);
  }
}

void SessionList::CreateRowsOf(const SessionInfo& session) {
  if (!session.IsAllChat) return;
  if (user_) {
    auto* all = new AllChatListItemUI;
    all->InitFromSession(session);
    user_->Add(all);
  }
  if (tourist_ && session.IsChat) {
    auto* chat = new ContactListItemUI;
    chat->InitFromSession(session);
    tourist_->Add(chat);
  }
}

void SessionList::RefreshSessionPreviews() {
  for (const SessionInfo& session : sessions_) {
    if (session.IsAllChat) UpdateSessionPreview(session);
    if (session.IsChat) UpdateSessionPreview(session);
  }
}

int SessionList::BuildSearchIndex(std::vector<SearchEntry>& entries) {
  PinyinTable* pinyin = PinyinTable::Instance();
  const std::wstring agent = AgentId();
  for (const SessionInfo& session : sessions_) {
    if (session.Id != agent) entries.push_back(MakeSearchEntry(session, pinyin));
  }
  return static_cast<int>(sessions_.size());
}

void SessionList::FollowSearchIndex(std::vector<SearchEntry>& entries) {
  const std::wstring agent = AgentId();
  // Between two changes of the sessions every search finds the index in
  // step: one pass, nothing made.
  std::size_t place = 0;
  bool in_step = true;
  for (const SessionInfo& session : sessions_) {
    if (session.Id == agent) continue;
    if (place >= entries.size() || !SameEntry(entries[place], session)) {
      in_step = false;
      break;
    }
    ++place;
  }
  if (in_step && place == entries.size()) return;
  // The entries by id, each taken once (a second session of one id gets
  // an entry of its own, as a fresh build gives it).
  std::unordered_map<std::wstring, SearchEntry*> kept;
  kept.reserve(entries.size());
  for (SearchEntry& entry : entries) kept.emplace(entry.Id, &entry);
  PinyinTable* pinyin = PinyinTable::Instance();
  std::vector<SearchEntry> followed;
  followed.reserve(sessions_.size());
  for (const SessionInfo& session : sessions_) {
    if (session.Id == agent) continue;
    auto found = kept.find(session.Id);
    SearchEntry* entry = found == kept.end() ? nullptr : found->second;
    if (entry && SameNames(*entry, session)) {
      found->second = nullptr;
      followed.push_back(std::move(*entry));
      followed.back().headPath = session.headPath;
      followed.back().account = session.account;
    } else {
      followed.push_back(MakeSearchEntry(session, pinyin));
    }
  }
  entries = std::move(followed);
}

void SessionList::SortSessions() {
  ui::SortSessions(sessions_);
  FollowSessions();
}

void SessionList::FollowSessions() {
  FollowSessions(tourist_);
  FollowSessions(user_);
}

void SessionList::FollowSessions(ListBox* list) {
  if (!list || list->GetCount() == 0) return;
  const int selected_index = list->GetCurSel();
  Control* selected = selected_index >= 0 ? list->GetItemAt(static_cast<std::size_t>(selected_index)) : nullptr;
  // The rows by name in an open-addressed table (no allocation per row:
  // this runs after every message). Taken rows stay in the table, marked,
  // so the probe chains of the others hold.
  struct Entry {
    Control* row = nullptr;
    std::size_t hash = 0;
    bool taken = false;
  };
  const std::vector<Control*>& items = list->GetItems();
  std::size_t size = 16;
  while (size < items.size() * 2) size *= 2;
  std::vector<Entry> table(size);
  const std::hash<std::wstring_view> hasher;
  auto find = [&](std::wstring_view name, std::size_t hash) {
    std::size_t slot = hash & (size - 1);
    while (table[slot].row && (table[slot].hash != hash || table[slot].row->GetName() != name)) {
      slot = (slot + 1) & (size - 1);
    }
    return slot;
  };
  for (Control* item : items) {
    const std::size_t hash = hasher(item->GetName());
    Entry& entry = table[find(item->GetName(), hash)];
    if (!entry.row) entry = Entry{item, hash, false};  // a second row of one name stays behind
  }
  std::size_t place = 0;
  for (const SessionInfo& session : sessions_) {
    Entry& entry = table[find(session.Id, hasher(session.Id))];
    if (!entry.row || entry.taken) continue;
    entry.taken = true;
    // After a message one row moves and the rest are already in place.
    if (list->GetItemAt(place) != entry.row) list->SetItemIndex(entry.row, place);
    ++place;
  }
  // Lists that remember the selection by place follow the moved row here.
  if (selected && list->GetCurSel() != list->GetItemIndex(selected)) {
    list->SelectItem(list->GetItemIndex(selected), false, false);
  }
}

void SessionList::UpdateSessionItems(SessionInfo* session) { UpdateSessionItems(session, NowMs()); }

void SessionList::UpdateSessionItems(SessionInfo* session, std::int64_t message_time) {
  if (!session || session->Id == AgentId()) return;
  std::string date, time;
  FormatDateTime(message_time, date, time);
  session->lastDate = nbase::UTF8ToUTF16(date);
  session->lastTime = nbase::UTF8ToUTF16(time);
  session->shownTime = message_time;
  session->lastMsgTime = NowMs();
  if (!FindRow(tourist_, session->Id)) {
    int& counter = AppContext::Instance().sessionItemCounter;
    session->listIndex = counter;
    // Rows a list would not take are not made at all.
    if (tourist_ && (session->IsChat || session->IsAllChat)) {
      auto* chat = new ContactListItemUI;
      chat->InitFromSession(*session);
      tourist_->Add(chat);
    }
    if (user_ && session->IsAllChat && !FindRow(user_, session->Id)) {
      auto* all = new AllChatListItemUI;
      all->InitFromSession(*session);
      user_->Add(all);
    }
    ++counter;
  }
  // Rows made before this message show the time of the one before.
  const std::wstring label = FormatTimeLabel(message_time, true);
  for (ListBox* list : {tourist_, user_}) {
    ListContainerElement* row = FindRow(list, session->Id);
    if (Control* shown = row ? row->FindSubControl(kRowTime) : nullptr) shown->SetText(label);
  }
}

void SessionList::ShowUnreadBadge(const std::wstring& id, std::size_t count) {
  ListContainerElement* row = FindRow(tourist_, id);
  Control* badge = row ? row->FindSubControl(kRowBadge) : nullptr;
  if (!badge) return;
  if (count == 0) {
    badge->SetText(L"");
    badge->SetVisible(false);
    return;
  }
  badge->SetVisible(true);
  // Setting a picture loads it again: only when it changes.
  const wchar_t* picture = count < kManyUnread ? kBadgeFew : kBadgeMany;
  if (badge->GetBkImage() != picture) badge->SetBkImage(picture);
  badge->SetText(std::to_wstring(count));
}

void SessionList::UpdateSessionPreview(const SessionInfo& session) {
  ListContainerElement* row = FindRow(tourist_, session.Id);
  Control* label = row ? row->FindSubControl(kRowPreview) : nullptr;
  if (!label) return;
  label->SetText(render_preview_ ? render_preview_(session.preview) : session.preview);
}

ListContainerElement* SessionList::RefreshUserListItem(ListContainerElement* selected_row,
                                                       const std::list<MessageInfo>& recent) {
  return RefreshListItem(user_, false, selected_row, recent);
}

ListContainerElement* SessionList::RefreshTouristListItem(ListContainerElement* selected_row,
                                                          const std::list<MessageInfo>& recent) {
  return RefreshListItem(tourist_, true, selected_row, recent);
}

ListContainerElement* SessionList::RefreshListItem(ListBox* list, bool tourist, ListContainerElement* selected_row,
                                                   const std::list<MessageInfo>& recent) {
  if (!selected_row) return nullptr;
  const std::wstring id = selected_row->GetName();
  ListContainerElement* row = FindRow(list, id);
  if (!row) return nullptr;
  Control* preview = row->FindSubControl(kRowPreview);
  Control* time = row->FindSubControl(kRowTime);
  Control* picture = row->FindSubControl(kRowPicture);
  Control* name = row->FindSubControl(kRowName);
  if (!tourist) nbase::Trace("RefreshUserListItem: " + nbase::UTF16ToUTF8(id));
  if (!preview || !time || !picture || !name) return nullptr;
  SessionInfo* session = FindSession(sessions_, id);
  if (!session) return nullptr;
  if (recent.empty()) {
    preview->SetText(L"");
    time->SetText(L"");
    return nullptr;
  }
  const MessageInfo& last = recent.back();
  session->preview = last.content;
  session->lastTime = last.Time;
  session->lastDate = last.Date;
  preview->SetText(L"");
  if (last.msgType == 0) {
    // The chat row shows the text with its faces, in both refreshes.
    UpdateSessionPreview(*session);
  } else {
    std::wstring text;
    PreviewOf(last.msgType, last.content, tourist ? PreviewPlace::kChatRow : PreviewPlace::kAllSessionsRow, text);
    preview->SetText(text);
  }
  std::wstring today_date, today_time;
  NowDateTime(today_date, today_time);
  int last_day[3] = {0, 0, 0}, today[3] = {0, 0, 0};
  bool earlier = false;
  if (DateNumbers(session->lastDate, last_day) && DateNumbers(today_date, today)) {
    for (int i = 0; i < 3; ++i) earlier = earlier || last_day[i] < today[i];
  }
  time->SetText(earlier ? session->lastDate : session->lastTime);
  session->lastMsgTime = NowMs();
  if (Control* selected_picture = selected_row->FindSubControl(kRowPicture)) {
    picture->SetBkImage(selected_picture->GetBkImage());
  }
  if (Control* selected_name = selected_row->FindSubControl(kRowName)) name->SetText(selected_name->GetText());
  // The session pointer may name another session after the sort; the row
  // keeps its own id whatever row was open before.
  SortSessions();
  list->SelectItem(list->GetItemIndex(row), false, false);
  return row;
}

std::wstring SessionList::GetOpenSessionNickname(const ListContainerElement* selected_row) const {
  if (!selected_row || sessions_.empty()) return std::wstring();
  const SessionInfo* session = FindSession(sessions_, selected_row->GetName());
  return session ? session->nickname : std::wstring();
}

void SessionList::LoadChatHistory(const SessionInfo& open_session, const ListContainerElement* selected_row,
                                  std::list<MessageInfo>& recent, RecordPageKey& history_key,
                                  std::vector<std::wstring>* resend_ids, const std::vector<RecordRow>& waiting,
                                  std::vector<std::string>* awaiting) {
  UserDateDB* db = Database();
  if (!db || !selected_row) return;
  std::vector<RecordRow> rows;
  if (db->SelectRecordPage(selected_row->GetName(), rows, history_key) != 0) return;
  // Records that wait for the store stand among the page by their time,
  // after stored ones of the same millisecond.
  for (const RecordRow& row : waiting) {
    auto at = std::upper_bound(rows.begin(), rows.end(), row.timeStamp,
                               [](std::int64_t stamp, const RecordRow& stored) { return stamp < stored.timeStamp; });
    rows.insert(at, row);
  }
  const std::wstring partner = GetOpenSessionNickname(selected_row);
  const std::wstring agent = AgentId();
  const bool all_chat = open_session.IsAllChat;
  int seq = 0;
  for (const RecordRow& row : rows) {
    MessageInfo message;
    message.fromId = nbase::UTF8ToUTF16(row.fromId);
    const SessionInfo* sender = FindSession(sessions_, message.fromId);
    message.headImage = sender ? sender->headPath : std::wstring();
    message.senderName = nbase::UTF8ToUTF16(row.fromName);
    message.Date = nbase::UTF8ToUTF16(row.Date);
    message.Time = nbase::UTF8ToUTF16(row.Time);
    message.content = nbase::UTF8ToUTF16(row.content);
    message.partnerName = partner;
    message.MsgId = nbase::UTF8ToUTF16(row.MsgId);
    message.msgType = row.msgType;
    message.isOwn = message.fromId == agent;
    message.isAllChat = all_chat;
    // Read only as the history stores every message: the agent sees it now.
    message.isRead = row.isRead && !row.awaitsLiveCopy;
    message.isRecent = false;
    message.seq = seq++;
    message.timeStamp = row.timeStamp;
    if (row.isResend && resend_ids) resend_ids->push_back(message.MsgId);
    if (row.awaitsLiveCopy && awaiting) awaiting->push_back(row.MsgId);
    recent.push_back(std::move(message));
  }
}

}  // namespace ui
