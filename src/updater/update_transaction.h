#pragma once
// Changes to the installation folder that can be taken back: every file
// replaced or deleted is first moved to a backup folder, every step is in
// the journal before it is taken, and Rollback() restores the folder as it
// was, as the next start does after a kill.

#include <filesystem>
#include <functional>
#include <memory>

namespace updater {

class UpdateJournal;
enum class JournalStep : char;

class UpdateTransaction {
 public:
  // The backup folder and the journal live in `work_folder`.
  UpdateTransaction(std::filesystem::path install_folder, std::filesystem::path work_folder);
  ~UpdateTransaction();
  UpdateTransaction(const UpdateTransaction&) = delete;
  UpdateTransaction& operator=(const UpdateTransaction&) = delete;

  // Starts the journal; nothing may be moved before it stands.
  [[nodiscard]] bool Begin();
  // Moves `source` to install folder + `relative`, creating the folders it
  // needs; a file already there goes to the backup first.
  [[nodiscard]] bool Put(const std::filesystem::path& relative, const std::filesystem::path& source);
  // Deletes install folder + `relative` (kept in the backup). A missing
  // file or a folder is skipped and counts as done.
  [[nodiscard]] bool Remove(const std::filesystem::path& relative);
  // The update stands; the journal goes.
  bool Commit();
  // Undoes every step, newest first, from the journal. False when
  // something could not be restored (it is logged, and the journal stays
  // for the next start).
  bool Rollback();

  void set_after_move(std::function<void(int moves)> hook) { after_move_ = std::move(hook); }

 private:
  bool MakeParents(const std::filesystem::path& relative);
  bool SaveToBackup(JournalStep step, const std::filesystem::path& relative);
  bool Move(const std::filesystem::path& source, const std::filesystem::path& target);

  std::filesystem::path install_;
  std::filesystem::path work_;
  std::unique_ptr<UpdateJournal> journal_;
  std::function<void(int moves)> after_move_;
  int moves_ = 0;
};

// rename(2), or copy + fsync + rename + unlink when the two paths lie on
// different file systems. Links are moved as links.
bool MoveReplacing(const std::filesystem::path& source, const std::filesystem::path& target);

}  // namespace updater
