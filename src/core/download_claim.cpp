#include "core/download_claim.h"

#include <map>
#include <mutex>
#include <system_error>
#include <utility>
#include <vector>

#include "framework/base/string_util.h"
#include "platform/app_folders.h"

namespace fs = std::filesystem;

namespace {

using Waiters = std::vector<std::function<void(bool)>>;

// The targets being fetched, each with who waits for it. Never freed: a
// worker may still end a download while the process exits.
struct Registry {
  std::mutex lock;
  std::map<fs::path, Waiters> running;
};
Registry& Claims() {
  static auto* registry = new Registry;
  return *registry;
}

bool IsThere(const fs::path& target) {
  std::error_code error;
  return fs::is_regular_file(target, error);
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
    platform::CreateFolderPrivate(target_.parent_path());
    ok = URLDownload(url, nbase::UTF8ToUTF16(target_.u8string()), use, cancel);
  }
  End(ok);
  return ok;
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
