#include "core/path_util.h"

#include "core/app_context.h"
#include "core/digest_util.h"
#include "core/text_util.h"
#include "platform/app_folders.h"

std::filesystem::path GetExeDir() { return platform::GetExecutableFolder(); }

std::filesystem::path GetDataRootDir() { return platform::GetRoamingAppDataFolder() / "LumoraZel"; }

std::filesystem::path GetAllUsersDir() { return GetDataRootDir() / "All Users"; }

std::filesystem::path GetUserDataPath(const std::wstring& user_id) {
  return GetDataRootDir() / Md5HexUpper(WideToUtf8(user_id));
}

std::filesystem::path GetUserDataPath() {
  const UserInfo* user = AppContext::Instance().userInfo;
  return GetUserDataPath(user ? user->userId : std::wstring());
}

bool CreateDataFolders() {
  bool ok = platform::CreateFolderPrivate(GetDataRootDir());
  ok = platform::CreateFolderPrivate(GetAllUsersDir()) && ok;
  ok = platform::CreateFolderPrivate(GetAllUsersDir() / "UpData") && ok;
  ok = platform::CreateFolderPrivate(GetAllUsersDir() / "Log") && ok;
  return ok;
}
