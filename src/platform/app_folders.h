#pragma once
// Where the client keeps its data and where it is installed.

#include <filesystem>

namespace platform {

// The user's roaming application data: $XDG_DATA_HOME when it is set to an
// absolute path, else ~/.local/share. Empty when neither can be found.
std::filesystem::path GetRoamingAppDataFolder();

// True when path lies below the roaming application-data folder, links in
// the existing part of either path followed. Files there hold the agent's
// data and are made readable by their owner alone.
bool IsInAppDataFolder(const std::filesystem::path& path);

// The user's download folder (XDG_DOWNLOAD_DIR of the desktop's user
// folders) when it is a folder, else the home folder; empty when neither
// can be found.
std::filesystem::path GetDownloadFolder();

// The folder holding the running program (from /proc/self/exe); the
// installation folder. Empty when the link cannot be read.
std::filesystem::path GetExecutableFolder();
// Makes GetExecutableFolder answer `folder` for the rest of the process.
// Test programs that run side by side use it to get an installation folder
// each; the programs themselves never call it.
void OverrideExecutableFolder(const std::filesystem::path& folder);

// Creates the folder and any missing parents with mode 0700 (the folders
// hold chats, logs and databases). True when the folder exists afterwards;
// an existing folder keeps its mode.
bool CreateFolderPrivate(const std::filesystem::path& folder);

}  // namespace platform
