#pragma once
// The apply's undo steps on disk, so that an update ended half way (a kill,
// a power cut) is taken back by the next start of Update or of the client.
// Each step is written and synced before the move it describes; the
// rollback reads them newest first and acts only on names that stay inside
// the installation and the backup folder. The applying Update holds a lock
// on the journal, so a client started meanwhile leaves it alone.

#include <filesystem>
#include <memory>

namespace updater {

constexpr const char* kJournalFileName = "apply.journal";
constexpr const char* kBackupFolderName = "backup";

enum class JournalStep : char {
  kCreatedFolder = 'D',
  kAddedFile = 'A',
  kReplacedFile = 'R',  // the old file went to the backup, a new one came in
  kRemovedFile = 'X',   // the old file went to the backup
};

enum class RollbackResult {
  kNothing,   // no journal
  kRestored,  // every step taken back; journal and backups are gone
  kFailed,    // a step could not be taken back or was refused; journal and backups kept
  kForeign,   // the journal belongs to another installation and was left alone
  kBusy,      // an update is applying right now
};

class UpdateJournal {
 public:
  // Starts the journal of an apply to `install_folder` in `work_folder`,
  // emptying a backup folder left by an update that stood. Null when a
  // journal is already there (an unfinished rollback: its backups must
  // stay) or the file cannot be written and synced.
  [[nodiscard]] static std::unique_ptr<UpdateJournal> Begin(const std::filesystem::path& install_folder,
                                                            const std::filesystem::path& work_folder);
  ~UpdateJournal();
  UpdateJournal(const UpdateJournal&) = delete;
  UpdateJournal& operator=(const UpdateJournal&) = delete;

  // Appends one step and syncs it. `target` is relative to the
  // installation, `backup` to the backup folder.
  [[nodiscard]] bool Record(JournalStep step, const std::filesystem::path& target,
                            const std::filesystem::path& backup = {});
  // The update stands: the journal is deleted and the deletion synced.
  bool Commit();
  // Takes the apply back from this journal, still holding its lock.
  RollbackResult RollBack(const std::filesystem::path& install_folder, const std::filesystem::path& work_folder);
  // Closes the file (and so unlocks it), leaving it for
  // RollBackUnfinishedUpdate.
  void Close();

  const std::filesystem::path& backup_folder() const { return backup_; }

 private:
  friend RollbackResult RollBackUnfinishedUpdate(const std::filesystem::path&, const std::filesystem::path&);
  UpdateJournal(int fd, std::filesystem::path file, std::filesystem::path backup);
  static RollbackResult RollBackLocked(int fd, const std::filesystem::path& file,
                                       const std::filesystem::path& install_folder,
                                       const std::filesystem::path& work_folder);

  int fd_;
  std::filesystem::path file_;
  std::filesystem::path backup_;
};

// Takes back, newest step first, the apply recorded in `work_folder`'s
// journal. Steps naming anything outside the installation or the backup
// folder (after links are resolved) are refused and logged. Safe to run
// again after it was itself interrupted.
RollbackResult RollBackUnfinishedUpdate(const std::filesystem::path& install_folder,
                                        const std::filesystem::path& work_folder);

// fsync(2) on a folder, so renames in it survive a power cut.
bool SyncFolder(const std::filesystem::path& folder);

}  // namespace updater
