#pragma once
// What the HTTP client takes from, and gives back to, the signed-in
// session: the service host, the REST port, the agent's token, request
// signing, and the agent's record after a sign-in.

#include <string>

namespace net {

std::string CurrentServiceHost();
int RestPort();
// The agent's token as UTF-8; empty before a sign-in.
std::string CurrentToken();
// The signature of a request made at `seconds` since 1970.
std::string NewMcode(long long seconds);
// The lower-case hexadecimal MD5 digest the sign-in sends for a password.
std::string PasswordDigest(const std::string& password);

// The fields of a successful sign-in (UTF-8).
struct SignIn {
  std::string userId;
  std::string storeId;
  std::string token;
  std::string nickname;
  std::string avatar;
  std::string loginName;
  std::string passwordDigest;
};
void StoreSignIn(const SignIn& sign_in);
// The service's reason for refusing a sign-in (UTF-8).
void StoreSignInRefusal(const std::string& info);

}  // namespace net
