#pragma once
// The signed-in agent's main window: the agent's bar, the session lists,
// the chat with its input area and the panel of the customer's orders and
// goods. Worker threads and other windows reach it only by posted messages
// (the hub, main_wnd_messages.cpp); it owns the chat connection.
//
// The window's work is split by topic: start-up (main_wnd.cpp,
// main_wnd_startup.cpp), the message hub (main_wnd_messages.cpp), exit and
// reconnection (main_wnd_exit.cpp), the chat list (main_wnd_chat.cpp).

#include <boost/property_tree/ptree_fwd.hpp>
#include <json/forwards.h>
#include <chrono>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "chat_content/emoji_table.h"
#include "core/records.h"
#include "core/session_info.h"
#include "framework/ui/window_impl_base.h"
#include "main_window/main_wnd_controls.h"
#include "main_window/main_wnd_records.h"
#include "main_window/tray_icon.h"
#include "tools/order_record.h"       // order search
#include "tools/shop_goods_record.h"  // shop goods
// ---- Agent tools ----
#include "tools/auto_reply_store.h"
#include "tools/to_do_store.h"
#include "tools/tools_host.h"
// ---- end of agent tools ----
// ---- Session lists (main_wnd_sessions.cpp) ----
#include "main_window/message_info.h"
#include "main_window/search_entry.h"
// ---- end of session lists ----

class HttpClient;
namespace platform {
enum class ShellResult;
}
struct MessageEnvelope;  // message pipeline
struct StoredContent;    // message pipeline
struct HistoryReply;     // message pipeline
struct ReceivedPlace;    // message pipeline
struct UserOrder;        // message pipeline

namespace ui {

class WebsocketClient;
class SessionList;  // session lists (main_wnd_sessions.cpp)
class ToDoListPanel;  // the to-do list (main_wnd_todo.cpp)
class ConList;      // the chat list (main_wnd_chat.cpp)
class ChatStateBar;  // the bar over the chat (main_wnd_unkept.cpp)
enum class RecordInsert;  // the user database
class BubbleItem;   // bubble events (main_wnd_events.cpp)
struct ContentElement;  // the clipboard (main_wnd_clipboard.cpp)

class MainWnd : public WindowImplBase, public ITrayIconDelegate, public ToolsHost {
 public:
  static constexpr UINT kClassStyle = 11;  // vertical and horizontal redraw, double clicks
  static constexpr const wchar_t* kTitle = L"Orvanta客服系统";
  // The most received texts taken (and stored in one write batch) for one
  // notice; a burst also ends after a frame's time.
  static constexpr int kReceiveBurstTexts = 200;

  // Creates the window of the agent who has just signed in: top-level,
  // visible, centred and activated. Null when the window could not be made.
  static MainWnd* OpenForSignedInAgent();

  MainWnd();
  ~MainWnd() override;

  std::wstring GetSkinFolder() override { return L""; }
  std::wstring GetSkinFile() override { return L"res\\MainWnd.xml"; }
  std::wstring GetWindowClassName() const override { return L"MainWnd"; }
  UINT GetClassStyle() const override { return kClassStyle; }
  Control* CreateControl(const std::wstring& class_name) override;
  void InitWindow() override;
  LRESULT HandleMessage(UINT msg, WPARAM wparam, LPARAM lparam) override;
  // Esc puts the hand-over list away; the window itself stays.
  void OnEsc(BOOL& handled) override;

  // Start-up: the chat connection, then the session lists. Always true.
  bool ConnectAndLoadSessions();
  void StyleScrollBars();
  void RequestGoodsInChat();

  // WM_WS_MESSAGE: one received text per notice, or, when more wait, a
  // burst of them handled as one (see main_wnd_messages.cpp).
  LRESULT OnReceiveMsg();
  // Where received texts go (the window sets HandleReceivedText); without
  // one they are dropped with a log line. False: the handler is still at
  // work and pays the next notice itself when it ends.
  using ReceivedTextHandler = std::function<bool(const std::wstring& text)>;
  void SetReceivedTextHandler(ReceivedTextHandler handler) { received_text_handler_ = std::move(handler); }

  // Exit and reconnection (main_wnd_exit.cpp).
  LRESULT ExitApp();
  LRESULT OnEndSession();
  LRESULT Reconnect();
  // WM_WS_SIGNIN_ENDED: the chat client dials no more; the agent is told
  // once, and the window says the link is gone.
  LRESULT OnSignInEnded();
  // The quit command: WM_EXIT_APP, then WM_CLOSE.
  void QuitApp();
  // Closing keeps the client running; without a notification area to come
  // back from, the window is minimised instead of hidden.
  bool HideToTray();

  // Lookups; the pointers stay valid until the container changes.
  SessionInfo* FindSession(const std::wstring& id);
  UnreadList* FindUnreadList(const std::wstring& session_id);
  DraftEntry* FindDraft(const std::wstring& session_id);

  // Tells the agent in a box over this window that does not block: the
  // window takes no input until it is answered, and `then` runs after
  // that, never once the window has gone. No loop runs inside, so the
  // caller may go on afterwards.
  void Tell(const wchar_t* text, const wchar_t* caption, UINT icon, std::function<void()> then = nullptr);

  // ---- Session lists and their order (main_wnd_sessions.cpp) ----
  // Start-up: the agent's own entry before the contacts are read, then
  // LoadSessionLists (the messages still unread, the last messages, the
  // rows with their badges, previews and the search index) once they are
  // in sessions_.
  void AddSelfSession();
  void LoadSessionLists();
  // What others sent the agent before this sign-in and it has not read:
  // the unread lists of their sessions, which count on the badges again,
  // and a chat row for each assigned customer who waits, however long ago
  // it wrote.
  void LoadStoredUnread();
  void LoadLastMessages();
  void RefreshSessionPreviews();
  int BuildSearchIndex();
  // A message arrived for the session (it may be new to the lists); its
  // rows show the message's time, now when not given.
  void UpdateSessionItems(SessionInfo* session);
  void UpdateSessionItems(SessionInfo* session, std::int64_t message_time);
  // After a message in the open chat: its rows show the last message and
  // move with the sort; the refreshed row is selected and stays named
  // after its session.
  void RefreshUserListItem();
  void RefreshTouristListItem();
  // The selected session's first history page into recent_messages_, and
  // its received unread messages into its unread list.
  void OpenSession();
  // Records of the open chat that awaited their live copies, shown to the
  // agent now, made unread to be read and receipted as the chat's waiting
  // messages are; the ids of those made unread.
  std::vector<std::string> SeeAwaitingCopies(const std::vector<std::string>& awaiting);
  // The page of the open chat; resend_ids gets the messages marked for
  // resending, awaiting those that await their live copies.
  // Records of the chat that wait for the store (waiting) stand among the
  // page by their time.
  void LoadChatHistory(SessionInfo* open_session, std::vector<std::wstring>* resend_ids = nullptr,
                       const std::vector<RecordRow>& waiting = {}, std::vector<std::string>* awaiting = nullptr);
  std::wstring GetOpenSessionNickname();
  // Fetches off the UI thread; the rows show the picture once it is there.
  void GetHeadImageFile(const std::string& avatar, SessionInfo* session);
  void UpdateSessionProfile(const std::wstring& nickname, const std::string& avatar, SessionInfo* session);
  LoginData* FindLoginRecord(const std::wstring& user_id);
  MessageInfo* FindRecentMessage(const std::wstring& msg_id);
  // The orderings move the rows of both lists with their records.
  void SortSessions();
  void QuickSortSessions(int first, int last);
  void SortListedSessions(int first, int last);
  void MoveTopSessionsFirst();
  // WM_FORWARD_TO_SESSIONS: the chatting sessions numbered afresh, sorted
  // from the first to the last of them, then the pinned ones moved first.
  LRESULT OnForwardToSessions();
  const std::list<MessageInfo>& GetRecentMessages() const { return recent_messages_; }
  // The faces of the emoji table, as start-up read it.
  const std::vector<EmojiItem>& GetEmojiList() const { return emoji_list_; }
  // The search index as it follows the sessions.
  const std::vector<SearchEntry>& GetSearchEntries();
  // ---- end of session lists ----

  // ---- Tray icon and notifications (main_wnd_notify.cpp) ----
  // The chime of a new message, played off the UI thread; messages that
  // come while it plays add no second one. A missing sound file plays
  // nothing and says nothing.
  void PlayNewMessageSound();
  // A left click on the tray icon: the flashing stops and the window comes
  // back, maximised if it was, in front.
  void OnTrayLeftClick();
  void LeftClick() override { OnTrayLeftClick(); }
  // ---- end of tray icon and notifications ----

  // ---- Chat list and shown messages (main_wnd_chat.cpp) ----
  // The marker at the start of the content decides the kind (see
  // sent_message_kind.h) unless the sender gives it; a given kind takes
  // the content as it is shown and stored. The message is stored for any
  // session the agent has; its bubble (before the record is stored) and
  // its entry in the shown messages only when its session is open. A
  // record the store refuses waits with its chat (KeepRecord).
  static constexpr int kKindFromMarker = -1;
  void ShowSentMessage(const std::wstring& content, const std::wstring& peer, const std::string& msg_id,
                       int msg_type = kKindFromMarker);
  // A received message of the open session, stored already by the
  // pipeline; its time is the time it is shown.
  void ShowReceivedMessage(const std::wstring& content, const std::wstring& sender, const std::wstring& receiver,
                           int msg_type, const std::string& msg_id);
  // Shows the text bubble named by the message's id again, each face code
  // as its picture.
  void RenderMessageText(MessageInfo message);
  // "chat_news_List"; null when the skin lacks it.
  ConList* GetChatList() const;
  // The id of the session whose chat is open; empty when none is.
  std::wstring GetOpenSessionId() const;
  // The session row whose chat is open, as the session switch chooses it;
  // null when no chat is open.
  void SetSelectedRow(Control* row) { selected_row_ = row; }
  // ---- end of chat list ----

  // ---- Drafts, session previews and the input area (main_wnd_drafts.cpp, main_wnd_input.cpp) ----
  // Puts a draft (marker text) back into the input box at its selection:
  // typed text as it was, faces, and pictures, videos and files whose
  // files still exist and may be sent.
  void RestoreDraft(std::wstring draft);
  // The same for a draft the session switch kept element by element; its
  // typed text goes in as text whatever it looks like.
  void RestoreDraft(const Draft& draft);
  // The chat row's "strDes" from the session's preview, faces as their tags.
  void UpdateSessionPreview(const SessionInfo& session);
  // WM_MOUSEMOVE with only the left button: while the agent drags the bar
  // above the input box the chat list keeps to its end. 1 when it was that
  // drag, else the kit's result.
  LRESULT OnInputAreaDrag(UINT msg, WPARAM wparam, LPARAM lparam);
  // WM_SIZING: the input area may grow up to the window's height less the
  // room the rest of the chat needs.
  LRESULT OnSizing(UINT msg, WPARAM wparam, LPARAM lparam);
  // The line under the input box says what the box's limit cut off an
  // edit, until the box has room again; a paste is told once, at its end.
  void BindInputLimitNotice();
  void ShowInputCutNotice(std::size_t units);

 private:
  void OnInputCut(std::size_t units);
  void OnInputTextChange();
  std::wstring input_hint_;
  // During a paste, the units its pieces lost so far; -1 outside one.
  long long pasted_cut_ = -1;

 public:
  // ---- end of drafts, session previews and the input area ----

  // ---- Commands, tabs and pickers (main_wnd_commands.cpp) ----
  // The select event of the face button when it is an option.
  bool OnFaceButtonSelect(EventArgs* args);
  // Selects the page of a tab button's strip and marks the button current.
  void SelectTab(const std::wstring& tab_button);
  // The face picker above the face button, inserting into the input box.
  void OnEmojiButton();
  // Ask for a file and put it into the input box; files and videos over
  // 50 MB are refused with a message. The picture picker does nothing
  // while the input box is disabled. The chooser is modal to this window,
  // and what it answers belongs to the chat open when it was asked: into
  // the box while that chat is open, else into the chat's draft, and
  // nowhere once the chat was closed or handed over.
  void PickPicture();
  void PickFile();
  void PickVideo();
  // The stored chat of the open session in the history window, over this
  // window; false (nothing opens) without an open chat.
  bool OpenHistoryWindow();
  // 0, 1 or 2: the right panel's page (customer, orders, goods).
  int GetRightPanelTab() const { return right_panel_tab_; }
  // ---- end of commands ----

  // ---- Search boxes and the session search (main_wnd_search.cpp) ----
  // Binds the three boxes and their clear buttons.
  void BindSearchBoxes();
  // Every focus event reaching the root (through OnCustomEvent): the
  // focused control's data id is kept, and the boxes of the other areas go back to rest.
  bool Notify(EventArgs* args);
  bool SearchSessions(EventArgs* args);
  bool OnSessionSearchFocus(EventArgs* args);
  bool OnOrderSearchFocus(EventArgs* args);
  bool OnGoodsSearchFocus(EventArgs* args);
  bool ResetSessionSearch(EventArgs* args);
  bool ResetOrderSearch(EventArgs* args);
  bool ResetGoodsSearch(EventArgs* args);
  bool ResetAllSearches(EventArgs* args);
  // The data id of the control that last took the focus.
  const std::wstring& GetLastFocusedDataId() const { return last_focused_data_id_; }
  // ---- end of search ----

  WebsocketClient* GetChatClient() const { return chat_client_.get(); }
  const std::vector<SessionInfo>& GetSessions() const { return sessions_; }
  // Names of controls the skin lacks; empty for a complete skin.
  const std::vector<std::wstring>& GetMissingControls() const { return missing_controls_; }

 private:
  bool OnClicked(EventArgs* args);
  void OnLinkState(LPARAM state);
  void OnLButtonUp();
  LRESULT OnLButtonDblClk(WPARAM wparam, LPARAM lparam);
  // WM_OPEN_SESSION_DBLCLK: the session is looked up by its id on receipt,
  // so a list that changed since the double click cannot mislead it.
  void OnOpenSessionDblClk(const std::wstring& session_id);
  void OnSendTimeout(const std::string& msg_id);
  // The service has the message after all (a late acknowledgement, a read
  // receipt): its resend mark goes, from the record and from its bubble.
  void ClearResendMark(const std::string& msg_id);
  // WM_CAPTURE_DONE: the saved screenshot becomes the copy text.
  LRESULT OnCaptureDone(const std::wstring& path);
  // The chat client's ping tick, on this window's timer.
  void ArmChatTimer(UINT timer_id, std::chrono::milliseconds period, std::function<void()> tick);
  void WriteWindowSettings();
  void CloseUserDatabase();
  // After the first picture: the store works out and keeps the day's chat
  // flags off the UI thread, and the lists follow them.
  void RefreshChatFlagsOfTheDay();
  // Chats the store held records of without their rows, which it gave rows
  // with the day's flags: listed as the start lists a session, with their
  // waiting messages on their badges.
  void AddRestoredSessions(std::vector<SessionInfo> restored);

  MainWndControls controls_;
  std::vector<std::wstring> missing_controls_;

  // Every session and contact of the agent, in list order.
  std::vector<SessionInfo> sessions_;
  // The agent's own login record, looked up by user id.
  std::vector<LoginData> agent_records_;
  // Lists, not vectors: callers keep pointers from the Find methods while
  // entries are added.
  std::list<UnreadList> unread_lists_;
  // The start's waiting messages of chats stored without their rows, until
  // the day's chat flags give them rows.
  std::list<UnreadList> unread_without_row_;
  std::list<DraftEntry> drafts_;
  // Where the next older page of the open chat begins.
  RecordPageKey history_key_;
  // The selected session row and the one before it; a row's name is its session's id.
  Control* selected_row_ = nullptr;
  Control* previous_row_ = nullptr;
  // The control under the last left double click; not owned.
  Control* dbl_click_control_ = nullptr;
  std::wstring copy_buffer_;

  std::unique_ptr<HttpClient> http_client_;
  std::unique_ptr<WebsocketClient> chat_client_;
  ReceivedTextHandler received_text_handler_;
  UINT chat_timer_id_ = 0;
  std::function<void()> chat_tick_;
  bool exited_ = false;

  // ---- Session lists (main_wnd_sessions.cpp) ----
  // The session list over sessions_ and the two list controls, made on
  // first use; the deleter lives with the class's source.
  SessionList& Sessions();
  std::unique_ptr<SessionList, void (*)(SessionList*)> session_list_{nullptr, nullptr};
  // The open chat's messages; bubbles point into it, so it is a list.
  std::list<MessageInfo> recent_messages_;
  std::vector<EmojiItem> emoji_list_;
  std::vector<SearchEntry> search_entries_;
  // ---- end of session lists ----
  std::wstring last_focused_data_id_;
  int right_panel_tab_ = 0;
  struct Picker;
  void Pick(const Picker& picker);
  // chat: the chat open when the chooser was asked for; null for none.
  void OnPicked(const Picker& picker, const BoundChat* chat, const std::wstring& path);

  // ---- Clipboard, Backspace and temporary files (main_wnd_clipboard.cpp) ----
 public:
  // Results: 1 done, 0 nothing done.
  int CopySelection();
  // A box's whole content, as a chat text's 复制 copies it.
  int CopyWholeText(const RichEdit* edit);
  int CutSelection();
  // Into the input box, when it has the focus.
  int PasteClipboard();
  // Puts copy_buffer_ on the clipboard as text, the copied objects' files
  // beside it as a list, and their private document when there is one.
  int SetClipboardText(const std::vector<std::wstring>& files, const std::string& document);
  const std::wstring& GetCopyBuffer() const { return copy_buffer_; }
  // Backspace has an effect only in the input box and the three search
  // boxes; a search box also empties the search results.
  LRESULT OnBackspace(UINT msg, WPARAM wparam, LPARAM lparam);
  void OnInputBackspace(RichEdit* edit, UINT msg, WPARAM wparam, LPARAM lparam);
  void OnSearchBackspace(RichEdit* edit, UINT msg, WPARAM wparam, LPARAM lparam);
  // Deletes a file only when this window made it (a pasted picture).
  LRESULT DeleteTempFile(const std::wstring& path);
  bool IsOwnTempFile(const std::wstring& path) const { return temp_files_.count(path) != 0; }

 private:
  // The elements of [start, end) of the box (UTF-16 offsets; -1 as end: its
  // end) onto the clipboard; 0 for none.
  int CopyRange(const RichEdit* edit, const std::vector<ContentElement>& elements, long start, long end);
  // A bubble's picture or file (kind 2 or 4) as its copy text item, as a
  // file list and in the private document.
  int CopyObject(int kind, const std::wstring& path);
  // The clipboard's private document, files, text or picture into the
  // input box.
  int PasteInto(RichEdit* input);
  int PasteBitmap(const std::string& png);
  // Pasted pictures this window wrote; no other file is ever deleted.
  std::set<std::wstring> temp_files_;
  // ---- end of clipboard ----

  // ---- Shop goods, order search and transfer (main_wnd_goods.cpp, main_wnd_transfer.cpp) ----
 public:
  // The shop's goods into the goods tab, once per signed-in session; the
  // service is asked on the tools' road and the rows come with its answer.
  void LoadShopGoods();
  // Text changes of all_good_search_in and order_search_in: the matches
  // into their result lists. Always true.
  bool SearchShopGoods(EventArgs* args);
  bool SearchOrders(EventArgs* args);
  // The btn_switch list: the shop's online agents but the signed-in one.
  void LoadTransferAgents();
  // An agent row's selection: the open customer goes to that agent once
  // the service has taken the hand-over. Always true.
  bool OnTransferAgentClick(EventArgs* args);
  const std::vector<ShopGoodsRecord>& GetShopGoods() const { return shop_goods_; }
  // The open customer's orders, which the session switch refills and the
  // order search lists from.
  void SetOpenOrders(std::vector<OrderRecord> orders) { orders_ = std::move(orders); }
  const std::vector<OrderRecord>& GetOpenOrders() const { return orders_; }

 private:
  void BindGoodsSearches();
  void ShowShopGoods(const std::wstring& reply);
  void ShowTransferAgents(const std::wstring& reply);
  // The latest agents list asked for; an answer to an earlier one is stale.
  int agent_list_request_ = 0;
  void FinishTransfer(const std::wstring& customer_id, const std::wstring& reply);
  // The open chat was handed over: no chat is open, nothing can be sent
  // until the agent opens one, and what the box held stays that
  // customer's draft.
  void CloseHandedOverChat();
  // In reply order; only LoadShopGoods adds to it.
  std::vector<ShopGoodsRecord> shop_goods_;
  std::vector<OrderRecord> orders_;
  // ---- end of shop goods, order search and transfer ----
  // ---- Message pipeline and opening a chat (main_wnd_send*.cpp, main_wnd_receive*.cpp,
  // main_wnd_history_fetch.cpp, main_wnd_session_switch.cpp, main_wnd_chat_commands.cpp) ----
 public:
  // The one outgoing envelope; senders fill it, SendMsg writes it.
  MessageEnvelope& Envelope();
  void SendMsg();
  void SendMsgReceipt(const std::string& msg_id);
  // The input box's elements, one message each, in their order; a picture
  // or file waits for the one before it to be written. With no chat open
  // the box keeps what it holds. Each of these senders goes to the chat
  // open when it is called (an automatic reply to its customer), whatever
  // is open when its turn comes.
  void DoBtnSend();
  void SendText(const std::string& text);
  void SendAutoReply(const std::string& text, const std::wstring& customer_id);
  void SendImage(const std::wstring& path);
  void SendFile(const std::wstring& path);
  void SendVideo(const std::wstring& path);
  void SendOrder(const std::wstring& card_json);

  // The hub's handler of one received text. False while its handling goes
  // on off the UI thread; the next text is popped only after it ended.
  bool HandleReceivedText(const std::wstring& text);
  void SaveSenderContact(const std::wstring& sender_id, const std::string& content, SessionInfo& target);
  SessionInfo* ReceiveMsgInit(const std::wstring& from_id, const std::wstring& dest_id, const std::string& avatar);
  void ReceiveMsgShow(const std::wstring& session_id, const std::wstring& text, const std::wstring& sender,
                      const std::string& msg_id, int msg_type);
  using EnvelopeTree = boost::property_tree::ptree;
  // A received envelope as the chat's JSON reader gives it.
  using ReceivedTree = Json::Value;
  void OnReceiveHistory(const ReceivedTree& tree, std::string from_id, std::string dest_id, std::string msg_id);
  void OnReceiveReadReceipt(const ReceivedTree& tree, std::string from_id, std::string dest_id, std::string msg_id);
  void OnReceiveWithdraw(const ReceivedTree& tree, std::string from_id, std::string dest_id, std::string msg_id);
  void OnReceiveServerAck(const ReceivedTree& tree, std::string from_id, std::string dest_id, std::string msg_id);
  void OnReceiveText(const ReceivedTree& tree, std::string from_id, std::string dest_id, std::string msg_id);
  void OnReceiveImage(const ReceivedTree& tree, std::string from_id, std::string dest_id, std::string msg_id);
  void OnReceiveFile(const ReceivedTree& tree, std::string from_id, std::string dest_id, std::string msg_id);
  void OnReceiveVoice(const ReceivedTree& tree, std::string from_id, std::string dest_id, std::string msg_id);
  void OnReceiveVideo(const ReceivedTree& tree, std::string from_id, std::string dest_id, std::string msg_id);
  void OnReceiveOrder(const ReceivedTree& tree, std::string from_id, std::string dest_id, std::string msg_id);

  // Opens the chat of the selected row; false when there is none or it
  // names no session.
  bool SwitchSession();
  // The open chat's box and tools: locked while its customer is another
  // agent's.
  void LockOpenChat(bool locked);
  bool OnSessionRowClick(EventArgs* args);
  bool OnSearchResultClick(EventArgs* args);
  LRESULT LoadOlderHistory(UINT msg, WPARAM wparam, LPARAM lparam);
  LRESULT OpenChat(SessionInfo* session);
  // Shows the file selected in its folder; waits on the desktop's file
  // manager, so it runs on a worker, never the UI thread.
  static platform::ShellResult ShowInExplorerThread(std::wstring path);

  // Jobs on the window's roads not yet back on the UI thread, for tests.
  [[nodiscard]] int PendingChatWork() const;
  // The read road is idle, its batches waiting for the chat link, for tests.
  [[nodiscard]] bool ReadReceiptsWaitForLink() const;
  // How often the agent was told that messages cannot be stored: once
  // each time the store stops writing.
  [[nodiscard]] int StoreFaultNotices() const;
  // The window's tick that tries the store again while records wait for it.
  static constexpr UINT kStoreRetryTimerId = 7;

 private:
  // The pipeline's state (main_wnd_send.cpp); its deleter lives there.
  struct Pipeline;
  Pipeline& Pipe();
  // Whatever the agent sends is bound to its chat when the agent sends it,
  // never looked up again when a queued step runs. False without an open
  // chat.
  bool BindOpenChat(BoundChat* chat);
  BoundChat BindChat(const SessionInfo& session);
  // The session a bound send still goes to; null once the chat is gone (no
  // longer a session, or handed over since the send was bound).
  SessionInfo* FindBoundChat(const BoundChat& chat);
  // True when the store says the customer was handed to another agent.
  bool IsHandedOver(const std::wstring& customer_id);
  // One step of a send to a bound chat, run when its turn comes. When the
  // chat is gone by then, it and every later step of that chat are not
  // run: the parts they were made of go back into the chat's draft
  // (automatic replies, cards and the rows' refresh have none).
  using SendStep = std::function<void(SessionInfo& session, std::function<void()> done)>;
  void QueueSendStep(const BoundChat& chat, Draft parts, SendStep step);
  void RunNextSendStep();
  void QueueText(const BoundChat& chat, const std::string& text, Draft parts);
  void QueueImage(const BoundChat& chat, const std::wstring& path, Draft parts);
  void QueueFile(const BoundChat& chat, const std::wstring& path, Draft parts);
  void QueueVideo(const BoundChat& chat, const std::wstring& path, Draft parts);
  void QueueOrder(const BoundChat& chat, const std::wstring& card_json);
  void SendTextTo(const BoundChat& chat, const std::string& text);
  void FillHeader(const BoundChat& chat, int message_type);
  void MarkForResend(const std::string& msg_id);
  // Uploads the file on the send road, then sends the chat the line of
  // that type with the content fill puts (given the file's address). A
  // failed upload marks the agent's copy for resending; kind names it in
  // the log.
  void UploadThenSend(const std::wstring& path, const BoundChat& chat, const std::string& msg_id, int message_type,
                      const wchar_t* kind, std::function<void(EnvelopeTree& content, const std::string& url)> fill,
                      std::function<void()> done);
  // Parts put into a chat's draft while the chat is not open: parts of
  // sends that could not go go in front of what it holds (saved after they
  // were sent), a file chosen for it at the end.
  enum class DraftEnd { kFront, kBack };
  void PutInDraft(const std::wstring& session_id, Draft parts, DraftEnd end);
  // Customers' messages marked read off the UI thread, in batches; each
  // batch is committed on the service's acknowledgements of its read
  // receipts, in the order the messages came, each receipted once at a
  // time (main_wnd_read_receipts.cpp).
  void MarkChatRead(const std::wstring& session_id, std::vector<std::string> msg_ids);
  void PostReadBatch();
  // The next batch, from the front of those going again or of the rest;
  // false when none is left there.
  bool TakeReadBatch(bool again, MessageEnvelope* receipt, std::vector<std::string>* batch, std::uint64_t* place);
  // The road is done with a batch; those of it whose receipts were lost
  // with the link go again.
  void OnReadBatchEnded(MessageEnvelope receipt, std::vector<std::string> batch, std::uint64_t place,
                        std::vector<std::string> again);
  // The chat link is up again: the batches that waited for it go on.
  void ResumeReadReceipts();
  // At the exit, before the link closes: waits a moment for the
  // acknowledgements of the batches on their way, then no batch commits
  // any more.
  void FinishReadReceipts();
  // What follows a handler: the receipt, the rows, then the next text.
  void EndReceivedText(int from_type, const std::string& msg_id);
  // A burst of received texts stores in one write batch; the lines its
  // handlers send wait until the batch is committed, so no receipt tells
  // the service of a message that is not kept yet.
  void BeginReceiveBurst();
  // Opens the burst's write batch for a text that may write; once a burst.
  void OpenBurstBatch();
  void EndReceiveBurst();
  // Every chat line leaves through here (held during a burst). A receipt
  // names the message whose record it vouches for: it leaves only when
  // that record is kept.
  void SendLine(std::string line, const std::string& vouches_for = std::string());
  // The store did not keep the record of a message: no receipt may vouch
  // for it, and the store cannot write (main_wnd_unkept.cpp).
  void RecordNotKept(const std::string& msg_id);
  // ---- Records the store could not keep yet (main_wnd_unkept.cpp) ----
  // Stores a record of the chat. One the store refuses waits with its chat,
  // shown there with its mark, until the store takes writes again; the
  // agent is told. kDuplicate: stored already, or waiting already (sent
  // again by the service) and written now if the store takes it: shown
  // already either way.
  RecordInsert KeepRecord(const std::wstring& chat_id, const RecordRow& row);
  // Stores a new chat's contact row. One the store refuses waits, and is
  // written before any waiting record: a chat whose records are stored has
  // its row. The agent is told as for a record.
  void KeepContact(const SessionInfo& session);
  // Writes what waits, oldest first, while the store takes it.
  void WriteUnkeptRecords();
  // The waiting record of that id written; false while the store refuses it.
  bool WriteUnkept(const std::string& msg_id);
  // The last chance before the store closes at exit: what the store takes
  // then is kept, unread; the rest is lost, as the agent was told.
  void WriteUnkeptBeforeClose();
  // The chat's waiting records, which the agent sees from now on.
  std::vector<RecordRow> ShowUnkeptRecords(const std::wstring& chat_id);
  // The bubble's mark says whether its record waits for the store.
  void ShowNotKeptMark(BubbleItem& bubble);
  void ShowNotKeptMark(const std::string& msg_id);
  // The agent deleted or recalled the message: it is not written later.
  void ForgetUnkept(const std::string& msg_id);
  // The acknowledgement watch marked the message in the store, which does
  // not hold it yet: it is written marked; or the service's word came late
  // and it is written without the mark. False when it does not wait.
  bool SetUnkeptResend(const std::string& msg_id, bool resend);
  // Records the burst's batch wrote; those it could not commit (lost) wait,
  // as do its contacts when it was not committed.
  void EndBurstRecords(const std::vector<std::string>& lost, bool committed);
  // Inserts the contact; one that goes into a burst's open batch is noted.
  RecordInsert StoreContact(const SessionInfo& session);
  // StoreContact, for the contacts that wait.
  std::function<RecordInsert(const SessionInfo&)> ContactWriter();
  // A write the store refused, or one it took (which lets what waits in).
  void StoreCannotWrite();
  void StoreWrote();
  void OnStoreRetryTimer();
  ChatStateBar& StateBar();
  std::unique_ptr<ChatStateBar, void (*)(ChatStateBar*)> state_bar_{nullptr, nullptr};
  // ---- end of records the store could not keep ----
  // Lays the open chat out and shows its newest message; once per burst.
  void ScrollChatToEnd();
  // The session lists' rows refreshed and sorted after received texts.
  void RefreshSessionRows();
  // The new-message chime; once per burst.
  void ChimeForNewMessage();
  // Ends a text whose handler went on off the UI thread, and lets the
  // next one in.
  void FinishReceivedText();
  struct ReceivedChat;
  bool BeginReceivedChat(const ReceivedTree& tree, int message_type, const std::string& from_id,
                         const std::string& dest_id, const std::string& msg_id, ReceivedChat* chat);
  // False when the message turned out to be stored already, other than as
  // the history's copy that awaited it.
  bool StoreAndShowReceived(ReceivedChat& chat, const StoredContent& stored, const std::wstring& preview);
  // A message stored already: true when its record is the history's copy
  // that awaited this live one, unread now and given the live content when
  // the history stored none; false (logged) for a copy received again, or
  // one the store could not write, which gets no receipt.
  bool TakeLiveCopy(ReceivedChat& chat, const StoredContent& live);
  void ReceiveStoredKind(const ReceivedTree& tree, int message_type, const std::string& from_id,
                         const std::string& dest_id, const std::string& msg_id);
  void ReceiveDownloadedKind(const ReceivedTree& tree, int message_type, const std::string& from_id,
                             const std::string& dest_id, const std::string& msg_id);
  // Received files and pictures whose download found no room on the disk,
  // fetched again now that it takes writes: by their cards where the open
  // chat shows them, else on the file road.
  void FetchFilesShortOfSpace();
  void RefreshSenderAvatar(const std::wstring& sender_id, const std::string& avatar);
  void SaveDraftOfOpenRow();
  // What the input box holds becomes the draft of the row's session, and
  // the row shows it.
  void SaveBoxAsDraft(ListContainerElement* row);
  void StoreHistory(const std::string& customer, const std::string& msg_id, const HistoryReply& reply);
  // The session's rows after its assigned history (rows, as stored) came.
  void ShowNewestOfHistory(SessionInfo* session, const std::vector<RecordRow>& rows);
  // Each on the receive road, unless there or on its way already.
  void FetchHistoryPictures(const std::vector<ReceivedPlace>& pictures);
  // The open customer's orders, asked on the fetch road.
  void RequestUserOrders(const std::wstring& session_id);
  void FillOrderPanel(const std::vector<UserOrder>& orders);

  std::unique_ptr<Pipeline, void (*)(Pipeline*)> pipeline_{nullptr, nullptr};
  // ---- end of message pipeline ----

  // ---- Agent tools: phrases, presence and to-do items (main_wnd_tools.cpp, main_wnd_todo.cpp) ----
 public:
  // What the tool windows ask of this window (ToolsHost).
  void SendTextToOpenChat(const std::string& utf8) override { SendText(utf8); }
  RichEdit* GetChatInputBox() override { return controls_.input_edit; }
  std::wstring GetOpenChatCustomerId() const override { return GetOpenSessionId(); }
  // Rebuilds to_do_list and its badge for the open chat (empty when none).
  void RefreshToDoList() override;
  // The agent's pick of a presence, shown on btn_on_line while the chat
  // link is up; nothing is sent or stored.
  void SetOnlineState(int code) override;
  // The rules received texts are answered by; read again when they changed.
  AutoReplyStore& GetAutoReplyStore() { return auto_reply_store_; }

  // The editor of a new item for the open chat's customer; nothing without
  // an open chat. Always true.
  bool OnNewToDo();
  // The menu of the current item (modify, complete) at the pointer.
  void ShowToDoMenu();
  bool OnToDoMenuItem(EventArgs* args);
  // The editor of the current item of the open chat's customer.
  void EditToDo();
  // A stored message becomes an item of the open chat's customer. False.
  bool AddMessageToToDo(const std::wstring& msg_id);
  // The item whose menu is called up (the data id of its to_do_ment).
  void SetCurrentToDoId(int id) { current_todo_id_ = id; }
  int GetCurrentToDoId() const { return current_todo_id_; }

 private:
  void InitAgentTools();
  // The link's state as the presence shows it.
  void SetLinkPresence(bool link_up);
  // btn_on_line: the pick while the link is up, else offline.
  void ShowOnlineState();

  AutoReplyStore auto_reply_store_;
  int online_state_ = 0;
  // Up from the link's open to its next notice of down; never again once
  // the sign-in has ended.
  bool link_up_ = false;
  bool signin_ended_ = false;
  ToDoStore todo_store_;
  int current_todo_id_ = 0;
  std::unique_ptr<ToDoListPanel, void (*)(ToDoListPanel*)> todo_panel_{nullptr, nullptr};
  // ---- end of agent tools ----

  // ---- Screenshot (main_wnd_capture.cpp) ----
 public:
  // The screenshot button: the capture tool over the whole screen. Its
  // finished picture comes back as WM_CAPTURE_DONE or straight into the
  // input box by the tool's send button.
  void OnCaptureButton();
  // ---- end of screenshot ----

  // ---- Chat-list bubble events and toolbar windows (main_wnd_events.cpp, main_wnd_files.cpp) ----
 public:
  // Every event reaching the root, after the root's handlers of its kind:
  // Return, links, bubble requests, the input area's height, the focus and
  // the to-do menu. Raw input and focus loss go on to the control.
  bool OnCustomEvent(EventArgs* args);
  // Return in the input box sends. Always true.
  bool OnInputReturn(EventArgs* args);
  // The index the removed row had in chat_news_List; -1 when no row has
  // that name.
  int RemoveBubbleByMsgId(const std::string& msg_id);
  // Shows the file selected in its own folder (off the UI thread).
  void OpenFileFolder(const std::wstring& path);
  // Asks where to save a copy of source; the copy is made when the dialog
  // returns, and a failed one is said in a box.
  void ShowSaveAsDialog(const std::wstring& source);
  // The reEdit control of a recall notice: its text back into the input box.
  void ReEditRecalled(EventArgs* args);
  // The agent's own message of the open chat becomes a recall notice, in
  // the chat and in the store, whose reEdit carries a recalled text; the
  // withdraw envelope is written, and the chat websocket never gets it.
  void RecallMessage(const std::wstring& msg_id);
  // The tool windows over this window, which stays disabled until they
  // close; false when one could not be made.
  bool OpenPhrasesWindow();
  bool OpenOnlineStateWindow();
  bool OpenAutoReplyWindow();

 private:
  void OnCustomLinkClick(const std::wstring& link);
  void OnBubbleNotify(BubbleItem& bubble, int code);
  void KeepInputAreaHeight();
  void OnToDoRightClick(Control* control);
  // ---- end of bubble events ----
};

}  // namespace ui
