#pragma once
// The folders the client works in. Paths are native; unlike the Windows
// texts they replace they carry no trailing separator.

#include <filesystem>
#include <string>

// The installation folder: the folder of the running program.
std::filesystem::path GetExeDir();
// The client's data folder: roaming application data + "LumoraZel".
std::filesystem::path GetDataRootDir();
// Data shared by every account of the machine: the login database, the
// user databases, screenshots.
std::filesystem::path GetAllUsersDir();
// The per-account folder: data folder + upper-case MD5 of the UTF-8 user
// id, here of the signed-in agent (AppContext userInfo; an empty id when
// nobody has signed in).
std::filesystem::path GetUserDataPath();
std::filesystem::path GetUserDataPath(const std::wstring& user_id);

// The start-up folders: the data folder with "All Users", "All
// Users/UpData" and "All Users/Log", mode 0700. True when all exist.
bool CreateDataFolders();

// The client's own databases in the All Users folder: each account's
// (its key followed by the suffix) and the sign-in window's.
constexpr const char* kUserDatabaseSuffix = "quser_date_db.db";
constexpr const char* kLoginDatabaseName = "login_date_db.db";
// True for one of those files, or a journal or log SQLite keeps beside it,
// at path (taken as it is: resolve links and ".." first).
bool IsClientDatabaseFile(const std::filesystem::path& path);
