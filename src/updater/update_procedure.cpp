/*
 * Runs one update from start to end on the worker thread. Run resolves the work folder, takes back
 * any unfinished earlier update, ends running clients, downloads the list and reads its config.
 * FetchAndUnpack then stages the archive, ReadFileLists reads the lists, and ApplyUpdate checks
 * them and moves files in through a transaction. Progress climbs through 10, 60, 80 and 100. Each
 * failure goes through Fail, which sets the failure_ and state_ that the window polls. RequestStop
 * wakes Pause, so Run returns kStopped at the next pause, and every pause comes before the apply.
 */
#include "updater/update_procedure.h"

#include <sys/stat.h>

#include <set>
#include <system_error>
#include <thread>

#include "framework/base/logger.h"
#include "framework/base/string_util.h"
#include "platform/app_folders.h"
#include "platform/process.h"
#include "updater/update_download.h"
#include "updater/update_journal.h"
#include "updater/update_paths.h"
#include "updater/update_transaction.h"
#include "updater/zip_reader.h"

namespace updater {

namespace fs = std::filesystem;

namespace {

// The folder under the work folder that holds the unpacked archive; FetchAndUnpack empties it and
// fills it again on each run.
constexpr const char* kStagingFolder = "files";
// Longest list entry the list format ever carried (a 256-character buffer).
constexpr std::size_t kMaxEntryLength = 255;

// lstat does not follow links, so a symbolic link staged in place of a file counts as missing, and
// CheckLists refuses the entry.
bool IsRegularFile(const fs::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

UpdateProcedure::UpdateProcedure(UpdateOptions options) : options_(std::move(options)) {}

fs::path UpdateProcedure::staging_folder() const { return options_.work_folder / kStagingFolder; }

std::string UpdateProcedure::Url(const char* remote_path) const {
  return "http://" + options_.update_host + ":" + std::to_string(options_.update_port) + remote_path;
}

// stop_ is set under the lock before notifying, so a Pause that has just tested the predicate
// cannot miss the wake-up; stop_ is also handed to DownloadToFile.
void UpdateProcedure::RequestStop() {
  {
    std::lock_guard<std::mutex> lock(stop_lock_);
    stop_ = true;
  }
  stop_cv_.notify_all();
}

// Waits up to `duration` and ends early once stop_ is set. It returns true to carry on, and false
// when a stop was asked for, whether before the wait or during it.
bool UpdateProcedure::Pause(std::chrono::milliseconds duration) {
  std::unique_lock<std::mutex> lock(stop_lock_);
  stop_cv_.wait_for(lock, duration, [this] { return stop_.load(); });
  return !stop_;
}

// Returns kFailed so Run can hand the result back directly as its final state.
UpdateState UpdateProcedure::Fail(UpdateFailure failure) {
  QLOG_ERR("updater", L"update failed, step {0}, progress {1}") << static_cast<int>(failure) << progress_.load();
  failure_ = failure;
  state_ = UpdateState::kFailed;
  return UpdateState::kFailed;
}

// Counts only the clients that ended within end_grace. Any others are logged and left running, and
// the update goes on regardless.
int UpdateProcedure::EndRunningClients() {
  fs::path client = options_.install_folder / kClientProgramName;
  int ended = 0;
  for (int pid : platform::FindProcessesByExecutable(client)) {
    if (platform::EndProcess(pid, options_.end_grace)) {
      ++ended;
    } else {
      QLOG_WAR("updater", L"client {0} did not end") << pid;
    }
  }
  return ended;
}

bool UpdateProcedure::StartClient(const fs::path& install_folder) {
  fs::path client = install_folder / kClientProgramName;
  QLOG_APP("updater", L"starting {0}") << client.string();
  return platform::StartDetached({client.string()});
}

// Polls every 100 ms. A client still found after closing_grace counts as running, and true is
// returned without starting a second one. With a grace of 0, the first check that finds a client
// returns at once.
bool UpdateProcedure::StartClientUnlessRunning(const fs::path& install_folder,
                                               std::chrono::milliseconds closing_grace) {
  fs::path client = install_folder / kClientProgramName;
  auto until = std::chrono::steady_clock::now() + closing_grace;
  while (!platform::FindProcessesByExecutable(client).empty()) {
    if (std::chrono::steady_clock::now() >= until) {
      QLOG_APP("updater", L"the client runs already");
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return StartClient(install_folder);
}

bool UpdateProcedure::FetchAndUnpack() {
  fs::path archive = options_.work_folder / kArchiveFileName;
  if (DownloadToFile(Url(kArchiveRemotePath), archive, options_.max_download_bytes, &stop_) != DownloadResult::kOk) {
    Fail(UpdateFailure::kArchiveDownload);
    return false;
  }
  fs::path staging = staging_folder();
  // The staging folder is emptied first so that files left from an earlier run cannot pass as part
  // of this archive.
  DeleteFolderTree(staging);
  if (!CreateFolderPath(staging)) {
    Fail(UpdateFailure::kWorkFolder);
    return false;
  }
  auto reader = ZipReader::Open(archive, staging);
  if (!reader) {
    Fail(UpdateFailure::kArchiveDamaged);
    return false;
  }
  reader->SetSizeLimit(options_.max_unpacked_bytes);
  ZipEntryInfo count;
  // Index -1 asks about the archive as a whole; the index field it fills is taken as the number of
  // entries to extract.
  if (reader->GetEntry(-1, &count) != kZipOk) {
    Fail(UpdateFailure::kArchiveDamaged);
    return false;
  }
  // One bad entry spoils the whole archive: a partial set of new files can
  // leave a client that does not start.
  for (int i = 0; i < count.index; ++i) {
    ZipResult result = reader->ExtractEntry(i);
    if (result != kZipOk) {
      QLOG_ERR("updater", L"archive entry {0} refused, code {1}") << i << static_cast<unsigned>(result);
      Fail(UpdateFailure::kArchiveDamaged);
      return false;
    }
  }
  return true;
}

// Only reads. Progress moves to 80 even when lists_.refused is set, because the refusal is acted
// on later, by CheckLists inside ApplyUpdate.
bool UpdateProcedure::ReadFileLists(const fs::path& list_file) {
  updater::ReadFileLists(list_file, &lists_, &config_);
  progress_ = 80;
  return true;
}

// Checks run in order: the list refusal, then each new, updated and deleted entry, then afile,
// then sfile and setupCmd when setup is set; the first failure fills `reason` and ends the check.
// Files to be moved in must be regular files in staging, while deletions only need a safe name.
bool UpdateProcedure::CheckLists(std::wstring* reason) const {
  if (!lists_.refused.empty()) {
    *reason = lists_.refused;
    return false;
  }
  fs::path staging = staging_folder();
  auto check_entry = [&](const std::wstring& entry, bool needs_source) {
    // An empty entry names the folders themselves; it never changed
    // anything and is passed over.
    if (entry.empty()) return true;
    // An entry over 255 characters is refused whole; cutting it would name another file.
    if (entry.size() > kMaxEntryLength || SafeRelativePath(entry).empty()) {
      *reason = L"unsafe entry: " + entry;
      return false;
    }
    if (needs_source && !IsRegularFile(staging / SafeRelativePath(entry))) {
      *reason = L"Source file not found: " + entry;
      return false;
    }
    return true;
  };
  for (const auto& e : lists_.new_files)
    if (!check_entry(e, true)) return false;
  for (const auto& e : lists_.updated_files)
    if (!check_entry(e, true)) return false;
  for (const auto& e : lists_.deleted_files)
    if (!check_entry(e, false)) return false;
  if (!check_entry(config_.afile, true)) return false;
  if (config_.setup) {
    if (!check_entry(config_.sfile, true)) return false;
    // The program started must be one this very archive brought in.
    fs::path command = SafeRelativePath(config_.setupCmd);
    std::set<fs::path> installed = {SafeRelativePath(config_.sfile)};
    if (!config_.afile.empty()) installed.insert(SafeRelativePath(config_.afile));
    for (const auto& e : lists_.new_files) installed.insert(SafeRelativePath(e));
    for (const auto& e : lists_.updated_files) installed.insert(SafeRelativePath(e));
    if (command.empty() || !installed.count(command)) {
      *reason = L"setup program not from the archive: " + config_.setupCmd;
      return false;
    }
  }
  return true;
}

// Nothing in the installation changes until CheckLists passes. From Begin on, every failure rolls
// back before Fail is called.
bool UpdateProcedure::ApplyUpdate() {
  std::wstring reason;
  if (!CheckLists(&reason)) {
    QLOG_ERR("updater", L"update list refused: {0}") << reason;
    Fail(UpdateFailure::kListRefused);
    return false;
  }
  QLOG_APP("updater", L"dirPath: {0}") << options_.install_folder.string();
  QLOG_APP("updater", L"updataPath: {0}") << options_.work_folder.string();
  fs::path staging = staging_folder();
  UpdateTransaction transaction(options_.install_folder, options_.work_folder);
  transaction.set_after_move(options_.after_move);
  if (!transaction.Begin()) {
    Fail(UpdateFailure::kApplyFailed);
    return false;
  }

  bool ok = true;
  // A file named twice (new and updated, or also as setup or application
  // file) was moved in the first time; its staged copy is gone.
  std::set<fs::path> moved;
  // Once `ok` is false, every later put is skipped, so the first failed move leads straight to the
  // rollback below.
  auto put = [&](const std::wstring& entry) {
    if (!ok || entry.empty()) return;
    fs::path relative = SafeRelativePath(entry);
    // For example, "a.dll" in both the new and the updated lists is put once.
    if (!moved.insert(relative).second) return;
    ok = transaction.Put(relative, staging / relative);
  };
  for (const auto& e : lists_.new_files) put(e);
  for (const auto& e : lists_.updated_files) put(e);
  // Deletions run only after all new and updated files are in, and they share the same `ok` chain.
  for (const auto& e : lists_.deleted_files) {
    if (!ok) break;
    if (!e.empty()) ok = transaction.Remove(SafeRelativePath(e));
  }
  // The application file goes in before any setup program starts: once one
  // has started the work folder is deleted and there is nothing left to move.
  if (config_.setup) put(config_.sfile);
  put(config_.afile);
  if (!ok) {
    transaction.Rollback();
    Fail(UpdateFailure::kApplyFailed);
    return false;
  }

  // Commit waits until the setup program has started; if it cannot start, the moved files are
  // rolled back.
  if (config_.setup) {
    fs::path program = options_.install_folder / SafeRelativePath(config_.setupCmd);
    QLOG_APP("updater", L"starting setup {0}") << program.string();
    if (!platform::StartDetached({program.string()})) {
      QLOG_ERR("updater", L"启动程序失败，错误代码：{0}") << errno;
      transaction.Rollback();
      Fail(UpdateFailure::kSetupFailed);
      return false;
    }
    transaction.Commit();
    // Progress stays below 100; the session treats kSetupStarted as a terminal event of its own.
    state_ = UpdateState::kSetupStarted;
    return true;
  }
  transaction.Commit();
  progress_ = 100;
  state_ = UpdateState::kUpdated;
  return true;
}

UpdateState UpdateProcedure::Run() {
  // Both folders must be given, and the work folder must exist or be made privately, before
  // anything is downloaded.
  if (options_.install_folder.empty() || options_.work_folder.empty() ||
      !platform::CreateFolderPrivate(options_.work_folder)) {
    return Fail(UpdateFailure::kWorkFolder);
  }
  {
    // The way to the work folder may pass links (a home folder under
    // /var/home); the folders made inside it must not, so they are made
    // from its resolved path.
    std::error_code ec;
    fs::path resolved = fs::canonical(options_.work_folder, ec);
    if (ec) return Fail(UpdateFailure::kWorkFolder);
    options_.work_folder = resolved;
  }
  // While an update ended half way cannot be taken back, its backups are
  // all that is left of the old files: nothing here may touch them.
  RollbackResult rollback = RollBackUnfinishedUpdate(options_.install_folder, options_.work_folder);
  // These three results stop the run; any other result lets it go on.
  if (rollback == RollbackResult::kFailed || rollback == RollbackResult::kForeign ||
      rollback == RollbackResult::kBusy)
    return Fail(UpdateFailure::kUnfinishedRollback);
  if (options_.end_clients) {
    int ended = EndRunningClients();
    QLOG_APP("updater", L"clients ended: {0}") << ended;
  }
  // This pause is also the first point where a stop request is honoured.
  if (!Pause(options_.pause_after_end)) return Fail(UpdateFailure::kStopped);

  fs::path list_file = options_.work_folder / kListFileName;
  if (DownloadToFile(Url(kListRemotePath), list_file, options_.max_download_bytes, &stop_) != DownloadResult::kOk)
    return Fail(UpdateFailure::kListDownload);
  progress_ = 10;
  if (!Pause(options_.pause_after_list)) return Fail(UpdateFailure::kStopped);
  // The config is read from the list before the archive is fetched.
  ReadUpdateConfig(list_file, &config_);

  // FetchAndUnpack has already called Fail, so state_ holds kFailed here.
  if (!FetchAndUnpack()) return state_;
  progress_ = 60;
  if (!Pause(options_.pause_after_extract)) return Fail(UpdateFailure::kStopped);

  ReadFileLists(list_file);
  if (!Pause(options_.pause_after_lists)) return Fail(UpdateFailure::kStopped);

  // The result can be dropped, because ApplyUpdate has set state_ to kUpdated, kSetupStarted or
  // kFailed.
  ApplyUpdate();
  return state_;
}

}  // namespace updater
