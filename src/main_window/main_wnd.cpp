// The main window's construction, skin hooks, start-up and its root click
// table.

#include "main_window/main_wnd.h"

#include <algorithm>
#include <map>

#include "chat_content/con_list.h"
#include "connection/http_client.h"
#include "connection/websocket_client.h"
#include "core/app_context.h"
#include "framework/base/logger.h"
#include "framework/ui/scroll_bar.h"
#include "framework/ui/scrollable_box.h"
#include "framework/ui/window_host.h"
#include "main_window/main_wnd_notify.h"

namespace ui {

namespace {

constexpr const char* kLogSource = "main_wnd";
constexpr DWORD kWindowStyle = WS_VISIBLE | WS_OVERLAPPEDWINDOW;
constexpr DWORD kWindowExStyle = WS_EX_WINDOWEDGE;
constexpr int kInputLimit = 5000;  // UTF-16 units
}  // namespace

MainWnd* MainWnd::OpenForSignedInAgent() {
  auto* wnd = new MainWnd;
  // A window that failed to build has destroyed itself; the kit frees it.
  if (!wnd->Create(nullptr, kTitle, kWindowStyle, kWindowExStyle, true)) return nullptr;
  wnd->CenterWindow();
  wnd->ShowWindow(true, true);
  return wnd;
}

MainWnd::MainWnd() : http_client_(std::make_unique<HttpClient>()) {}

MainWnd::~MainWnd() {
  // A window gone without the exit takes its icon along: the icon's clicks
  // come to this window.
  if (!exited_) RemoveTrayIcon();
  AppContext& context = AppContext::Instance();
  if (context.mainWnd == this) context.mainWnd = nullptr;
}

Control* MainWnd::CreateControl(const std::wstring& class_name) {
  if (class_name == L"ConList") return new ConList;
  return nullptr;
}

void MainWnd::InitWindow() {
  AppContext& context = AppContext::Instance();
  context.mainWnd = this;
  SetUpTrayIcon(this);

  GetRoot()->AttachBubbledEvent(kEventClick, ToWeakCallback([this](EventArgs* args) { return OnClicked(args); }));
  auto face_select = ToWeakCallback([this](EventArgs* args) { return OnFaceButtonSelect(args); });
  GetRoot()->AttachBubbledEvent(kEventSelect, face_select);
  GetRoot()->AttachBubbledEvent(kEventUnSelect, face_select);
  // After the root's handlers of each kind, every kind.
  GetRoot()->AttachBubbledEvent(kEventAll, ToWeakCallback([this](EventArgs* args) { return OnCustomEvent(args); }));
  SetReceivedTextHandler([this](const std::wstring& text) { return HandleReceivedText(text); });

  missing_controls_ = controls_.FindAll(*this);
  for (const std::wstring& name : missing_controls_) {
    QLOG_ERR(kLogSource, L"main window skin lacks control {0}") << name;
  }
  BindGoodsSearches();

  if (context.userInfo) {
    if (controls_.portrait) controls_.portrait->SetBkImage(context.userInfo->headPath);
    if (controls_.btn_name) controls_.btn_name->SetText(context.userInfo->nickname);
  }
  // Faces in texts, previews and the picker come from the table beside the
  // program.
  LoadEmojiTable();
  emoji_list_ = emojiList;
  if (controls_.input_edit) controls_.input_edit->SetLimitText(kInputLimit);
  BindInputLimitNotice();
  if (controls_.groupNotice) controls_.groupNotice->SetVisible(false);
  BindSearchBoxes();

  InitAgentTools();
  ConnectAndLoadSessions();
}

void MainWnd::StyleScrollBars() {
  StyleListScrollBar(controls_.tourist_list_item, 5);
  StyleListScrollBar(controls_.chat_news_List, 5);
  // The input box draws no bar of its own in this kit: nothing to style.
}

SessionInfo* MainWnd::FindSession(const std::wstring& id) {
  auto it = std::find_if(sessions_.begin(), sessions_.end(), [&id](const SessionInfo& s) { return s.Id == id; });
  return it == sessions_.end() ? nullptr : &*it;
}

UnreadList* MainWnd::FindUnreadList(const std::wstring& session_id) {
  auto it = std::find_if(unread_lists_.begin(), unread_lists_.end(),
                         [&session_id](const UnreadList& u) { return u.sessionId == session_id; });
  return it == unread_lists_.end() ? nullptr : &*it;
}

void MainWnd::Tell(const wchar_t* text, const wchar_t* caption, UINT icon, std::function<void()> then) {
  // The box goes with this window and answers "closed" as it goes, before
  // the window's final message expires its weak flag: the handle, which
  // dies with the destroy, is what tells that the window has gone.
  const HWND hwnd = GetHWND();
  GetHostPlatform()->ShowMessageBox(hwnd, text, caption, MB_OK | icon, [hwnd, then](int) {
    if (then && IsWindow(hwnd)) then();
  });
}

DraftEntry* MainWnd::FindDraft(const std::wstring& session_id) {
  auto it = std::find_if(drafts_.begin(), drafts_.end(),
                         [&session_id](const DraftEntry& d) { return d.sessionId == session_id; });
  return it == drafts_.end() ? nullptr : &*it;
}

}  // namespace ui
