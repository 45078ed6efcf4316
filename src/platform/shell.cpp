#include "platform/shell.h"

#include <gio/gio.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <mutex>
#include <system_error>

#include "framework/base/logger.h"
#include "framework/base/string_util.h"
#include "platform/download.h"
#include "platform/process.h"

namespace platform {

namespace {

constexpr const char* kLogSource = "shell";
constexpr int kBusTimeoutMs = 2000;

// Programs, scripts and launchers of this desktop and of the ones our
// customers send from; the desktop may run any of them when "opened".
constexpr std::array<const char*, 26> kRunnableExtensions = {
    "desktop", "sh",  "bash", "zsh",  "csh", "ksh", "fish", "py",  "pyc", "pl",  "rb",  "php", "lua",
    "jar",     "run", "bin",  "appimage", "exe", "msi", "com", "bat", "cmd", "scr", "ps1", "vbs", "wsf"};

std::mutex g_opener_lock;
std::vector<std::string>& Opener() {
  static std::vector<std::string> opener = {"xdg-open"};
  return opener;
}
std::chrono::milliseconds g_opener_watch = kShellOpenerWatch;

ShellResult Launch(const std::string& target) {
  std::vector<std::string> argv;
  std::chrono::milliseconds watch;
  {
    std::lock_guard<std::mutex> guard(g_opener_lock);
    argv = Opener();
    watch = g_opener_watch;
  }
  if (argv.empty()) return ShellResult::kFailed;
  argv.push_back(target);
  // xdg-open ends at once with a failure when the desktop has no program
  // for the file, and may stay as long as the program it started does.
  DetachedStart start = StartDetachedAndWatch(argv, watch);
  if (!start.started) {
    QLOG_WAR(kLogSource, L"the opener {0} could not be started") << argv[0];
    return ShellResult::kFailed;
  }
  if (start.ended && start.exit_code != 0) {
    QLOG_WAR(kLogSource, L"the opener {0} could not open it (exit {1})") << argv[0] << start.exit_code;
    return ShellResult::kFailed;
  }
  return ShellResult::kOpened;
}

bool StartsLikeAProgram(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  char head[4] = {};
  in.read(head, sizeof head);
  std::streamsize n = in.gcount();
  if (n >= 2 && head[0] == '#' && head[1] == '!') return true;
  return n == 4 && head[0] == '\x7f' && head[1] == 'E' && head[2] == 'L' && head[3] == 'F';
}

// ShowItems on the session bus; false when no file manager answers.
bool CallShowItems(const std::filesystem::path& file) {
  GError* error = nullptr;
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!address) {
    g_clear_error(&error);
    return false;
  }
  // A connection of our own, closed after the call: the process's shared
  // one would keep the bus it first found.
  GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
      address, static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  g_free(address);
  if (!bus) {
    g_clear_error(&error);
    return false;
  }
  bool shown = false;
  gchar* uri = g_filename_to_uri(file.c_str(), nullptr, nullptr);
  if (uri) {
    const gchar* uris[] = {uri, nullptr};
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
        "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, kBusTimeoutMs, nullptr,
        &error);
    shown = reply != nullptr;
    if (reply) g_variant_unref(reply);
    g_clear_error(&error);
    g_free(uri);
  }
  g_dbus_connection_close_sync(bus, nullptr, nullptr);
  g_object_unref(bus);
  return shown;
}

}  // namespace

void SetShellOpener(std::vector<std::string> argv, std::chrono::milliseconds watch) {
  std::lock_guard<std::mutex> guard(g_opener_lock);
  Opener() = std::move(argv);
  g_opener_watch = watch;
}

std::vector<std::string> GetShellOpener() {
  std::lock_guard<std::mutex> guard(g_opener_lock);
  return Opener();
}

bool IsRunnableFile(const std::filesystem::path& file) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return false;
  if (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) return true;
  std::string extension = file.extension().string();
  if (!extension.empty()) {
    extension = nbase::AsciiLower(extension.substr(1));
    if (std::find(kRunnableExtensions.begin(), kRunnableExtensions.end(), extension) != kRunnableExtensions.end()) {
      return true;
    }
  }
  return StartsLikeAProgram(file);
}

ShellResult ShellOpenPath(const std::filesystem::path& path) {
  std::error_code ec;
  // The opener gets the resolved absolute path: it never starts with '-'
  // and names what was checked.
  std::filesystem::path target = std::filesystem::canonical(path, ec);
  if (ec) return ShellResult::kMissing;
  std::filesystem::file_status status = std::filesystem::status(target, ec);
  if (std::filesystem::is_directory(status)) return Launch(target.string());
  if (!std::filesystem::is_regular_file(status)) return ShellResult::kRefused;
  if (IsRunnableFile(target)) {
    QLOG_WAR(kLogSource, L"a runnable file is not opened");
    return ShellResult::kRunnable;
  }
  return Launch(target.string());
}

ShellResult ShellOpenUrl(const std::string& url) {
  if (!IsWebAddress(url)) return ShellResult::kRefused;
  // An address has no blanks or control characters: a text with one is a
  // sentence or a trick, not a page.
  for (char c : url) {
    auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u == 0x7F) return ShellResult::kRefused;
  }
  return Launch(url);
}

ShellResult ShowInFolder(const std::filesystem::path& file) {
  std::error_code ec;
  std::filesystem::path target = std::filesystem::canonical(file, ec);
  if (ec) return ShellResult::kMissing;
  if (CallShowItems(target)) return ShellResult::kOpened;
  return ShellOpenPath(target.parent_path());
}

}  // namespace platform
