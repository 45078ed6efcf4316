#include "connection/http_session.h"

#include "core/app_context.h"
#include "core/digest_util.h"
#include "core/service_settings.h"
#include "framework/base/string_util.h"

namespace net {
namespace {

// The agent's record; a sign-in before anyone filled the slot gets one that
// lives as long as the process, as the slot's readers expect.
UserInfo& SignedInRecord() {
  AppContext& context = AppContext::Instance();
  if (context.userInfo == nullptr) {
    static UserInfo record;
    context.userInfo = &record;
  }
  return *context.userInfo;
}

}  // namespace

std::string CurrentServiceHost() { return serviceHost; }

int RestPort() { return ui::ServiceSettings::Instance().rest_port; }

std::string CurrentToken() {
  const UserInfo* info = AppContext::Instance().userInfo;
  return info ? nbase::UTF16ToUTF8(info->token) : std::string();
}

std::string NewMcode(long long seconds) { return MakeMcode(std::to_string(seconds)); }

std::string PasswordDigest(const std::string& password) { return Md5HexLower(password); }

void StoreSignIn(const SignIn& sign_in) {
  UserInfo& info = SignedInRecord();
  info.userId = nbase::UTF8ToUTF16(sign_in.userId);
  info.storeId = nbase::UTF8ToUTF16(sign_in.storeId);
  info.token = nbase::UTF8ToUTF16(sign_in.token);
  info.nickname = nbase::UTF8ToUTF16(sign_in.nickname);
  info.avatar = nbase::UTF8ToUTF16(sign_in.avatar);
  // The sign-in sequence later puts the local file here.
  info.headPath = info.avatar;
  info.loginName = nbase::UTF8ToUTF16(sign_in.loginName);
  info.password = nbase::UTF8ToUTF16(sign_in.passwordDigest);
}

void StoreSignInRefusal(const std::string& info) { SignedInRecord().info = nbase::UTF8ToUTF16(info); }

}  // namespace net
