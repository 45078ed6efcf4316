/*
 * Builds the update prompt from a JSON version record: the version text goes to its label and each
 * blank-separated piece of the content becomes a list row. The update button works once: it sends
 * the main window's exit, closes the prompt and its owner, then starts the updater.
 */
#include "connection/updata_tip_wnd.h"

#include <json/json.h>

#include "connection/reply_json.h"
#include "connection/window_messages.h"
#include "updater/update_list_item_ui.h"
#include "core/path_util.h"
#include "framework/base/logger.h"
#include "framework/base/string_util.h"
#include "platform/process.h"

namespace ui {

namespace {

constexpr const char* kLogSource = "updata_tip";
constexpr const char* kUpdaterName = "Update";
constexpr const wchar_t* kMainWindowClass = L"MainWnd";

// The signed-in agent's main window, when there is one; this module must
// not depend on its class.
Window* FindMainWindow() {
  for (Window* window : GetAllWindows()) {
    auto* impl = dynamic_cast<WindowImplBase*>(window);
    if (impl && impl->GetWindowClassName() == kMainWindowClass && !impl->IsClosing()) return window;
  }
  return nullptr;
}

template <typename T>
T* FindAs(Window* window, const wchar_t* name) {
  // A missing control and one of another type both give null and a log line, so callers check each
  // pointer.
  T* control = dynamic_cast<T*>(window->FindControl(name));
  if (!control) QLOG_ERR(kLogSource, L"skin lacks control {0}") << name;
  return control;
}

std::wstring StringKey(const Json::Value& record, const char* key) {
  // A non-object record or a non-string value gives an empty text, so a bad record shows blanks
  // instead of failing.
  if (!record.isObject() || !record[key].isString()) return std::wstring();
  return nbase::UTF8ToUTF16(record[key].asString());
}

}  // namespace

UpdataTipWnd::UpdataTipWnd(std::string record, HWND owner) : record_(std::move(record)), owner_(owner) {}

std::vector<std::wstring> UpdataTipWnd::SplitContent(const std::wstring& content) {
  std::vector<std::wstring> pieces;
  std::size_t start = 0;
  // The <= lets empty content and a trailing blank reach the npos break; "a  b" gives "a" and "b",
  // with the empty piece between the blanks skipped.
  while (start <= content.size()) {
    std::size_t blank = content.find(L' ', start);
    std::size_t end = blank == std::wstring::npos ? content.size() : blank;
    if (end > start) pieces.push_back(content.substr(start, end - start));
    if (blank == std::wstring::npos) break;
    start = blank + 1;
  }
  return pieces;
}

void UpdataTipWnd::InitWindow() {
  version_ = FindAs<Label>(this, L"version");
  contant_ = FindAs<ListBox>(this, L"contant");
  close_ = FindAs<Button>(this, L"close");
  updata_ = FindAs<Button>(this, L"updata");
  if (close_) close_->AttachClick(ToWeakCallback([this](EventArgs* a) { return OnCloseClicked(a); }));
  if (updata_) updata_->AttachClick(ToWeakCallback([this](EventArgs* a) { return OnUpdataClicked(a); }));

  Json::Value record;
  // A record that does not parse becomes null, so the label is emptied and no rows are added.
  if (!net::ParseJsonText(record_, &record)) record = Json::Value();
  if (version_) version_->SetText(StringKey(record, "versions"));
  if (!contant_) return;
  for (const std::wstring& piece : SplitContent(StringKey(record, "content"))) {
    auto* row = new UpdateListItemUI;
    // Rows that fail to build, or that the list refuses, are deleted here.
    if (!row->InitSubControls()) {
      delete row;
      continue;
    }
    row->SetItemText(piece);
    if (!contant_->Add(row)) delete row;
  }
}

bool UpdataTipWnd::OnCloseClicked(EventArgs*) {
  PostMessage(WM_CLOSE);
  return true;
}

bool UpdataTipWnd::OnUpdataClicked(EventArgs*) {
  // Keeps a second click from starting a second updater.
  if (leaving_) return true;
  leaving_ = true;
  if (updata_) updata_->SetEnabled(false);
  // A signed-in agent leaves through the main window's own exit (the
  // service hears the agent go, the settings are saved, the stores close)
  // before the updater starts.
  if (Window* main_window = FindMainWindow()) main_window->SendMessage(WM_EXIT_APP);
  EndClientForUpdate();
  return true;
}

void UpdataTipWnd::EndClientForUpdate() {
  PostMessage(WM_CLOSE);
  // The closes are posted before the updater is started, so a failed start is only logged and the
  // client still closes.
  ui::PostMessage(owner_, WM_CLOSE, 0, 0);
  std::filesystem::path updater = GetExeDir() / kUpdaterName;
  if (!platform::StartDetached({updater.string()})) {
    QLOG_WAR(kLogSource, L"updater could not be started: {0}") << updater.string();
  }
}

}  // namespace ui
