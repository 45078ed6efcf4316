// The sign-in window's version check: asks the service for the newest
// client version and opens the update prompt when it is above ours.

#include <json/json.h>

#include <cstdlib>

#include "connection/http_client.h"
#include "connection/login_form.h"
#include "connection/login_roads.h"
#include "connection/reply_json.h"
#include "connection/updata_tip_wnd.h"
#include "framework/base/logger.h"
#include "framework/base/string_util.h"
#include "framework/base/thread_manager.h"
#include "framework/ui/window_host.h"

namespace ui {

namespace {

constexpr const char* kLogSource = "login_form_ui";
constexpr DWORD kUpdatePromptExStyle = 0x100;  // WS_EX_WINDOWEDGE

// A decimal number at the start of text (blanks and a sign allowed before
// the digits); 0 when there are no digits.
long LeadingNumber(const std::string& text) { return std::strtol(text.c_str(), nullptr, 10); }

std::string TextOf(const Json::Value& value) {
  try {
    if (value.isString() || value.isNumeric() || value.isBool()) return value.asString();
  } catch (const std::exception&) {
  }
  return std::string();
}

}  // namespace

VersionCheckResult ParseVersionReply(const std::wstring& reply, std::string* record) {
  // A refused or unreachable service comes back as an "ERROR:" text: it is
  // the same failure as no answer at all.
  if (reply.empty() || reply.rfind(L"ERROR:", 0) == 0) return VersionCheckResult::kNetworkFailure;
  if (reply.find(L'{') == std::wstring::npos) return VersionCheckResult::kInvalidReply;

  Json::Value root;
  if (!net::ParseReplyJson(reply, &root) || !root.isObject()) {
    return VersionCheckResult::kNoUpdate;
  }
  const Json::Value& code = root["code"];
  if (!code.isInt() || code.asInt() != 1) return VersionCheckResult::kNoUpdate;
  const Json::Value& data = root["data"];
  if (!data.isObject() || !data["info"].isString()) return VersionCheckResult::kNoUpdate;
  std::string info = data["info"].asString();
  Json::Value version;
  if (!net::ParseJsonText(info, &version) || !version.isObject()) return VersionCheckResult::kNoUpdate;
  if (LeadingNumber(TextOf(version["code"])) <= LoginForm::kClientVersion) return VersionCheckResult::kNoUpdate;
  if (record) *record = info;
  return VersionCheckResult::kUpdate;
}

void LoginForm::RunVersionCheck() {
  version_check_pending_ = true;
  auto answered = ToWeakCallback([this](const std::wstring& reply) { OnVersionAnswered(reply); });
  bool posted = PostToLoginRoad(LoginRoad::kVersionCheck, [client = NewClient(), answered] {
    std::wstring reply = client->VerCheck();
    nbase::ThreadManager::PostTask(nbase::kThreadUI, [answered, reply] { answered(reply); });
  });
  if (!posted) OnVersionAnswered(std::wstring());
}

void LoginForm::OnVersionAnswered(const std::wstring& reply) {
  version_check_pending_ = false;
  std::string record;
  switch (ParseVersionReply(reply, &record)) {
    case VersionCheckResult::kNetworkFailure:
      // A box that does not block: without a worker this answer comes
      // inside the start of the window's service work, which goes on.
      GetHostPlatform()->ShowMessageBox(nullptr, L"网络连接失败!!", L"提示", MB_ICONERROR, nullptr);
      break;
    case VersionCheckResult::kInvalidReply:
      QLOG_APP(kLogSource, L"无效响应格式!! {0}{1}");
      break;
    case VersionCheckResult::kNoUpdate:
      break;
    case VersionCheckResult::kUpdate:
      OpenUpdatePrompt(record);
      break;
  }
}

void LoginForm::OpenUpdatePrompt(const std::string& record) {
  auto* prompt = new UpdataTipWnd(record, GetHWND());
  if (!prompt->Create(nullptr, L"升级提示", WS_VISIBLE | WS_OVERLAPPEDWINDOW, kUpdatePromptExStyle, true)) {
    delete prompt;
    return;
  }
  prompt->CenterWindow();
  prompt->ShowWindow(true, true);
}

}  // namespace ui
