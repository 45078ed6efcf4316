#pragma once
// One download at a time into a local file. The receive pipeline and the
// bubble showing the same message may both want a file: whoever comes
// while its download runs is told of its end instead of fetching it again.
// The claims also keep, for the program's run, the files whose last
// download failed for want of space, so they are fetched again once the
// disk takes writes.

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/url_download.h"

// The right to fetch one target, taken on any thread. It ends once: by
// Fetch, FetchAgain or End, or by the destructor for a job dropped before it
// ran; each way tells everyone waiting for the target.
class DownloadClaim {
 public:
  // Null when a download of target runs already.
  static std::shared_ptr<DownloadClaim> Take(const std::filesystem::path& target);
  ~DownloadClaim();
  DownloadClaim(const DownloadClaim&) = delete;
  DownloadClaim& operator=(const DownloadClaim&) = delete;

  const std::filesystem::path& target() const { return target_; }
  // Blocking, on a worker: fetches url into the target (its folder made
  // first) unless a file is there already, then ends the claim. True when
  // the file is there.
  bool Fetch(const std::string& url, DownloadUse use, const std::atomic<bool>* cancel = nullptr);
  // Blocking, on a worker: fetches url into the target whether a file is
  // there or not (its folder made first), then ends the claim.
  platform::DownloadOutcome FetchAgain(const std::string& url, DownloadUse use, const std::atomic<bool>* cancel,
                                       DownloadProgress progress);
  void End(bool ok);

 private:
  explicit DownloadClaim(std::filesystem::path target) : target_(std::move(target)) {}
  platform::DownloadOutcome Download(const std::string& url, DownloadUse use, const std::atomic<bool>* cancel,
                                     DownloadProgress progress);

  std::filesystem::path target_;
  std::atomic<bool> ended_{false};
};

// While a download of target runs: keeps then for its end and returns true;
// then(ok) runs on the thread that ends it. Without one: false, then unused.
bool WhenDownloaded(const std::filesystem::path& target, std::function<void(bool ok)> then);

// Blocking, on a worker: then(true) at once when target is there; else
// fetches it from url, or waits for the download of it that runs already,
// and then(ok) once it ended (on the thread that ended it).
void DownloadOnce(const std::string& url, const std::filesystem::path& target, DownloadUse use,
                  std::function<void(bool ok)> then);

// A target whose last download through a claim failed for want of space,
// with what it is fetched from.
struct ShortOfSpaceDownload {
  std::filesystem::path target;
  std::string url;
  DownloadUse use = DownloadUse::kFile;
};
// True while target's last download failed for want of space (until a
// download of it ends otherwise).
bool FailedShortOfSpace(const std::filesystem::path& target);
// Every such target, oldest first.
std::vector<ShortOfSpaceDownload> DownloadsShortOfSpace();
