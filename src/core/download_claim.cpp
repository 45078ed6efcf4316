#include "core/download_claim.h"

#include <map>
#include <mutex>
#include <system_error>
#include <utility>
#include <vector>

#include "framework/base/logger.h"
#include "platform/app_folders.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kLogSource = "download_claim";

using Waiters = std::vector<std::function<void(bool)>>;

// The targets being fetched, each with who waits for it, and those whose
// last download found no room on the disk. Never freed: a worker may still
// end a download while the process exits.
struct Registry {
  std::mutex lock;
  std::map<fs::path, Waiters> running;
  std::vector<ShortOfSpaceDownload> short_of_space;
};
Registry& Claims() {
  static auto* registry = new Registry;
  return *registry;
}

bool IsThere(const fs::path& target) {
  std::error_code error;
  return fs::is_regular_file(target, error);
}

// Under the lock.
std::vector<ShortOfSpaceDownload>::iterator FindShortOfSpace(const fs::path& target) {
  std::vector<ShortOfSpaceDownload>& all = Claims().short_of_space;
  for (auto it = all.begin(); it != all.end(); ++it) {
    if (it->target == target) return it;
  }
  return all.end();
}

// What the target's last download says of the disk: remembered while it
// failed for want of space, forgotten once it ended any other way.
void NoteRoom(const fs::path& target, const std::string& url, DownloadUse use, bool short_of_space) {
  std::lock_guard<std::mutex> guard(Claims().lock);
  auto known = FindShortOfSpace(target);
  if (!short_of_space) {
    if (known != Claims().short_of_space.end()) Claims().short_of_space.erase(known);
  } else if (known == Claims().short_of_space.end()) {
    Claims().short_of_space.push_back({target, url, use});
  }
}

}  // namespace

std::shared_ptr<DownloadClaim> DownloadClaim::Take(const fs::path& target) {
  std::lock_guard<std::mutex> guard(Claims().lock);
  if (!Claims().running.emplace(target, Waiters()).second) return nullptr;
  return std::shared_ptr<DownloadClaim>(new DownloadClaim(target));
}

DownloadClaim::~DownloadClaim() {
  // A job dropped unrun: its waiters hear of it all the same.
  End(IsThere(target_));
}

bool DownloadClaim::Fetch(const std::string& url, DownloadUse use, const std::atomic<bool>* cancel) {
  bool ok = IsThere(target_);
  if (!ok && !url.empty()) {
    ok = Download(url, use, cancel, nullptr).ok();
  } else if (ok) {
    NoteRoom(target_, url, use, false);
  }
  End(ok);
  return ok;
}

platform::DownloadOutcome DownloadClaim::FetchAgain(const std::string& url, DownloadUse use,
                                                    const std::atomic<bool>* cancel, DownloadProgress progress) {
  platform::DownloadOutcome outcome = Download(url, use, cancel, std::move(progress));
  End(outcome.ok());
  return outcome;
}

platform::DownloadOutcome DownloadClaim::Download(const std::string& url, DownloadUse use,
                                                  const std::atomic<bool>* cancel, DownloadProgress progress) {
  platform::CreateFolderPrivate(target_.parent_path());
  platform::DownloadOutcome outcome = DownloadMedia(url, target_, use, cancel, std::move(progress));
  if (outcome.short_of_space) QLOG_WAR(kLogSource, L"no room on the disk for a download; it is tried again later");
  NoteRoom(target_, url, use, outcome.short_of_space);
  return outcome;
}

void DownloadClaim::End(bool ok) {
  if (ended_.exchange(true)) return;
  Waiters waiters;
  {
    std::lock_guard<std::mutex> guard(Claims().lock);
    auto running = Claims().running.find(target_);
    if (running == Claims().running.end()) return;
    waiters = std::move(running->second);
    Claims().running.erase(running);
  }
  // Outside the lock: a waiter may take a claim of its own.
  for (auto& then : waiters) then(ok);
}

bool WhenDownloaded(const fs::path& target, std::function<void(bool)> then) {
  std::lock_guard<std::mutex> guard(Claims().lock);
  auto running = Claims().running.find(target);
  if (running == Claims().running.end()) return false;
  running->second.push_back(std::move(then));
  return true;
}

void DownloadOnce(const std::string& url, const fs::path& target, DownloadUse use, std::function<void(bool)> then) {
  if (IsThere(target)) return then(true);
  if (std::shared_ptr<DownloadClaim> claim = DownloadClaim::Take(target)) return then(claim->Fetch(url, use));
  if (WhenDownloaded(target, then)) return;
  // The other download ended between the two looks.
  then(IsThere(target));
}

bool FailedShortOfSpace(const fs::path& target) {
  std::lock_guard<std::mutex> guard(Claims().lock);
  return FindShortOfSpace(target) != Claims().short_of_space.end();
}

std::vector<ShortOfSpaceDownload> DownloadsShortOfSpace() {
  std::lock_guard<std::mutex> guard(Claims().lock);
  return Claims().short_of_space;
}
