#pragma once
// The main window's two session lists over its session records: the chat
// sessions "tourist_list_item" (rows ContactListItemUI) and all sessions
// "user_list_item" (rows AllChatListItemUI). The records live in the
// window's `sessions`; the rows of both lists follow their order after every
// sort, moved rather than rebuilt. UI thread only.

#include <functional>
#include <list>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/records.h"
#include "core/session_info.h"
#include "framework/base/callback.h"
#include "main_window/head_image_fetcher.h"
#include "main_window/message_info.h"
#include "main_window/search_entry.h"

namespace ui {

class Control;
class ListBox;
class ListContainerElement;
class UserDateDB;

// The preview a stored record gives its session row, as at start-up: the
// kind's label ("[图片]", "[订单]"...) or a text's own words; empty for a
// kind without one.
std::wstring StoredRecordPreview(int kind, const std::wstring& content);

class SessionList : public nbase::SupportWeakCallback {
 public:
  explicit SessionList(std::vector<SessionInfo>& sessions);
  ~SessionList() override;
  SessionList(const SessionList&) = delete;
  SessionList& operator=(const SessionList&) = delete;

  // The two lists of the window's skin; either may be null until found.
  void SetLists(ListBox* tourist, ListBox* user);
  // The user database the operations read and write; AppContext's slot
  // when none is set.
  void SetDatabase(UserDateDB* db) { db_ = db; }
  // Turns a session's preview into the chat row's text (faces and
  // markers); until the window sets one the preview is shown as it is.
  void SetPreviewRenderer(std::function<std::wstring(const std::wstring&)> render) {
    render_preview_ = std::move(render);
  }

  std::vector<SessionInfo>& sessions() { return sessions_; }
  // The row named id in a list; null when it has none.
  static ListContainerElement* FindRow(ListBox* list, const std::wstring& id);

  // Start-up, in this order.
  void AddSelfSession(std::vector<LoginData>& agent_records);
  void LoadLastMessages();
  // The rows of the sessions as loaded: an all-sessions row for each
  // all-chats session, a chat row for each that is also chatting.
  void CreateRows();
  void RefreshSessionPreviews();
  // The start shows the chat flags the store kept from the last start; the
  // day's are worked out off the UI thread once the window shows. Keeps the
  // sessions as the start showed them, store_order their ids as the store
  // gave them, held those a waiting message lists as chats whatever their
  // flag.
  void KeepStartState(std::vector<std::wstring> store_order, std::set<std::wstring> held);
  // The day's flags (as the store kept them): the lists and records end as
  // a start with these flags would have shown them. A session the window
  // changed since the start (a message, a chat opened, a transfer) keeps
  // what its change made of it, as do the sessions of in_use (rows the
  // window points at). Once only, after KeepStartState.
  void ApplyChatFlags(const std::vector<ChatFlag>& flags, const std::set<std::wstring>& in_use);
  // A session the day's flags gave a stored row (one of sessions): its
  // record and rows as the start makes them. The caller sorts.
  void AddRestoredSession(SessionInfo& session);
  // Returns the number of sessions.
  int BuildSearchIndex(std::vector<SearchEntry>& entries);
  // Makes entries what BuildSearchIndex would build now: sessions that came
  // since get entries, sessions gone lose theirs, renamed ones are made
  // again, all in the sessions' order. Pinyin is made only for names that
  // changed; an index in step costs one comparison per session.
  void FollowSearchIndex(std::vector<SearchEntry>& entries);

  // Sorts the records (see session_order.h) and moves the rows of both
  // lists into their order.
  void SortSessions();
  // Moves the rows of both lists into the records' order (after any of
  // the other orderings of session_order.h).
  void FollowSessions();

  // A message arrived for the session: rows for a session that has none,
  // and the rows of both lists show the message's time (milliseconds since
  // 1970; now when not given). The session sorts as of now.
  void UpdateSessionItems(SessionInfo* session);
  void UpdateSessionItems(SessionInfo* session, std::int64_t message_time);
  // The unread badge of the session's chat row: the count, hidden at 0.
  void ShowUnreadBadge(const std::wstring& id, std::size_t count);
  // The chat row's preview label from the session's preview.
  void UpdateSessionPreview(const SessionInfo& session);
  // After a message in the open chat: the row of the selected session in
  // that list shows the last of recent, the sessions are sorted and the row
  // is selected. Returns the row, or null when an input was missing. A row
  // always keeps its session's id as its name.
  ListContainerElement* RefreshUserListItem(ListContainerElement* selected_row, const std::list<MessageInfo>& recent);
  ListContainerElement* RefreshTouristListItem(ListContainerElement* selected_row,
                                               const std::list<MessageInfo>& recent);

  // The nickname of the session the selected row shows; empty when none.
  std::wstring GetOpenSessionNickname(const ListContainerElement* selected_row) const;
  // Appends the next page of the open chat's stored messages (at most the
  // 10 newest not yet read, oldest first) to recent, numbered from 0, with
  // the chat's records that wait for the store (waiting) among them.
  // Records that await their live copies show as unread, and awaiting gets
  // their ids.
  void LoadChatHistory(const SessionInfo& open_session, const ListContainerElement* selected_row,
                       std::list<MessageInfo>& recent, RecordPageKey& history_key,
                       std::vector<std::wstring>* resend_ids = nullptr, const std::vector<RecordRow>& waiting = {},
                       std::vector<std::string>* awaiting = nullptr);

  // The session's head picture for an avatar address (UTF-8): the cached
  // file when it holds this address's picture, else fetched off the UI
  // thread; the rows show it once it is there. The default picture
  // meanwhile and when nothing usable arrives.
  void GetHeadImageFile(const std::string& avatar, SessionInfo* session);
  // A message from the session's customer: avatar, nickname and the chat
  // row's name label.
  void UpdateSessionProfile(const std::wstring& nickname, const std::string& avatar, SessionInfo* session);

  // Fetches in flight, for tests.
  std::size_t PendingHeadImages() const { return head_fetches_.size(); }

 private:
  UserDateDB* Database() const;
  std::wstring AgentId() const;
  // The session's newest stored record as its preview and times, as the
  // start reads them.
  static void ReadLastMessage(UserDateDB* db, SessionInfo& session);
  // A session whose chat flag the day turned: its record as the start reads
  // it and the rows a start shows for it.
  void TurnChatFlag(SessionInfo& session);
  // The rows the start makes for one session.
  void CreateRowsOf(const SessionInfo& session);
  void FollowSessions(ListBox* list);
  ListContainerElement* RefreshListItem(ListBox* list, bool tourist, ListContainerElement* selected_row,
                                        const std::list<MessageInfo>& recent);
  void OnHeadImageFetched(const std::wstring& session_id, const std::wstring& file_name, const std::wstring& path);
  void ShowHeadImage(const SessionInfo& session);

  std::vector<SessionInfo>& sessions_;
  ListBox* tourist_ = nullptr;
  ListBox* user_ = nullptr;
  UserDateDB* db_ = nullptr;
  std::function<std::wstring(const std::wstring&)> render_preview_;
  // (session id, avatar file name) of the fetches not yet back.
  std::set<std::pair<std::wstring, std::wstring>> head_fetches_;
  HeadImageFetcher fetcher_;
  // What the start showed, until the day's chat flags come.
  struct StartState {
    std::vector<std::wstring> store_order;
    std::set<std::wstring> held;
    std::unordered_map<std::wstring, SessionInfo> shown;
  };
  std::unique_ptr<StartState> start_;
};

}  // namespace ui
