#pragma once
// The signed-in agent. Filled by the sign-in operation; empty at creation.

#include <string>

struct UserInfo {
  std::wstring userId;    // decimal text of a 64-bit number
  std::wstring storeId;
  std::wstring nickname;
  std::wstring mobile;    // nothing fills it; read for the reconnect address
  std::wstring loginName;
  std::wstring password;  // lower-case hexadecimal MD5 of the typed password
  std::wstring token;     // X-Token of authorised requests; never logged
  std::wstring avatar;    // address of the avatar picture
  std::wstring headPath;  // local file of the avatar
  std::wstring info;      // the service's text of a failed sign-in
  int mapId = 0;
};
