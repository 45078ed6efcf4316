#include "platform/app_folders.h"

#include <glib.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <vector>

#include "framework/base/logger.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

fs::path HomeFolder() {
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return home;
  // A service started without HOME still has a password-file entry.
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_dir && found->pw_dir[0] == '/') {
    return found->pw_dir;
  }
  return {};
}

}  // namespace

fs::path GetRoamingAppDataFolder() {
  // The XDG rules say a relative value is invalid and must be ignored.
  const char* data_home = std::getenv("XDG_DATA_HOME");
  if (data_home && data_home[0] == '/') return data_home;
  fs::path home = HomeFolder();
  if (home.empty()) return {};
  return home / ".local" / "share";
}

fs::path GetDownloadFolder() {
  // GLib reads the user folders once for the process. A folder named there
  // that was never made, or has gone since, is no place to open a chooser
  // in.
  const char* download = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  std::error_code error;
  if (download && download[0] == '/' && fs::is_directory(download, error)) return download;
  return HomeFolder();
}

bool IsInAppDataFolder(const fs::path& path) {
  fs::path root = GetRoamingAppDataFolder();
  if (root.empty() || path.empty()) return false;
  std::error_code error;
  fs::path resolved_root = fs::weakly_canonical(root, error);
  if (error) return false;
  if (!resolved_root.has_filename()) resolved_root = resolved_root.parent_path();  // a final slash
  fs::path absolute = fs::absolute(path, error);
  if (error) return false;
  fs::path resolved = fs::weakly_canonical(absolute, error);
  if (error) return false;
  // Whole components, so "/data2/x" is not inside "/data".
  auto [root_end, path_at] =
      std::mismatch(resolved_root.begin(), resolved_root.end(), resolved.begin(), resolved.end());
  return root_end == resolved_root.end() && path_at != resolved.end();
}

namespace {

std::mutex g_override_lock;
fs::path g_override_folder;

}  // namespace

void OverrideExecutableFolder(const fs::path& folder) {
  std::lock_guard<std::mutex> guard(g_override_lock);
  g_override_folder = folder;
}

fs::path GetExecutableFolder() {
  {
    std::lock_guard<std::mutex> guard(g_override_lock);
    if (!g_override_folder.empty()) return g_override_folder;
  }
  std::error_code error;
  fs::path exe = fs::read_symlink("/proc/self/exe", error);
  if (error) {
    QLOG_ERR("app_folders", L"cannot read /proc/self/exe: {0}") << error.message();
    return {};
  }
  return exe.parent_path();
}

bool CreateFolderPrivate(const fs::path& folder) {
  if (folder.empty()) return false;
  std::error_code error;
  if (fs::is_directory(folder, error)) return true;
  // Parents first, one level at a time, so every level we make is 0700.
  fs::path partial;
  for (const fs::path& part : folder) {
    partial /= part;
    if (fs::is_directory(partial, error)) continue;
    if (mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
      int code = errno;
      QLOG_ERR("app_folders", L"cannot create {0}: {1}")
          << partial.string() << std::generic_category().message(code);
      return false;
    }
  }
  return fs::is_directory(folder, error);
}

}  // namespace platform
