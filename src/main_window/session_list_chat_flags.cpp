// The day's chat flags, which come after the window's first picture: the
// lists end as a start with those flags would have shown them.

#include <algorithm>
#include <limits>
#include <unordered_map>

#include "core/app_context.h"
#include "core/time_util.h"
#include "framework/base/string_util.h"
#include "framework/ui/list_box.h"
#include "framework/ui/list_container_element.h"
#include "main_window/contact_list_item_ui.h"
#include "main_window/session_list.h"
#include "main_window/session_row.h"

namespace ui {

namespace {

// Everything of the record but its place in the list, which every sort
// numbers afresh: equal means nothing has spoken for the session since.
bool SameRecord(const SessionInfo& a, const SessionInfo& b) {
  return a.Id == b.Id && a.nickname == b.nickname && a.account == b.account && a.remark == b.remark &&
         a.headPath == b.headPath && a.avatarFile == b.avatarFile && a.IsChat == b.IsChat &&
         a.IsAllChat == b.IsAllChat && a.IsTop == b.IsTop && a.IsReceive == b.IsReceive &&
         a.IsSilence == b.IsSilence && a.IsBlack == b.IsBlack && a.isTwoWay == b.isTwoWay && a.mapId == b.mapId &&
         a.Role == b.Role && a.preview == b.preview && a.lastTime == b.lastTime && a.lastDate == b.lastDate &&
         a.lastMsgTime == b.lastMsgTime && a.shownTime == b.shownTime;
}

// Puts the sessions of order first, in that order, and the others after
// them as they stand.
void PutInOrder(std::vector<SessionInfo>& sessions, const std::vector<std::wstring>& order) {
  std::unordered_map<std::wstring, std::size_t> place;
  place.reserve(order.size());
  for (std::size_t i = 0; i < order.size(); ++i) place.emplace(order[i], i);
  auto place_of = [&place](const SessionInfo& session) {
    auto found = place.find(session.Id);
    return found == place.end() ? std::numeric_limits<std::size_t>::max() : found->second;
  };
  std::stable_sort(sessions.begin(), sessions.end(),
                   [&place_of](const SessionInfo& a, const SessionInfo& b) { return place_of(a) < place_of(b); });
}

}  // namespace

void SessionList::KeepStartState(std::vector<std::wstring> store_order, std::set<std::wstring> held) {
  start_ = std::make_unique<StartState>();
  start_->store_order = std::move(store_order);
  start_->held = std::move(held);
  start_->shown.reserve(sessions_.size());
  for (const SessionInfo& session : sessions_) start_->shown.emplace(session.Id, session);
}

void SessionList::ApplyChatFlags(const std::vector<ChatFlag>& flags, const std::set<std::wstring>& in_use) {
  if (!start_) return;
  const std::unique_ptr<StartState> start = std::move(start_);
  std::unordered_map<std::wstring, bool> day;
  day.reserve(flags.size());
  for (const ChatFlag& flag : flags) day.emplace(nbase::UTF8ToUTF16(flag.id), flag.isChat);
  const std::wstring agent = AgentId();
  std::set<std::wstring> turned;
  for (const SessionInfo& session : sessions_) {
    if (session.Id == agent || in_use.count(session.Id) > 0) continue;
    auto flag = day.find(session.Id);
    auto shown = start->shown.find(session.Id);
    if (flag == day.end() || shown == start->shown.end() || !SameRecord(shown->second, session)) continue;
    // A waiting message lists its customer as a chat, as at every start.
    const bool chat = flag->second || start->held.count(session.Id) > 0;
    if (chat != session.IsChat) turned.insert(session.Id);
  }
  if (turned.empty()) return;
  // The start sorted the sessions from the order the store gave them; so
  // does this sort, so that sessions of one time end where they would have.
  PutInOrder(sessions_, start->store_order);
  for (SessionInfo& session : sessions_) {
    if (turned.count(session.Id) > 0) TurnChatFlag(session);
  }
  SortSessions();
  for (const SessionInfo& session : sessions_) {
    if (turned.count(session.Id) > 0 && session.IsChat) UpdateSessionPreview(session);
  }
}

void SessionList::AddRestoredSession(SessionInfo& session) {
  if (session.IsChat) {
    // As the start reads a chat: a list number and its newest record.
    session.listIndex = AppContext::Instance().sessionItemCounter++;
    ReadLastMessage(Database(), session);
  }
  CreateRowsOf(session);
  if (session.IsChat) UpdateSessionPreview(session);
}

void SessionList::TurnChatFlag(SessionInfo& session) {
  int& counter = AppContext::Instance().sessionItemCounter;
  session.IsChat = !session.IsChat;
  if (session.IsChat) {
    // As the start reads a chat: a list number and its newest record.
    ++counter;
    ReadLastMessage(Database(), session);
    if (tourist_ && session.IsAllChat && !FindRow(tourist_, session.Id)) {
      auto* chat = new ContactListItemUI;
      chat->InitFromSession(session);
      tourist_->Add(chat);
    }
  } else {
    // As the start leaves a session that is no chat: nothing read for it.
    --counter;
    session.preview.clear();
    session.lastDate.clear();
    session.lastTime.clear();
    session.lastMsgTime = 0;
    session.shownTime = 0;
    if (ListContainerElement* row = FindRow(tourist_, session.Id)) tourist_->Remove(row);
  }
  // The all-sessions row shows the time of the last message only.
  ListContainerElement* row = FindRow(user_, session.Id);
  if (Control* time = row ? row->FindSubControl(kRowTime) : nullptr) {
    time->SetText(session.lastMsgTime != 0 ? FormatTimeLabel(session.shownTime, true) : std::wstring());
  }
}

}  // namespace ui
