#include "updater/update_paths.h"

#include <sys/stat.h>

#include <cerrno>
#include <system_error>

#include "framework/base/logger.h"
#include "framework/base/string_util.h"
#include "platform/app_folders.h"

namespace updater {

namespace fs = std::filesystem;

fs::path GetUpDataFolder() {
  fs::path roaming = platform::GetRoamingAppDataFolder();
  if (roaming.empty()) return {};
  return roaming / kAppDataFolderName / "All Users" / "UpData";
}

fs::path GetInstallFolder() { return platform::GetExecutableFolder(); }

std::wstring EnsureTrailingSeparator(const std::wstring& text) {
  if (text.empty() || text.back() == L'\\' || text.back() == L'/') return text;
  return text + L"\\";
}

bool CreateFolderPath(const fs::path& path) {
  if (path.empty()) return false;
  fs::path walked;
  for (const fs::path& part : path) {
    walked /= part;
    struct stat st {};
    if (::lstat(walked.c_str(), &st) == 0) {
      // A link here could lead the next part anywhere.
      if (!S_ISDIR(st.st_mode)) return false;
      continue;
    }
    if (::mkdir(walked.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return true;
}

bool DeleteFolderTree(const fs::path& path) {
  std::error_code ec;
  // remove_all removes links themselves and never descends through them.
  fs::remove_all(path, ec);
  if (ec) {
    QLOG_WAR("updater", L"cannot delete {0}: {1}") << path.string() << ec.message();
    return false;
  }
  return true;
}

bool DeleteUpDataFolder() {
  fs::path folder = GetUpDataFolder();
  if (folder.empty()) return false;
  return DeleteFolderTree(folder);
}

fs::path SafeRelativePath(const std::wstring& name) {
  if (name.empty()) return {};
  if (name.find(L'\0') != std::wstring::npos) return {};
  // "C:" or "C:\" would be a drive on the system that wrote the list.
  if (name.size() >= 2 && name[1] == L':') return {};
  if (name.front() == L'\\' || name.front() == L'/') return {};
  fs::path result;
  std::wstring part;
  auto take = [&](const std::wstring& piece) {
    if (piece.empty() || piece == L".") return true;
    if (piece == L"..") return false;
    result /= nbase::UTF16ToUTF8(piece);
    return true;
  };
  for (wchar_t c : name) {
    if (c == L'\\' || c == L'/') {
      if (!take(part)) return {};
      part.clear();
    } else {
      part.push_back(c);
    }
  }
  if (!take(part)) return {};
  return result;
}

bool IsInsideFolder(const fs::path& base, const fs::path& path) {
  std::error_code ec;
  fs::path real_base = fs::weakly_canonical(base, ec);
  if (ec) return false;
  fs::path real_path = fs::weakly_canonical(path, ec);
  if (ec) return false;
  auto b = real_base.begin();
  auto p = real_path.begin();
  for (; b != real_base.end(); ++b) {
    // weakly_canonical keeps a trailing empty part for "dir/" when dir is
    // missing; `p` may already be at its end then and must not move on.
    if (b->empty()) continue;
    if (p == real_path.end() || *p != *b) return false;
    ++p;
  }
  return true;
}

}  // namespace updater
