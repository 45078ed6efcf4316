#pragma once
// The update itself, run once on a worker thread: end the running clients,
// fetch the update list and archive into the work folder, unpack and check
// everything there, and only then change the installation folder, keeping a
// copy of all it replaces so a failure puts the old files back.
//
// The window only reads progress() and state(); nothing here touches a
// control, so the whole road runs in tests without a window.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <condition_variable>
#include <functional>
#include <string>

#include "updater/update_list.h"

namespace updater {

// File names in the work folder and on the update host.
constexpr const char* kListRemotePath = "/updataConfigmall.ini";
constexpr const char* kArchiveRemotePath = "/updatemall.zip";
constexpr const char* kListFileName = "updatamallConfig.ini";
constexpr const char* kArchiveFileName = "updatemall.zip";
constexpr const char* kClientProgramName = "Orvanta";

struct UpdateOptions {
  std::filesystem::path install_folder;
  std::filesystem::path work_folder;
  std::string update_host = "127.0.0.1";
  int update_port = 2025;
  // Pauses between the steps, so each progress step can be seen.
  std::chrono::milliseconds pause_after_end{500};
  std::chrono::milliseconds pause_after_list{1000};
  std::chrono::milliseconds pause_after_extract{5000};
  std::chrono::milliseconds pause_after_lists{2000};
  // How long a client may take to end after SIGTERM.
  std::chrono::milliseconds end_grace{3000};
  std::uint64_t max_download_bytes = 512ull * 1024 * 1024;
  std::uint64_t max_unpacked_bytes = 512ull * 1024 * 1024;
  bool end_clients = true;
  // Called after every file moved into or out of the installation, with the
  // number moved so far; tests end the process there.
  std::function<void(int moves)> after_move;
};

enum class UpdateState {
  kRunning,
  kUpdated,       // progress reached 100
  kSetupStarted,  // a setup program took over; the client is not started
  kFailed,        // the installation is as it was before
};

enum class UpdateFailure {
  kNone,
  kWorkFolder,       // the work folder cannot be made
  kListDownload,     // the update list did not arrive whole
  kArchiveDownload,  // the archive did not arrive whole
  kArchiveDamaged,   // not an archive, a damaged or refused entry, too large
  kListRefused,      // a list entry leaves the installation or names a missing file, or a list names more than it gives
  kApplyFailed,      // changing the installation failed; it was restored
  kSetupFailed,      // the setup program could not be started; restored
  kStopped,          // the window closed before the installation was touched
  kUnfinishedRollback,  // an earlier update ended half way could not be taken back
};

class UpdateProcedure {
 public:
  explicit UpdateProcedure(UpdateOptions options);

  // The worker's body. Returns the final state.
  UpdateState Run();
  // Makes pauses end at once and Run() stop before the installation is
  // touched; a running apply finishes (or rolls back) first.
  void RequestStop();

  int progress() const { return progress_.load(); }
  UpdateState state() const { return state_.load(); }
  UpdateFailure failure() const { return failure_.load(); }

  // The steps, public so they can be checked one by one.
  bool ReadFileLists(const std::filesystem::path& list_file);
  // Applies the lists read last from the staged files; on failure the
  // installation is restored.
  bool ApplyUpdate();
  // Ends our own user's processes running this installation's client.
  int EndRunningClients();

  const UpdateFileLists& lists() const { return lists_; }
  const UpdateConfig& config() const { return config_; }
  std::filesystem::path staging_folder() const;

  // Starts install folder + the client program, detached.
  static bool StartClient(const std::filesystem::path& install_folder);
  // Starts the client unless one of this installation runs. The client
  // starts Update on its way out, so one still running is given
  // `closing_grace` to end before it counts as running: long, since a
  // client that takes longer to close would leave the agent without one,
  // and a loaded machine closes it in many seconds.
  static bool StartClientUnlessRunning(const std::filesystem::path& install_folder,
                                       std::chrono::milliseconds closing_grace = std::chrono::seconds(30));

 private:
  UpdateState Fail(UpdateFailure failure);
  bool Pause(std::chrono::milliseconds duration);
  bool FetchAndUnpack();
  bool CheckLists(std::wstring* reason) const;
  std::string Url(const char* remote_path) const;

  UpdateOptions options_;
  UpdateConfig config_;
  UpdateFileLists lists_;
  std::atomic<int> progress_{0};
  std::atomic<UpdateState> state_{UpdateState::kRunning};
  std::atomic<UpdateFailure> failure_{UpdateFailure::kNone};
  std::atomic<bool> stop_{false};
  std::mutex stop_lock_;
  std::condition_variable stop_cv_;
};

}  // namespace updater
