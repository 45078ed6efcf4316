#pragma once
// Folders of the updater and the checks every name from the update host
// goes through before it becomes a path.

#include <filesystem>
#include <string>

namespace updater {

// Inner path of the work folder under the client's application-data folder.
constexpr const char* kAppDataFolderName = "LumoraZel";

// Application data ($XDG_DATA_HOME or ~/.local/share) + "LumoraZel/All Users/UpData".
std::filesystem::path GetUpDataFolder();
// The folder of the running updater, where the client lives too.
std::filesystem::path GetInstallFolder();

// "\" appended unless the text is empty or ends in "\" or "/".
std::wstring EnsureTrailingSeparator(const std::wstring& text);
// Creates every folder along `path` (mode 0700 for new ones); true when
// they all exist afterwards.
bool CreateFolderPath(const std::filesystem::path& path);
// Deletes the tree without following symbolic links; false when something
// stayed.
bool DeleteFolderTree(const std::filesystem::path& path);
bool DeleteUpDataFolder();

// A name from the update list or the archive as a relative path, with "\"
// and "/" both separators and "." parts dropped. Empty when the name is
// absolute, carries a drive letter, has a ".." part, a NUL, or names
// nothing: such a name must not touch the disk.
std::filesystem::path SafeRelativePath(const std::wstring& name);
// True when `path` stays inside `base` once both are resolved (symbolic
// links included, for the parts that exist).
bool IsInsideFolder(const std::filesystem::path& base, const std::filesystem::path& path);

}  // namespace updater
