/*
 * Keeps goods pictures as local files and shows them on controls. GoodsPictureFile names a copy by
 * the upper-case MD5 of the fetched address, plus a known picture extension. RequestGoodsPicture
 * returns at once for an empty address or an existing file. Otherwise it records the caller in a
 * pending map keyed by file and posts one download on the pictures road. Later callers for the
 * same file only join that entry. When the download ends, every waiter for the file is called once
 * and the entry is dropped. ShowGoodsPicture turns the outcome into the control's background
 * picture.
 */
#include "tools/goods_picture.h"

#include <array>
#include <map>
#include <system_error>
#include <utility>
#include <vector>

#include "core/digest_util.h"
#include "core/path_util.h"
#include "core/url_download.h"
#include "framework/base/string_util.h"
#include "framework/ui/control.h"
#include "platform/app_folders.h"
#include "tools/tools_road.h"

namespace {

constexpr const char* kFolder = "Order";
constexpr std::array<const char*, 6> kPictureExtensions = {"png", "jpg", "jpeg", "gif", "bmp", "webp"};

// The extension of the address's last path segment (query and fragment
// left out), lower case, when it names a picture kind; else empty.
std::string PictureExtension(const std::string& address) {
  // Example: "a/b.JPG?s=1#top" is cut to "a/b.JPG", then the segment "b.JPG", giving "jpg". A name
  // without a dot, or an unknown extension, gives empty.
  std::string path = address.substr(0, address.find_first_of("?#"));
  std::size_t slash = path.find_last_of('/');
  std::string segment = slash == std::string::npos ? path : path.substr(slash + 1);
  std::size_t dot = segment.find_last_of('.');
  if (dot == std::string::npos) return {};
  std::string extension = nbase::AsciiLower(segment.substr(dot + 1));
  for (const char* known : kPictureExtensions) {
    if (extension == known) return extension;
  }
  return {};
}

bool FileExists(const std::filesystem::path& file) {
  std::error_code error;
  return std::filesystem::is_regular_file(file, error);
}

// Waiters per copy on its way; touched on the UI thread only.
std::map<std::filesystem::path, std::vector<GoodsPictureDone>>& Pending() {
  // Allocated once and never freed, so the map outlives every caller.
  static auto* pending = new std::map<std::filesystem::path, std::vector<GoodsPictureDone>>;
  return *pending;
}

}  // namespace

std::string GoodsPictureUrl(const std::string& address) { return FullMediaUrl(address); }

std::filesystem::path GoodsPictureFile(const std::string& address) {
  if (address.empty()) return {};
  // The digest is taken over the full fetched address, so a relative and an absolute form of the
  // same picture share one file.
  std::string name = Md5HexUpper(GoodsPictureUrl(address));
  std::string extension = PictureExtension(address);
  if (!extension.empty()) name += "." + extension;
  return GetUserDataPath() / kFolder / name;
}

std::filesystem::path OverduePicturePath() {
  return GetExeDir() / "resources" / "themes" / "default" / "SysFile" / "Image" / "overdue.png";
}

GoodsPictureState RequestGoodsPicture(const std::string& address, GoodsPictureDone done) {
  std::filesystem::path file = GoodsPictureFile(address);
  if (file.empty()) return GoodsPictureState::kNone;
  // An existing copy is reported at once and done is not called.
  if (FileExists(file)) return GoodsPictureState::kReady;
  auto& pending = Pending();
  auto found = pending.find(file);
  if (found != pending.end()) {
    found->second.push_back(std::move(done));
    return GoodsPictureState::kFetching;
  }
  // The waiter is registered before posting. If posting fails, the entry is removed and done is
  // never called, and the caller sees kNone.
  pending[file].push_back(std::move(done));
  std::string url = GoodsPictureUrl(address);
  bool posted = PostToolsWork<bool>(
      ToolsRoad::kPictures,
      [url, file] {
        platform::CreateFolderPrivate(file.parent_path());
        // The download lands through a temporary file: a broken transfer
        // leaves no copy behind to be shown for ever.
        return URLDownload(url, nbase::UTF8ToUTF16(file.u8string()), DownloadUse::kPicture);
      },
      [file](bool ok) {
        auto& waiting = Pending();
        auto entry = waiting.find(file);
        if (entry == waiting.end()) return;
        // Callbacks are moved out and the entry erased before any runs, so a callback that
        // requests the same file again starts a new fetch instead of joining this finished one.
        std::vector<GoodsPictureDone> callbacks = std::move(entry->second);
        waiting.erase(entry);
        for (auto& callback : callbacks) {
          // Success needs both the download's result and the file being there now.
          if (callback) callback(ok && FileExists(file));
        }
      });
  if (!posted) {
    pending.erase(file);
    return GoodsPictureState::kNone;
  }
  return GoodsPictureState::kFetching;
}

void ShowGoodsPicture(ui::Control* picture, const std::string& address) {
  if (!picture) return;
  std::filesystem::path file = GoodsPictureFile(address);
  // Called directly for kReady and kNone, and through the control's weak callback for a fetch, so
  // a destroyed control is never touched.
  auto show = [picture, file](bool ok) {
    picture->SetBkImage(nbase::UTF8ToUTF16((ok ? file : OverduePicturePath()).u8string()));
  };
  switch (RequestGoodsPicture(address, picture->ToWeakCallback(show))) {
    case GoodsPictureState::kReady:
      show(true);
      break;
    case GoodsPictureState::kNone:
      show(false);
      break;
    case GoodsPictureState::kFetching:
      // While the download runs, the control shows no picture.
      picture->SetBkImage(L"");
      break;
  }
}
