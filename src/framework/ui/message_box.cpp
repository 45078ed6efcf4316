#include "framework/ui/message_box.h"

#include <glib.h>

#include <algorithm>
#include <cstdint>

#include "framework/base/logger.h"
#include "framework/base/thread_manager.h"
#include "framework/ui/box.h"
#include "framework/ui/window_host.h"

namespace ui {

// What a box of one type shows and answers.
struct MessageBoxWindow::Kind {
  UINT buttons;
  const wchar_t* yes;  // the right-hand button, focused
  int yes_answer;
  const wchar_t* no;  // the left-hand one; null hides it
  int no_answer;
  int closed_answer;  // closed without a button
};

namespace {

constexpr DWORD kBoxStyle = 0xCE0000;  // caption, system menu, frame, minimise; no maximise

const MessageBoxWindow::Kind kKinds[] = {
    {MB_OK, L"确定", IDOK, nullptr, 0, IDOK},
    {MB_OKCANCEL, L"确定", IDOK, L"取消", IDCANCEL, IDCANCEL},
    {MB_YESNO, L"是", IDYES, L"否", IDNO, IDNO},
};

// Types the kit does not know get a plain OK box.
const MessageBoxWindow::Kind& KindOf(UINT type) {
  for (const auto& kind : kKinds) {
    if (kind.buttons == (type & 0xF)) return kind;
  }
  return kKinds[0];
}

}  // namespace

MessageBoxWindow* MessageBoxWindow::Open(HWND owner, const std::wstring& text, const std::wstring& caption,
                                         const Kind& kind, std::shared_ptr<int> answer,
                                         std::function<void(int)> answered) {
  auto* box = new MessageBoxWindow(kind, std::move(answer), std::move(answered));
  HWND hwnd = box->Create(owner, caption, kBoxStyle, 0, true);
  if (!hwnd) {
    delete box;  // heap windows free themselves only once they existed
    return nullptr;
  }
  if (!box->SetTexts(text, caption)) {
    box->answered_ = nullptr;  // the caller answers for a box never shown
    box->Destroy();
    return nullptr;
  }
  box->FitToText();
  box->CenterWindow();
  box->ShowModalFake(owner);
  return box;
}

void MessageBoxWindow::Show(HWND owner, const std::wstring& text, const std::wstring& caption, UINT type,
                            std::function<void(int answer)> answered) {
  const Kind& kind = KindOf(type);
  if (Open(owner, text, caption, kind, std::make_shared<int>(0), answered)) return;
  nbase::ThreadManager::PostTask(nbase::kThreadUI, [answered, closed = kind.closed_answer] {
    if (answered) answered(closed);
  });
}

int MessageBoxWindow::Run(HWND owner, const std::wstring& text, const std::wstring& caption, UINT type) {
  const Kind& kind = KindOf(type);
  auto answer = std::make_shared<int>(0);
  MessageBoxWindow* box = Open(owner, text, caption, kind, answer, nullptr);
  if (!box) return kind.closed_answer;
  HWND hwnd = box->GetHWND();
  // The loop goes on inside: windows paint, timers and posted tasks run,
  // and the disabled owner ignores input until the box is answered, or
  // until the UI loop is told to quit (the session ends, the last window
  // closes), which answers as a close does.
  const std::uint64_t quits = nbase::ThreadManager::QuitsRun();
  while (*answer == 0 && nbase::ThreadManager::QuitsRun() == quits) g_main_context_iteration(nullptr, TRUE);
  if (Window* w = Window::FromHandle(hwnd)) w->Destroy();
  return *answer != 0 ? *answer : kind.closed_answer;
}

void MessageBoxWindow::InitWindow() {
  GetRoot()->AttachBubbledEvent(kEventClick, ToWeakCallback([this](EventArgs* args) { return OnClicked(args); }));
  title_ = dynamic_cast<Label*>(FindControl(L"title"));
  content_ = dynamic_cast<Label*>(FindControl(L"content"));
  btn_yes_ = dynamic_cast<Button*>(FindControl(L"btn_yes"));
  btn_no_ = dynamic_cast<Button*>(FindControl(L"btn_no"));
}

bool MessageBoxWindow::SetTexts(const std::wstring& text, const std::wstring& caption) {
  if (!title_ || !content_ || !btn_yes_ || !btn_no_) {
    QLOG_ERR("ui_kit", L"message box skin lacks title, content, btn_yes or btn_no; not shown: {0}") << text;
    return false;
  }
  title_->SetText(caption);
  content_->SetText(text);
  btn_yes_->SetText(kind_.yes);
  btn_no_->SetVisible(kind_.no != nullptr);
  if (kind_.no) btn_no_->SetText(kind_.no);
  btn_yes_->SetFocus();
  return true;
}

void MessageBoxWindow::FitToText() {
  UpdateLayout();
  Box* holder = content_->GetParent();
  if (!holder) return;
  const UiRect& padding = holder->GetPadding();
  int room = holder->GetPos().GetHeight() - padding.top - padding.bottom;
  int need = content_->EstimateSize(CSize(content_->GetPos().GetWidth(), 0)).cy;
  if (need <= room) return;
  // Never taller than the work area; the text is cut there.
  UiRect work = GetHostPlatform()->GetWorkArea();
  UiRect pos = GetWindowPos();
  int height = std::min(pos.GetHeight() + need - room, work.GetHeight());
  SetPos(UiRect(pos.left, pos.top, pos.right, pos.top + height));
  UpdateLayout();
}

LRESULT MessageBoxWindow::HandleMessage(UINT msg, WPARAM wparam, LPARAM lparam) {
  // The window manager's close, the close button, or the owner going.
  if (msg == WM_CLOSE || msg == WM_DESTROY) Answer(kind_.closed_answer);
  if (msg == WM_CLOSE) return 0;  // the answer takes the box down
  return WindowImplBase::HandleMessage(msg, wparam, lparam);
}

void MessageBoxWindow::OnEsc(BOOL& handled) {
  handled = TRUE;
  Answer(kind_.closed_answer);
}

bool MessageBoxWindow::OnClicked(EventArgs* args) {
  if (args->pSender == btn_yes_) Answer(kind_.yes_answer);
  else if (args->pSender == btn_no_) Answer(kind_.no_answer);
  return true;
}

void MessageBoxWindow::Answer(int answer) {
  if (*answer_ != 0) return;
  *answer_ = answer;
  // Run takes a blocking box down; one that does not block ends itself,
  // and its answer runs after it has gone.
  if (!answered_) return;
  std::function<void(int)> call = std::move(answered_);
  answered_ = nullptr;
  nbase::ThreadManager::PostTask(nbase::kThreadUI, [call, answer] { call(answer); });
  Destroy();
}

}  // namespace ui
