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
#include "main_window/main_wnd_notify.h"

namespace ui {

namespace {

constexpr const char* kLogSource = "main_wnd";
constexpr DWORD kWindowStyle = WS_VISIBLE | WS_OVERLAPPEDWINDOW;
constexpr DWORD kWindowExStyle = WS_EX_WINDOWEDGE;
constexpr int kInputLimit = 5000;  // UTF-16 units
constexpr const wchar_t* kThumbImage = L"file='SysBtn\\Thumb2.png' corner='0,5,0,5'";
constexpr int kThumbLength = 32;

// Thumb pictures, width and thumb length of a list's vertical bar; the
// kit scales pixel values by the display's scale.
void StyleScrollBar(ScrollableBox* box, int width) {
  ScrollBar* bar = box ? box->GetVerticalScrollBar() : nullptr;
  if (!bar) return;
  for (const wchar_t* state : {L"thumbnormalimage", L"thumbhotimage", L"thumbpushedimage"}) {
    bar->SetAttribute(state, kThumbImage);
  }
  bar->SetFixedWidth(width, true, true);
  bar->SetAttribute(L"thumbminlength", std::to_wstring(kThumbLength));
}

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

  missing_controls_ = controls_.FindAll(*this);
  for (const std::wstring& name : missing_controls_) {
    QLOG_ERR(kLogSource, L"main window skin lacks control {0}") << name;
  }

  if (context.userInfo) {
    if (controls_.portrait) controls_.portrait->SetBkImage(context.userInfo->headPath);
    if (controls_.btn_name) controls_.btn_name->SetText(context.userInfo->nickname);
  }
  // Faces in texts, previews and the picker come from the table beside the
  // program.
  LoadEmojiTable();
  emoji_list_ = emojiList;
  if (controls_.input_edit) controls_.input_edit->SetLimitText(kInputLimit);
  if (controls_.groupNotice) controls_.groupNotice->SetVisible(false);

  ConnectAndLoadSessions();
}

void MainWnd::StyleScrollBars() {
  StyleScrollBar(controls_.tourist_list_item, 5);
  StyleScrollBar(controls_.chat_news_List, 5);
  // The input box draws no bar of its own in this kit: nothing to style.
}

bool MainWnd::OnClicked(EventArgs* args) {
  using Handler = bool (*)(MainWnd&, EventArgs*);
  static const std::map<std::wstring, Handler> kHandlers = {
      {L"quit_login",
       [](MainWnd& wnd, EventArgs*) {
         wnd.QuitApp();
         return true;
       }},
      {L"closebtna", [](MainWnd& wnd, EventArgs*) { return wnd.HideToTray(); }},
      {L"btn_capture",
       [](MainWnd& wnd, EventArgs*) {
         wnd.OnCaptureButton();
         return true;
       }},
  };
  if (!args || !args->pSender) return true;
  auto it = kHandlers.find(args->pSender->GetName());
  return it == kHandlers.end() ? true : it->second(*this, args);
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

DraftEntry* MainWnd::FindDraft(const std::wstring& session_id) {
  auto it = std::find_if(drafts_.begin(), drafts_.end(),
                         [&session_id](const DraftEntry& d) { return d.sessionId == session_id; });
  return it == drafts_.end() ? nullptr : &*it;
}

}  // namespace ui
