// The main window's message hub: closing, the end of the desktop session,
// the chat client's notices, keys and mouse messages the window treats
// itself. Everything else goes to the kit.

#include <chrono>
#include <string>

#include "chat_content/image_ole_object.h"
#include "chat_content/rich_edit_format.h"
#include "connection/websocket_client.h"
#include "connection/window_messages.h"
#include "framework/base/logger.h"
#include "framework/ui/list_box.h"
#include "framework/ui/list_container_element.h"
#include "framework/ui/window_host.h"
#include "main_window/chat_state_bar.h"
#include "main_window/main_wnd.h"
#include "main_window/message_payload.h"

namespace ui {

namespace {

constexpr const char* kLogSource = "main_wnd";
// Data ids of the controls a double click tells apart.
constexpr const wchar_t* kSessionRowIds[] = {L"sortList", L"groupList"};
constexpr const wchar_t* kBubbleTextId = L"textNews";
constexpr const wchar_t* kSelectableRowId = L"ListContainerElement";

// A burst of received texts ends at this many or after this long, so the
// window still paints and answers the agent at a frame's pace.
constexpr int kBurstTexts = MainWnd::kReceiveBurstTexts;
constexpr std::chrono::milliseconds kBurstTime{16};

bool KeyDown(int vk) { return (GetKeyState(vk) & 0x8000) != 0; }

}  // namespace

LRESULT MainWnd::HandleMessage(UINT msg, WPARAM wparam, LPARAM lparam) {
  switch (msg) {
    case WM_CLOSE:
      HideToTray();
      return 1;
    case WM_ENDSESSION:
      return OnEndSession();
    case WM_WS_MESSAGE:
      return OnReceiveMsg();
    case WM_FORWARD_TO_SESSIONS:
      return OnForwardToSessions();
    case WM_EXIT_APP:
      return ExitApp();
    case WM_WS_CONNECT_FAILED:
      return Reconnect();
    case WM_WS_SIGNIN_ENDED:
      return OnSignInEnded();
    case WM_SEND_TIMEOUT:
      if (std::unique_ptr<std::string> msg_id = TakeOwnedText<std::string>(wparam)) OnSendTimeout(*msg_id);
      return 0;
    case WM_OPEN_SESSION_DBLCLK:
      if (std::unique_ptr<std::wstring> id = TakeOwnedText<std::wstring>(wparam)) OnOpenSessionDblClk(*id);
      return 0;
    case WM_LINK_STATE:
      OnLinkState(lparam);
      return 1;
    case WM_CAPTURE_DONE:
      if (std::unique_ptr<std::wstring> path = TakeOwnedText<std::wstring>(wparam)) return OnCaptureDone(*path);
      return 0;
    case WM_DELETE_TEMP_FILE:
      if (std::unique_ptr<std::wstring> path = TakeOwnedText<std::wstring>(wparam)) return DeleteTempFile(*path);
      return 1;
    case WM_TIMER:
      if (chat_tick_ && wparam == chat_timer_id_) {
        chat_tick_();
        return 0;
      }
      if (wparam == kStoreRetryTimerId) {
        OnStoreRetryTimer();
        return 0;
      }
      break;
    case WM_KEYDOWN:
      // The window's own clipboard where it acts (copy and cut in its rich
      // edits, paste into the input box); a key it does not take goes on
      // to the focused control, so the search boxes paste as any box does.
      if (wparam == 'C' && KeyDown(VK_CONTROL) && CopySelection() == 1) return 1;
      if (wparam == 'X' && KeyDown(VK_CONTROL) && CutSelection() == 1) return 1;
      if (wparam == 'V' && KeyDown(VK_CONTROL) && controls_.input_edit && GetFocus() == controls_.input_edit) {
        return PasteClipboard();
      }
      if (wparam == VK_BACK) return OnBackspace(msg, wparam, lparam);
      if (wparam == 'Z' && KeyDown(VK_CONTROL)) {
        if (auto* edit = dynamic_cast<RichEdit*>(GetFocus())) edit->Undo();
        return 0;
      }
      if (wparam == '2' && KeyDown(VK_SHIFT) && controls_.input_edit && controls_.input_edit->IsEnabled()) {
        SetFocus(controls_.input_edit);
      }
      break;
    case WM_SYSKEYDOWN:
      if (wparam == 'R') return OpenHistoryWindow() ? 1 : 0;
      break;
    case WM_LBUTTONUP:
      OnLButtonUp();
      break;
    case WM_LBUTTONDBLCLK:
      return OnLButtonDblClk(wparam, lparam);
    case WM_MOUSEMOVE:
      if (wparam == MK_LBUTTON) return OnInputAreaDrag(msg, wparam, lparam);
      break;
    case WM_SIZING:
      return OnSizing(msg, wparam, lparam);
    case WM_MOUSEWHEEL:
      return LoadOlderHistory(msg, wparam, lparam);
    case MM_MCINOTIFY:
      return 1;
    default:
      break;
  }
  return WindowImplBase::HandleMessage(msg, wparam, lparam);
}

void MainWnd::OnEsc(BOOL& handled) {
  ListBox* agents = controls_.switch_list_item;
  handled = agents && agents->IsVisible() ? TRUE : FALSE;
  if (handled) agents->SetVisible(false);
}

LRESULT MainWnd::OnReceiveMsg() {
  if (!chat_client_) return 0;
  // Texts that queued up meanwhile are taken together, for a frame's time
  // at most: the window paints once for them and the store commits once.
  // Each is still handled whole before the next is popped.
  const bool burst = chat_client_->TextsWaiting() > 1;
  if (burst) BeginReceiveBurst();
  const auto until = std::chrono::steady_clock::now() + kBurstTime;
  bool handled = true;
  for (int taken = 1;; ++taken) {
    std::wstring text = chat_client_->PopMessage();
    if (!text.empty()) {
      if (received_text_handler_) {
        handled = received_text_handler_(text);
      } else {
        QLOG_APP(kLogSource, L"received text of {0} characters dropped: no handler") << text.size();
      }
    }
    // Its memory is let go on the thread it came from.
    if (!text.empty() && chat_client_) chat_client_->GiveBackMessage(std::move(text));
    // The handler may have ended the session.
    if (!burst || !handled || !chat_client_ || taken >= kBurstTexts || chat_client_->TextsWaiting() == 0 ||
        std::chrono::steady_clock::now() >= until) {
      break;
    }
  }
  if (burst) EndReceiveBurst();
  // The notice is the queue's. A handler still at work pays it when it ends.
  if (handled && chat_client_) chat_client_->NotifyIfOwed();
  return 1;
}

LRESULT MainWnd::OnForwardToSessions() {
  // The chatting sessions numbered in list order: the ordering compares
  // places by these numbers.
  int counter = 0;
  int first = -1;
  int last = -1;
  for (int i = 0; i < static_cast<int>(sessions_.size()); ++i) {
    if (!sessions_[i].IsChat) continue;
    sessions_[i].listIndex = counter++;
    if (first < 0) first = i;
    last = i;
  }
  if (first >= 0) SortListedSessions(first, last);
  MoveTopSessionsFirst();
  return 0;
}

LRESULT MainWnd::OnCaptureDone(const std::wstring& path) {
  if (controls_.input_edit && controls_.input_edit->IsVisible()) SetFocus(controls_.input_edit);
  // The screenshot's copy text is its framed path; the picture itself
  // travels in the private document, and no file list is offered.
  copy_buffer_ = L"/c[" + path + L"]/";
  return SetClipboardText({}, WriteRichEditFormatObject(kOleKindPicture, path));
}

void MainWnd::OnLinkState(LPARAM state) {
  StateBar().SetLinkDown(state != 0);
  SetLinkPresence(state == 0);
  if (state == 0) ResumeReadReceipts();
}

void MainWnd::OnLButtonUp() {
  Control* focus = GetFocus();
  if (!focus || focus->GetName() == L"input" || focus->GetDataID() != kSelectableRowId) return;
  if (auto* row = dynamic_cast<ListContainerElement*>(focus)) row->Selected(true, true);
}

LRESULT MainWnd::OnLButtonDblClk(WPARAM wparam, LPARAM lparam) {
  Control* control = FindControl(CPoint(GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)));
  dbl_click_control_ = control;
  if (!control) return WindowImplBase::HandleMessage(WM_LBUTTONDBLCLK, wparam, lparam);
  const std::wstring& data_id = control->GetDataID();
  for (const wchar_t* row_id : kSessionRowIds) {
    // The row's name is its session's id; the receiver looks it up.
    if (data_id == row_id) PostOwnedText(GetHWND(), WM_OPEN_SESSION_DBLCLK, control->GetName());
  }
  if (data_id == kBubbleTextId) {
    if (auto* text = dynamic_cast<RichEdit*>(control)) {
      text->SetSelAll();
      if (text->GetSelText().empty()) return 0;
    }
  }
  QLOG_APP("HandleMessage", L"GetName->");
  QLOG_APP("HandleMessage", L"GetDataID->");
  return WindowImplBase::HandleMessage(WM_LBUTTONDBLCLK, wparam, lparam);
}

}  // namespace ui
