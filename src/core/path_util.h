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
