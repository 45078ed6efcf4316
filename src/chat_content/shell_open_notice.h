#pragma once
// What the agent is told when the desktop could not open a file or show the
// folder that holds it: the file's name and why.

#include <filesystem>
#include <string>

#include "framework/ui/win_defs.h"
#include "platform/shell.h"

namespace ui {

// Empty for an open that worked, and for a program refused as runnable
// (its caller says that in its own words).
std::wstring ShellOpenFailureText(platform::ShellResult result, const std::filesystem::path& file, bool folder);

// The same in a message box over owner; nothing when it is empty.
void TellShellOpenFailure(HWND owner, platform::ShellResult result, const std::filesystem::path& file, bool folder);

}  // namespace ui
