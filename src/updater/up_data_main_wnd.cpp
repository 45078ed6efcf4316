#include "updater/up_data_main_wnd.h"

#include "framework/base/logger.h"
#include "framework/base/string_util.h"
#include "framework/ui/button.h"
#include "framework/ui/global_manager.h"
#include "framework/ui/label.h"
#include "framework/ui/list_box.h"
#include "framework/ui/progress.h"
#include "updater/update_list_item_ui.h"

namespace ui {

namespace {

constexpr wchar_t kTitle[] = L"Lumora升级";
constexpr wchar_t kFailedPercent[] = L"更新失败";
constexpr wchar_t kFailedText[] = L"更新失败，已恢复原来的版本";

template <typename T>
T* FindAs(Window* window, const wchar_t* name) {
  T* control = dynamic_cast<T*>(window->FindControl(name));
  if (!control) QLOG_ERR("update_window", L"skin lacks control {0}") << name;
  return control;
}

}  // namespace

CUpDataMainWndUI::CUpDataMainWndUI(updater::VersionInfo info, updater::UpdateOptions options)
    : info_(std::move(info)), session_(std::make_unique<updater::UpdateSession>(std::move(options))) {}

CUpDataMainWndUI::~CUpDataMainWndUI() = default;

CUpDataMainWndUI* CUpDataMainWndUI::Open(updater::VersionInfo info, updater::UpdateOptions options) {
  auto* window = new CUpDataMainWndUI(std::move(info), std::move(options));
  if (!window->Create(nullptr, kTitle, kStyle, kExStyle, true)) {
    delete window;
    return nullptr;
  }
  window->CenterWindow();
  window->ShowWindow(true, true);
  return window;
}

void CUpDataMainWndUI::InitWindow() {
  SetIcon(GlobalManager::GetThemePath() / "res" / "orvanta.png");
  complete_ = FindAs<Button>(this, L"complete");
  slider_label_ = FindAs<Label>(this, L"sliderLabel");
  slr_progress_ = FindAs<Progress>(this, L"slrProgress");
  progress_pos_ = FindAs<Label>(this, L"progressPos");
  contant_ = FindAs<ListBox>(this, L"contant");
  if (complete_) complete_->AttachClick(ToWeakCallback([this](EventArgs* args) { return OnComplete(args); }));

  FillReleaseNotes();
  session_->Start();
  SetTimer(kTickTimer, kTickMs);
}

void CUpDataMainWndUI::FillReleaseNotes() {
  if (!contant_) return;
  // Lines end at line feeds only; a carriage return stays with its line.
  std::wstring content = nbase::UTF8ToUTF16(info_.content);
  std::size_t start = 0;
  while (start <= content.size()) {
    std::size_t end = content.find(L'\n', start);
    if (end == std::wstring::npos) end = content.size();
    std::wstring line = content.substr(start, end - start);
    if (!line.empty()) {
      auto* row = new UpdateListItemUI;
      if (row->InitSubControls()) {
        row->SetItemText(line);
        contant_->Add(row);
      } else {
        delete row;
      }
    }
    start = end + 1;
  }
}

LRESULT CUpDataMainWndUI::HandleMessage(UINT msg, WPARAM wparam, LPARAM lparam) {
  if (msg == WM_TIMER && wparam == kTickTimer) {
    OnTick();
    return 0;
  }
  if (msg == WM_CLOSE) {
    // A user closing early stops the worker before it touches the
    // installation; an apply already running finishes or rolls back first.
    // Either way the agent gets a client back.
    KillTimer(kTickTimer);
    session_->EndEarly();
  }
  return WindowImplBase::HandleMessage(msg, wparam, lparam);
}

void CUpDataMainWndUI::OnFinalMessage(HWND hwnd) {
  WindowImplBase::OnFinalMessage(hwnd);
  // Only now: the final message comes from the loop, and a quit posted
  // with the close would end the loop before it and leave the window and
  // its session undeleted.
  PostQuitMessage(0);
}

void CUpDataMainWndUI::ShowPercent(int percent) {
  if (progress_pos_) progress_pos_->SetText(std::to_wstring(percent) + L"%");
  if (slr_progress_) slr_progress_->SetValue(percent);
}

void CUpDataMainWndUI::OnTick() {
  updater::TickResult tick = session_->Tick();
  switch (tick.event) {
    case updater::TickEvent::kNone:
      return;
    case updater::TickEvent::kShow:
      ShowPercent(tick.shown);
      return;
    case updater::TickEvent::kCompleted:
      ShowPercent(tick.shown);
      KillTimer(kTickTimer);
      if (complete_) complete_->SetVisible(true);
      if (slider_label_) slider_label_->SetVisible(false);
      session_->Finish(tick.event);
      client_started_ = true;
      if (complete_) complete_->SetEnabled(false);
      Close(1);
      return;
    case updater::TickEvent::kSetupStarted:
      // The setup program takes over; the client is its business now.
      KillTimer(kTickTimer);
      session_->Finish(tick.event);
      Close(1);
      return;
    case updater::TickEvent::kFailed:
      KillTimer(kTickTimer);
      ShowFailure();
      session_->Finish(tick.event);
      client_started_ = true;
      return;
  }
}

void CUpDataMainWndUI::ShowFailure() {
  if (progress_pos_) progress_pos_->SetText(kFailedPercent);
  if (slider_label_) {
    slider_label_->SetText(kFailedText);
    slider_label_->SetVisible(true);
  }
}

void CUpDataMainWndUI::StartClientOnce() {
  if (client_started_) return;
  client_started_ = updater::UpdateProcedure::StartClient(session_->options().install_folder);
}

bool CUpDataMainWndUI::OnComplete(EventArgs* args) {
  // One click, one client: a second start would run two clients side by side.
  StartClientOnce();
  if (complete_) complete_->SetEnabled(false);
  return true;
}

}  // namespace ui
