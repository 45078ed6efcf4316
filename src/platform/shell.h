#pragma once
// Handing files, folders and web pages to the desktop: the opener program
// (xdg-open) gets one argument vector, never a shell line, and only what is
// safe to open that way. A received file that would run (a program, a
// script, a launcher) is never handed over: the caller shows its folder
// instead.

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace platform {

enum class ShellResult {
  kOpened,    // the opener was started (what it does then is the desktop's)
  kRunnable,  // a program, script or launcher: not opened
  kRefused,   // not a regular file or folder, or not an http/https address
  kMissing,   // nothing at the path
  kFailed,    // the opener could not be started
};

// How long an opener is watched for a failure it reports by its exit
// status (no program for the file); one still running then is at work.
constexpr std::chrono::milliseconds kShellOpenerWatch{3000};

// The opener and its leading arguments; the target is appended. {"xdg-open"}
// unless set (tests set a program that records its calls), watched for
// watch. Any thread.
void SetShellOpener(std::vector<std::string> argv, std::chrono::milliseconds watch = kShellOpenerWatch);
std::vector<std::string> GetShellOpener();

// A file that would run rather than open: any execute bit, a "#!" or ELF
// start, or a program, script or launcher extension (desktop, sh, exe...).
bool IsRunnableFile(const std::filesystem::path& file);

// Opens a regular file that is not runnable, or a folder, with the
// desktop's handler for it; kFailed also when the opener ends with a
// failure within its watch. Waits up to the watch: call it from a worker.
ShellResult ShellOpenPath(const std::filesystem::path& path);

// Opens an http or https address without blanks or control characters in
// the browser, as ShellOpenPath does; anything else is kRefused.
ShellResult ShellOpenUrl(const std::string& url);

// Shows the file selected in its folder through the file manager's
// org.freedesktop.FileManager1 ShowItems on the session bus; without a
// file manager there, opens the folder. Waits up to two seconds for the
// bus, then for the opener's watch: call it from a worker.
ShellResult ShowInFolder(const std::filesystem::path& file);

}  // namespace platform
