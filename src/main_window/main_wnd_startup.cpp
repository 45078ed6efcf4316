// Start-up of the main window: the chat connection, then the sessions.

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "connection/http_client.h"
#include "connection/login_roads.h"
#include "connection/websocket_client.h"
#include "core/app_context.h"
#include "core/user_date_db.h"
#include "framework/base/logger.h"
#include "framework/base/string_util.h"
#include "framework/base/trace.h"
#include "main_window/main_wnd.h"
#include "main_window/main_wnd_pipeline.h"
#include "main_window/session_list.h"
#include "messaging/message_id.h"
#include "messaging/message_type.h"
#include "messaging/notice_content.h"

namespace ui {

namespace {

constexpr const char* kLogSource = "main_wnd";
constexpr const wchar_t* kConnectFailedText = L"聊天服务器链接失败!!";
constexpr const wchar_t* kTipCaption = L"提示";

}  // namespace

bool MainWnd::ConnectAndLoadSessions() {
  chat_client_ = std::make_unique<WebsocketClient>();
  const HWND hwnd = GetHWND();
  // The poster runs on the network thread: it holds the handle only, which
  // the window table checks before delivering.
  chat_client_->SetOwner(
      [hwnd](unsigned msg, std::uintptr_t wparam, std::intptr_t lparam) {
        return ui::PostMessage(hwnd, msg, static_cast<WPARAM>(wparam), static_cast<LPARAM>(lparam));
      },
      ToWeakCallback([this](unsigned timer_id, std::chrono::milliseconds period, std::function<void()> tick) {
        ArmChatTimer(timer_id, period, std::move(tick));
      }));
  // The watch ends on the words the window takes as delivered, read the
  // window's way; the agent stays the same for the client's life.
  chat_client_->SetReadDelivered(
      [agent = nbase::UTF16ToUTF8(AgentUserId())](const std::wstring& text, std::vector<std::string>* msg_ids) {
        return ReadDeliveredMessageIds(text, agent, msg_ids);
      });
  const ChatAddress address = ChatAddress::FromAppContext();
  chat_client_->SetAddress(address);
  chat_client_->InitHandlers();
  if (!chat_client_->Connect(address.Standard())) {
    // The client keeps dialling by itself; the lists load all the same,
    // and the box comes over the window once it shows.
    RunAfterFirstFrame([this] { Tell(kConnectFailedText, kTipCaption, MB_ICONERROR); });
  }

  // The agent's own entry goes into the store first, so that it comes back
  // with the contacts. The contacts come with the chat flags the last start
  // stored; the day's are worked out once the window shows (below).
  AddSelfSession();
  std::vector<std::wstring> store_order;
  if (UserDateDB* db = AppContext::Instance().userDateDB) {
    const int result = db->SelectContacts(sessions_);
    if (result != 0) QLOG_WAR(kLogSource, L"sessions not loaded: {0}") << result;
    if (nbase::TraceSink::Instance().IsEnabled()) {
      for (const SessionInfo& session : sessions_) nbase::Trace(L"headPath: " + session.headPath);
    }
    store_order.reserve(sessions_.size());
    for (const SessionInfo& session : sessions_) store_order.push_back(session.Id);
  }
  // The start-up envelope goes to nobody (its kind stays off the wire); what
  // it leaves in the envelope, the agent's map id among it, is what the
  // receipts carry until the agent's first message.
  const UserInfo* agent = AppContext::Instance().userInfo;
  MessageEnvelope& envelope = Envelope();
  envelope.messageType = MessageType::kStartUp;
  envelope.destId = -1;
  envelope.content.clear();
  envelope.fromType = 4;
  envelope.mapId = agent ? agent->mapId : 0;
  envelope.msgId = NewMessageId();
  SendMsg();

  LoadSessionLists();
  StyleScrollBars();
  RequestGoodsInChat();
  LoadShopGoods();

  // Which contacts are chats of today asks the store for every contact's
  // newest record and writes every flag: work that grows with the store and
  // that the first picture does not wait for.
  std::set<std::wstring> held;
  for (const UnreadList& unread : unread_lists_) held.insert(unread.sessionId);
  Sessions().KeepStartState(std::move(store_order), std::move(held));
  // Counted as the window's work from now on, so that a wait for that work
  // waits for the flags too.
  ++Pipe().pending;
  RunAfterFirstFrame([this] {
    --Pipe().pending;
    RefreshChatFlagsOfTheDay();
  });
  return true;
}

void MainWnd::RefreshChatFlagsOfTheDay() {
  struct Answer {
    int result = 0;
    std::vector<ChatFlag> flags;
    std::vector<SessionInfo> restored;
  };
  Pipeline& pipe = Pipe();
  // The process-wide object serves the signed-in agent's file; the slot's
  // object may be gone by the time the road runs the job.
  RunOnRoad<Answer>(
      pipe.read_road, *this, &pipe.pending,
      [] {
        Answer answer;
        answer.result = UserDateDB::Instance().RefreshChatFlags(&answer.flags, &answer.restored);
        return answer;
      },
      [this](Answer answer) {
        // Flags that were not stored come as none: the lists stay as the
        // store has them, as a start after the failure shows them.
        if (answer.result != 0) QLOG_WAR(kLogSource, L"chat flags of the day not stored: {0}") << answer.result;
        std::set<std::wstring> in_use;
        for (const Control* row : {selected_row_, previous_row_, dbl_click_control_}) {
          if (row) in_use.insert(row->GetName());
        }
        Sessions().ApplyChatFlags(answer.flags, in_use);
        AddRestoredSessions(std::move(answer.restored));
      });
}

void MainWnd::ArmChatTimer(UINT timer_id, std::chrono::milliseconds period, std::function<void()> tick) {
  chat_timer_id_ = timer_id;
  chat_tick_ = std::move(tick);
  SetTimer(timer_id, static_cast<UINT>(period.count()));
}

void MainWnd::RequestGoodsInChat() {
  const UserInfo* user = AppContext::Instance().userInfo;
  if (!user) return;
  // The reply says nothing the window uses; the request goes on a network
  // worker so that a slow service never holds the window at its start.
  auto client = std::make_shared<HttpClient>();
  PostToLoginRoad(LoginRoad::kSignIn,
                  [client, store = nbase::UTF16ToUTF8(user->storeId)] { client->GetGoodInChat(store); });
}

}  // namespace ui
