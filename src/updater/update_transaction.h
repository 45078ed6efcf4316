#pragma once
// Changes to the installation folder that can be taken back: every file
// replaced or deleted is first moved to a backup folder, every file and
// folder added is remembered, and Rollback() restores the folder as it was.

#include <filesystem>
#include <string>
#include <vector>

namespace updater {

class UpdateTransaction {
 public:
  UpdateTransaction(std::filesystem::path install_folder, std::filesystem::path backup_folder);
  ~UpdateTransaction() = default;
  UpdateTransaction(const UpdateTransaction&) = delete;
  UpdateTransaction& operator=(const UpdateTransaction&) = delete;

  // Moves `source` to install folder + `relative`, creating the folders it
  // needs; a file already there goes to the backup first.
  [[nodiscard]] bool Put(const std::filesystem::path& relative, const std::filesystem::path& source);
  // Deletes install folder + `relative` (kept in the backup). A missing
  // file or a folder is skipped and counts as done.
  [[nodiscard]] bool Remove(const std::filesystem::path& relative);
  // Undoes every step, newest first. False when something could not be
  // restored (it is logged).
  bool Rollback();

 private:
  enum class Kind { kCreatedFolder, kAddedFile, kReplacedFile, kRemovedFile };
  struct Step {
    Kind kind;
    std::filesystem::path target;
    std::filesystem::path backup;
  };

  bool MakeParents(const std::filesystem::path& relative);
  bool SaveToBackup(const std::filesystem::path& relative, std::filesystem::path* backup);

  std::filesystem::path install_;
  std::filesystem::path backup_;
  std::vector<Step> steps_;
};

// rename(2), or copy + fsync + rename + unlink when the two paths lie on
// different file systems. Links are moved as links.
bool MoveReplacing(const std::filesystem::path& source, const std::filesystem::path& target);

}  // namespace updater
