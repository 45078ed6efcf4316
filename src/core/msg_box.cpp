#include "core/msg_box.h"

#include "framework/base/logger.h"
#include "framework/base/thread_manager.h"
#include "framework/ui/button.h"
#include "framework/ui/label.h"
#include "framework/ui/language_table.h"

namespace nim_comp {

namespace {

constexpr DWORD kBoxStyle = 0xCE0000;  // caption, system menu, frame, minimise; no maximise

std::wstring Resolve(const std::wstring& text, bool is_id) {
  return is_id ? ui::LanguageTable::GetInstance()->GetStringViaID(text) : text;
}

template <typename T>
T* FindAs(ui::Window* window, const wchar_t* name) {
  T* control = dynamic_cast<T*>(window->FindControl(name));
  if (!control) QLOG_ERR("msg_box", L"skin lacks control {0}") << name;
  return control;
}

}  // namespace

HWND MsgBox::Show(HWND owner, const MsgboxCallback& callback, const std::wstring& content, bool content_is_id,
                  const std::wstring& title, bool title_is_id, const std::wstring& yes, bool yes_is_id,
                  const std::wstring& no, bool no_is_id, bool closes_itself) {
  auto* box = new MsgBox;
  HWND hwnd = box->Create(owner, L"", kBoxStyle, 0, true);
  if (!hwnd) {
    // Heap windows free themselves only once they existed.
    delete box;
    return nullptr;
  }
  box->SetTexts(content, content_is_id, title, title_is_id, yes, yes_is_id, no, no_is_id);
  box->callback_ = callback;
  box->CenterWindow();
  // The owner takes no input until the box ends; a hold, so a box ending
  // under another dialog of the owner leaves the owner held by that one.
  box->ShowModalFake(owner);
  box->closes_itself_ = closes_itself;
  if (closes_itself) box->SetTimer(kAutoCloseTimerId, kAutoCloseMs);
  box->CenterWindow();
  return hwnd;
}

void MsgBox::InitWindow() {
  GetRoot()->AttachBubbledEvent(ui::kEventClick, ToWeakCallback([this](ui::EventArgs* args) { return OnClicked(args); }));
  title_ = FindAs<ui::Label>(this, L"title");
  content_ = FindAs<ui::Label>(this, L"content");
  btn_yes_ = FindAs<ui::Button>(this, L"btn_yes");
  btn_no_ = FindAs<ui::Button>(this, L"btn_no");
}

void MsgBox::SetTexts(const std::wstring& content, bool content_is_id, const std::wstring& title, bool title_is_id,
                      const std::wstring& yes, bool yes_is_id, const std::wstring& no, bool no_is_id) {
  if (!title_ || !content_ || !btn_yes_ || !btn_no_) return;
  title_->SetText(Resolve(title, title_is_id));
  content_->SetText(Resolve(content, content_is_id));
  // The message takes the height its text needs at the width it has.
  content_->SetFixedHeight(ui::DUI_LENGTH_AUTO, false);

  std::wstring yes_text = Resolve(yes, yes_is_id);
  std::wstring no_text = Resolve(no, no_is_id);
  btn_yes_->SetVisible(!yes_text.empty());
  if (!yes_text.empty()) {
    btn_yes_->SetText(yes_text);
    btn_yes_->SetFocus();
  }
  btn_no_->SetVisible(!no_text.empty());
  if (!no_text.empty()) {
    btn_no_->SetText(no_text);
    if (yes_text.empty()) btn_no_->SetFocus();
  }
}

LRESULT MsgBox::HandleMessage(UINT msg, WPARAM wparam, LPARAM lparam) {
  if (msg == WM_TIMER && wparam == kAutoCloseTimerId && closes_itself_) {
    KillTimer(kAutoCloseTimerId);
    EndMsgBox(MB_NO);
    return 0;
  }
  if (msg == WM_CLOSE && !ended_) {
    // Closed from outside (the window manager's close): end as "no", so the
    // owner is enabled again and the callback still runs; the box then
    // closes through its own Close.
    EndMsgBox(MB_NO);
    return 0;
  }
  return WindowImplBase::HandleMessage(msg, wparam, lparam);
}

void MsgBox::OnEsc(BOOL& handled) {
  handled = TRUE;
  EndMsgBox(MB_NO);
}

void MsgBox::Close(UINT ret) {
  // The owner takes input and the focus again before the box goes.
  EndModalFake();
  WindowImplBase::Close(ret);
}

bool MsgBox::OnClicked(ui::EventArgs* args) {
  if (!args->pSender) return true;
  const std::wstring& name = args->pSender->GetName();
  if (name == L"btn_yes") {
    EndMsgBox(MB_YES);
  } else if (name == L"btn_no" || name == L"closebtn") {
    EndMsgBox(MB_NO);
  }
  return true;
}

void MsgBox::EndMsgBox(MsgBoxRet ret) {
  if (ended_) return;
  ended_ = true;
  KillTimer(kAutoCloseTimerId);
  Close();
  if (callback_) {
    // Posted, so the caller's code runs after the box has gone.
    MsgboxCallback callback = callback_;
    nbase::ThreadManager::PostTask(nbase::kThreadUI, [callback, ret] { callback(ret); });
  }
}

}  // namespace nim_comp
