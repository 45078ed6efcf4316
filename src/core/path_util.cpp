/*
 * Builds the client's folder paths under the roaming data folder, and checks whether a path names
 * one of the client's SQLite files in the All Users folder.
 */
#include "core/path_util.h"

#include <system_error>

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
  // The call comes before "&& ok", so each folder is still tried after an earlier failure; the
  // result is false if any attempt failed.
  ok = platform::CreateFolderPrivate(GetAllUsersDir()) && ok;
  ok = platform::CreateFolderPrivate(GetAllUsersDir() / "UpData") && ok;
  ok = platform::CreateFolderPrivate(GetAllUsersDir() / "Log") && ok;
  return ok;
}

bool IsClientDatabaseFile(const std::filesystem::path& path) {
  std::error_code error;
  // The folder is resolved, and if resolution fails the unresolved path is compared instead; path
  // itself is compared exactly as given.
  const std::filesystem::path folder = std::filesystem::weakly_canonical(GetAllUsersDir(), error);
  if (path.parent_path() != (error ? GetAllUsersDir() : folder)) return false;
  std::string name = path.filename().u8string();
  // At most one companion suffix is stripped, so login_date_db.db-wal becomes login_date_db.db.
  // The name must be longer than the suffix, so a bare "-wal" stays as it is.
  for (const char* companion : {"-journal", "-wal", "-shm"}) {
    const std::string tail = companion;
    if (name.size() > tail.size() && name.compare(name.size() - tail.size(), tail.size(), tail) == 0) {
      name.resize(name.size() - tail.size());
      break;
    }
  }
  const std::string suffix = kUserDatabaseSuffix;
  // A user database needs only the suffix, so a name that is exactly the suffix also matches.
  return name == kLoginDatabaseName ||
         (name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0);
}
