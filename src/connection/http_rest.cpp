// The service's REST operations on HttpClient: each builds its target or form
// body and sends it with one of the request builders. Only the sign-in reads
// its reply; the callers read the others.

#include <json/json.h>

#include "connection/http_client.h"
#include "connection/http_form.h"
#include "connection/http_session.h"
#include "connection/reply_json.h"
#include "framework/base/logger.h"
#include "framework/base/string_util.h"

namespace {

// Targets that end in "?" take the form text appended as their query string, while kVerCheckTarget
// carries its own fixed query.
constexpr const char* kLogSource = "http_rest";
constexpr const char* kLoginTarget = "/lumora/mall/kefu/login";
constexpr const char* kSetUserStatusTarget = "/lumora/mall/kefu/setUserStatus";
constexpr const char* kKfSwitchTarget = "/lumora/mall/kefu/kfSwitch";
constexpr const char* kGetMsgsTarget = "/lumora/mall/kefu/getMsgs?";
constexpr const char* kGetGoodInChatTarget = "/lumora/mall/kefu/getGoodInChat?";
constexpr const char* kGetOrderInChatTarget = "/lumora/mall/kefu/getOrderInChat?";
constexpr const char* kGetUserOrdersTarget = "/lumora/mall/kefu/getUserOrders?";
constexpr const char* kVerCheckTarget = "/lumora/mall/kefu/verCheck?device=3";

}  // namespace

// Returns what LoginWithDigest returns: 1 when signed in, -1 when the service refused with a
// reason, 0 when the reply could not be used, or any other code the service sent.
int HttpClient::Login(const std::string& loginName, const std::string& password) {
  // Only the digest leaves the client, never the password as typed.
  return LoginWithDigest(loginName, net::PasswordDigest(password));
}

// Posts the account and digest as a form, then reads the JSON reply's integer "code". Only code 1
// stores a sign-in, and only code -1 stores a refusal. A service code of 0 returns the same 0 as
// an unreadable reply.
int HttpClient::LoginWithDigest(const std::string& loginName, const std::string& digest) {
  std::wstring reply =
      PostForm(host, kLoginTarget, net::HttpForm().Add("loginName", loginName).Add("passwd", digest).Text());
  Json::Value root;
  // "code" is checked to be an integer before asInt reads it, so a reply with a text or missing
  // code ends here rather than in a conversion.
  if (reply.empty() || !net::ParseReplyJson(reply, &root) || !root.isObject() || !root["code"].isInt()) {
    QLOG_WAR(kLogSource, L"sign-in reply unreadable");
    return 0;
  }
  int code = root["code"].asInt();
  const Json::Value& data = root["data"];
  if (code == 1) {
    net::SignIn sign_in;
    // All five fields must be present as text. If any one is missing, the function returns 0
    // before StoreSignIn, so the agent's record is never half filled.
    if (!net::ReadText(data, "userId", &sign_in.userId) || !net::ReadText(data, "storeId", &sign_in.storeId) ||
        !net::ReadText(data, "token", &sign_in.token) || !net::ReadText(data, "nickname", &sign_in.nickname) ||
        !net::ReadText(data, "avatar", &sign_in.avatar)) {
      QLOG_WAR(kLogSource, L"sign-in reply lacks a field of the agent");
      return 0;
    }
    // The account and digest come from this call, not from the reply; the record keeps the digest,
    // never the typed password.
    sign_in.loginName = loginName;
    sign_in.passwordDigest = digest;
    net::StoreSignIn(sign_in);
    return 1;
  }
  if (code == -1) {
    std::string info;
    if (!net::ReadText(data, "info", &info)) {
      QLOG_WAR(kLogSource, L"sign-in refusal without a reason");
      return 0;
    }
    // The reason goes into the agent's record, where the caller can show it after seeing -1.
    net::StoreSignInRefusal(info);
    return -1;
  }
  // Any other code, for example 2, reaches the caller unchanged and touches no record.
  return code;
}

std::wstring HttpClient::SetUserStatus(int roleType, const std::string& status) {
  // roleType is sent as its decimal text, for example 3 becomes "3".
  return PostWithToken(host, kSetUserStatusTarget,
                       net::HttpForm().Add("status", status).Add("roleType", std::to_string(roleType)).Text());
}

std::wstring HttpClient::KfSwitch(const std::string& mallUserId, const std::string& switchKefuId) {
  return PostWithToken(host, kKfSwitchTarget,
                       net::HttpForm().Add("mallUserId", mallUserId).Add("switchKefuId", switchKefuId).Text());
}

std::wstring HttpClient::GetMsgs(const std::string& mallUserId, const std::string& kfUserId) {
  // The form text follows the "?" of the target, so the two ids form the query of a GET request.
  return GetWithToken(host, kGetMsgsTarget + net::HttpForm().Add("mallUserId", mallUserId).Add("kfUserId", kfUserId).Text());
}

std::wstring HttpClient::GetGoodInChat(const std::string& spuId) {
  return GetWithToken(host, kGetGoodInChatTarget + net::HttpForm().Add("spuId", spuId).Text());
}

std::wstring HttpClient::GetOrderInChat(const std::string& orderNo) {
  return GetWithToken(host, kGetOrderInChatTarget + net::HttpForm().Add("orderNo", orderNo).Text());
}

std::wstring HttpClient::GetUserOrders(const std::string& mallUserId, const std::string& storeId) {
  // page and pageSize always go out empty: the service then sends every order.
  return GetWithToken(host, kGetUserOrdersTarget + net::HttpForm()
                                                       .Add("mallUserId", mallUserId)
                                                       .Add("storeId", storeId)
                                                       .Add("page", "")
                                                       .Add("pageSize", "")
                                                       .Text());
}

// Goes through the plain Get builder rather than GetWithToken, with the fixed query already in the
// target.
std::wstring HttpClient::VerCheck() { return Get(host, kVerCheckTarget); }
