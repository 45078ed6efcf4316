#include "main_window/head_image_fetcher.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <random>
#include <system_error>

#include "core/ffmpeg_convert.h"
#include "core/image_util.h"
#include "core/url_download.h"
#include "framework/base/logger.h"
#include "framework/base/string_util.h"
#include "framework/base/thread_manager.h"
#include "platform/app_folders.h"

namespace ui {

namespace {

constexpr const char* kLogSource = "head_image";
// A picture that ffmpeg has not turned into a JPEG by then never will be.
constexpr std::chrono::seconds kConvertLimit(20);

// A name no other conversion uses, so a file left by an earlier run (which
// the converter would take as already done) is never shown as the picture.
std::filesystem::path UniqueTemporary(const std::filesystem::path& beside) {
  static std::atomic<unsigned> counter{0};
  static const unsigned salt = std::random_device()();
  return beside.parent_path() / ("temp-" + std::to_string(getpid()) + "-" + std::to_string(salt) + "-" +
                                 std::to_string(counter.fetch_add(1)) + ".jpg");
}

}  // namespace

bool DownloadHeadImage(const std::string& url, const std::filesystem::path& path, const std::atomic<bool>* cancel) {
  platform::CreateFolderPrivate(path.parent_path());
  if (!URLDownload(url, nbase::UTF8ToUTF16(path.u8string()), DownloadUse::kPicture, cancel)) return false;
  if (GetImageType(path.u8string()) != 0) return true;
  std::error_code error;
  if (cancel && cancel->load()) {
    std::filesystem::remove(path, error);
    return false;
  }
  std::filesystem::path temporary = UniqueTemporary(path);
  bool converted = FfmpegConvert(path.u8string().c_str(), temporary.u8string().c_str(), kConvertLimit);
  std::filesystem::remove(path, error);
  if (converted) {
    std::filesystem::rename(temporary, path, error);
    if (!error) return true;
  }
  QLOG_WAR(kLogSource, L"a head picture could not be converted");
  std::filesystem::remove(temporary, error);
  return false;
}

void HeadImageFetcher::Fetch(std::string url, std::filesystem::path path, Done done) {
  road_.Post([url = std::move(url), path = std::move(path), done = std::move(done), cancel = road_.CancelFlag()] {
    const bool ok = DownloadHeadImage(url, path, cancel);
    nbase::ThreadManager::PostTask(nbase::kThreadUI, [done, ok] {
      if (done) done(ok);
    });
  });
}

}  // namespace ui
