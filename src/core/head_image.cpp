/*
 * Maps avatars to cache files in the user data folder's "Head" folder and downloads into them;
 * each file is named by the upper-case MD5 of a URL or a contact id. Only the URL form copies a
 * successful download over the sign-in window's picture.
 */
#include "core/head_image.h"

#include <system_error>

#include "core/digest_util.h"
#include "core/path_util.h"
#include "core/url_download.h"
#include "framework/base/string_util.h"
#include "platform/app_folders.h"

namespace {

std::filesystem::path HeadFile(const std::string& key) {
  return GetUserDataPath() / "Head" / (Md5HexUpper(key) + ".jpg");
}

// Only the agent's own avatar is the sign-in window's picture too.
std::filesystem::path DownloadHead(const std::filesystem::path& cache, const std::wstring& url, bool login_copy) {
  // An empty URL downloads nothing and returns the cache path unchanged.
  if (url.empty()) return cache;
  platform::CreateFolderPrivate(cache.parent_path());
  std::string address = FullMediaUrl(nbase::UTF16ToUTF8(url));
  // The copy runs only when the download reported success, and an error from the copy is ignored.
  if (URLDownload(address, nbase::UTF8ToUTF16(cache.u8string())) && login_copy) {
    // The second copy is the same bytes: copy rather than fetch again.
    std::error_code error;
    std::filesystem::copy_file(cache, GetLoginHeadImagePath(), std::filesystem::copy_options::overwrite_existing,
                               error);
  }
  return cache;
}

}  // namespace

std::filesystem::path GetHeadImagePath(const std::string& url) { return HeadFile(url); }

std::filesystem::path GetLoginHeadImagePath() {
  return GetExeDir() / "resources" / "themes" / "default" / "login" / "head_path.png";
}

std::filesystem::path EnsureHeadImage(const std::wstring& url) {
  return DownloadHead(HeadFile(nbase::UTF16ToUTF8(url)), url, true);
}

std::filesystem::path EnsureHeadImage(const std::wstring& contact_id, const std::wstring& url) {
  return DownloadHead(HeadFile(nbase::UTF16ToUTF8(contact_id)), url, false);
}
