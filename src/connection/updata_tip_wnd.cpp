#include "connection/updata_tip_wnd.h"

#include <json/json.h>

#include <memory>

#include "connection/http_client.h"
#include "connection/login_roads.h"
#include "connection/reply_json.h"
#include "updater/update_list_item_ui.h"
#include "core/app_context.h"
#include "core/config_ini.h"
#include "core/path_util.h"
#include "framework/base/logger.h"
#include "framework/base/string_util.h"
#include "framework/base/thread_manager.h"
#include "platform/ini_file.h"
#include "platform/process.h"

namespace ui {

namespace {

constexpr const char* kLogSource = "updata_tip";
constexpr const char* kUpdaterName = "Update";

template <typename T>
T* FindAs(Window* window, const wchar_t* name) {
  T* control = dynamic_cast<T*>(window->FindControl(name));
  if (!control) QLOG_ERR(kLogSource, L"skin lacks control {0}") << name;
  return control;
}

std::wstring StringKey(const Json::Value& record, const char* key) {
  if (!record.isObject() || !record[key].isString()) return std::wstring();
  return nbase::UTF8ToUTF16(record[key].asString());
}

}  // namespace

UpdataTipWnd::UpdataTipWnd(std::string record, HWND owner) : record_(std::move(record)), owner_(owner) {}

std::vector<std::wstring> UpdataTipWnd::SplitContent(const std::wstring& content) {
  std::vector<std::wstring> pieces;
  std::size_t start = 0;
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
  if (!net::ParseJsonText(record_, &record)) record = Json::Value();
  if (version_) version_->SetText(StringKey(record, "versions"));
  if (!contant_) return;
  for (const std::wstring& piece : SplitContent(StringKey(record, "content"))) {
    auto* row = new UpdateListItemUI;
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

bool UpdataTipWnd::LeaveSession(nbase::StdClosure then) {
  // A sign-in still waiting for its answer is filling the agent's record on
  // its own road; nobody is signed in to leave yet.
  if (LoginRoadBusy(LoginRoad::kSignIn)) return false;
  AppContext& context = AppContext::Instance();
  if (!context.userInfo || context.userInfo->token.empty()) return false;
  platform::WritePrivateProfileString(L"config", L"user_name", context.userInfo->loginName, GetConfigIniPath());
  SaveConfigIni(context.userInfo->userId);
  // The report is a request: it runs on the session's road, and what
  // follows it comes back here when it is done, answered or not.
  auto client = std::make_shared<HttpClient>();
  return PostToLoginRoad(LoginRoad::kSignIn, [client, then] {
    client->SetUserStatus(0, "2");
    nbase::ThreadManager::PostTask(nbase::kThreadUI, then);
  });
}

bool UpdataTipWnd::OnUpdataClicked(EventArgs*) {
  if (leaving_) return true;
  leaving_ = true;
  if (updata_) updata_->SetEnabled(false);
  // FIXME: once the main window exists, its exit command is the orderly
  // way out; until then the session is left here.
  auto end_client = ToWeakCallback([this] { EndClientForUpdate(); });
  if (!LeaveSession(end_client)) EndClientForUpdate();
  return true;
}

void UpdataTipWnd::EndClientForUpdate() {
  PostMessage(WM_CLOSE);
  ui::PostMessage(owner_, WM_CLOSE, 0, 0);
  std::filesystem::path updater = GetExeDir() / kUpdaterName;
  if (!platform::StartDetached({updater.string()})) {
    QLOG_WAR(kLogSource, L"updater could not be started: {0}") << updater.string();
  }
}

}  // namespace ui
