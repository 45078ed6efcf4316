/*
 * Applies file changes to an installation folder so they can be undone. Begin opens a journal in
 * the work folder. Put and Remove record each step in the journal before touching the folder, and
 * move any file about to be overwritten or deleted into the journal's backup folder first. Every
 * move goes through MoveReplacing, syncs the parent folders and advances a counter passed to the
 * after-move hook. Commit or Rollback hands the journal its outcome and drops it, after which Put
 * and Remove fail.
 */
#include "updater/update_transaction.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "framework/base/logger.h"
#include "platform/local_name.h"
#include "updater/update_journal.h"
#include "updater/update_paths.h"

namespace updater {

namespace fs = std::filesystem;

namespace {

// Copies into a fresh temporary file beside the target, sets its permission bits, fsyncs it and
// only then renames it over the target. The target is therefore either the old file or the
// complete new one, and on any failure the temporary file is unlinked.
bool CopyFileDurably(const fs::path& source, const fs::path& target, mode_t mode) {
  int in = ::open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (in < 0) return false;
  // A name of its own that fits beside a target of the longest name.
  fs::path temp;
  int out = platform::CreateTemporarySibling(target, &temp);
  if (out < 0) {
    ::close(in);
    return false;
  }
  bool ok = true;
  std::vector<char> buffer(64 * 1024);
  for (;;) {
    ssize_t n = ::read(in, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ok = false;
      break;
    }
    if (n == 0) break;
    for (ssize_t done = 0; done < n;) {
      ssize_t w = ::write(out, buffer.data() + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) {
        ok = false;
        break;
      }
      done += w;
    }
    if (!ok) break;
  }
  ::close(in);
  // mode & 0777 strips the file-type, set-id and sticky bits from st_mode; e.g. a regular file
  // with 0100755 gets 0755.
  if (ok && (::fchmod(out, mode & 0777) != 0 || ::fsync(out) != 0)) ok = false;
  if (::close(out) != 0) ok = false;
  if (ok && ::rename(temp.c_str(), target.c_str()) != 0) ok = false;
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

}  // namespace

bool MoveReplacing(const fs::path& source, const fs::path& target) {
  // A rename on one file system replaces the target at once; only EXDEV, meaning different file
  // systems, falls through to copying.
  if (::rename(source.c_str(), target.c_str()) == 0) return true;
  if (errno != EXDEV) return false;
  struct stat st {};
  if (::lstat(source.c_str(), &st) != 0) return false;
  // A link is recreated with the same contents rather than followed, so the copy never reads
  // through it; the old target is unlinked first because symlink fails on an existing name.
  if (S_ISLNK(st.st_mode)) {
    std::error_code ec;
    fs::path link = fs::read_symlink(source, ec);
    if (ec) return false;
    ::unlink(target.c_str());
    if (::symlink(link.c_str(), target.c_str()) != 0) return false;
  } else if (!S_ISREG(st.st_mode) || !CopyFileDurably(source, target, st.st_mode)) {
    return false;
  }
  // The source goes only after its copy stands; if this unlink fails the result is false although
  // the target already holds the new file.
  return ::unlink(source.c_str()) == 0;
}

UpdateTransaction::UpdateTransaction(fs::path install_folder, fs::path work_folder)
    : install_(std::move(install_folder)), work_(std::move(work_folder)) {}

// A transaction dropped without Commit or Rollback leaves its journal for
// the next start to take back.
UpdateTransaction::~UpdateTransaction() = default;

bool UpdateTransaction::Begin() {
  journal_ = UpdateJournal::Begin(install_, work_);
  return journal_ != nullptr;
}

bool UpdateTransaction::Move(const fs::path& source, const fs::path& target) {
  if (!MoveReplacing(source, target)) {
    QLOG_WAR("updater", L"cannot move {0} to {1}") << source.string() << target.string();
    return false;
  }
  SyncFolder(target.parent_path());
  SyncFolder(source.parent_path());
  // Counts every successful move of the transaction, backup moves included; the hook receives the
  // running total.
  ++moves_;
  if (after_move_) after_move_(moves_);
  return true;
}

bool UpdateTransaction::MakeParents(const fs::path& relative) {
  fs::path walked = install_;
  fs::path walked_relative;
  // Checks each parent in turn, e.g. for "a/b/c.txt" install/a then install/a/b, and creates only
  // the ones that do not exist.
  for (const fs::path& part : relative.parent_path()) {
    walked /= part;
    walked_relative /= part;
    struct stat st {};
    if (::lstat(walked.c_str(), &st) == 0) {
      // A link on the way could send the file anywhere.
      if (!S_ISDIR(st.st_mode)) {
        QLOG_WAR("updater", L"not a folder: {0}") << walked.string();
        return false;
      }
      continue;
    }
    // Recorded before mkdir so a rollback can remove the folder; a folder that already existed is
    // never recorded and so is kept.
    if (!journal_->Record(JournalStep::kCreatedFolder, walked_relative)) return false;
    if (::mkdir(walked.c_str(), 0755) != 0) {
      QLOG_WAR("updater", L"cannot create folder {0}") << walked.string();
      return false;
    }
    SyncFolder(walked.parent_path());
  }
  return true;
}

bool UpdateTransaction::SaveToBackup(JournalStep step, const fs::path& relative) {
  const fs::path& backup_folder = journal_->backup_folder();
  fs::path saved = relative;
  if (!CreateFolderPath((backup_folder / saved).parent_path())) return false;
  // A file saved before under this name (replaced, then deleted) must keep
  // its copy: the rollback needs the oldest one.
  struct stat st {};
  // Tries the plain name, then the name with ".1", ".2" and so on until the backup has no such
  // entry, so no earlier copy is overwritten.
  for (int n = 1; ::lstat((backup_folder / saved).c_str(), &st) == 0; ++n) {
    // Numbered past the longest name a file system holds, the name is cut.
    saved = relative.parent_path() /
            fs::u8path(platform::FittedName(relative.filename().u8string(), "." + std::to_string(n)));
  }
  // The step and its backup name are journaled before the move, so the journal never misses a file
  // that has left the installation.
  return journal_->Record(step, relative, saved) && Move(install_ / relative, backup_folder / saved);
}

bool UpdateTransaction::Put(const fs::path& relative, const fs::path& source) {
  if (!journal_ || relative.empty() || !MakeParents(relative)) return false;
  fs::path target = install_ / relative;
  struct stat st {};
  if (::lstat(target.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) {
      QLOG_WAR("updater", L"a folder is in the way: {0}") << target.string();
      return false;
    }
    if (!SaveToBackup(JournalStep::kReplacedFile, relative)) {
      QLOG_WAR("updater", L"cannot keep a copy of {0}") << target.string();
      return false;
    }
  } else if (!journal_->Record(JournalStep::kAddedFile, relative)) {
    return false;
  }
  return Move(source, target);
}

bool UpdateTransaction::Remove(const fs::path& relative) {
  if (!journal_) return false;
  fs::path target = install_ / relative;
  struct stat st {};
  // An empty path, a missing entry and a folder are all logged and reported as success, leaving
  // nothing to undo.
  if (relative.empty() || ::lstat(target.c_str(), &st) != 0) {
    QLOG_APP("updater", L"File to delete not found: {0}") << target.string();
    return true;
  }
  if (S_ISDIR(st.st_mode)) {
    QLOG_APP("updater", L"File to delete not found: {0}") << target.string();
    return true;
  }
  // Parents must be real folders of the installation, not links out of it.
  if (!IsInsideFolder(install_, target.parent_path())) return false;
  if (!SaveToBackup(JournalStep::kRemovedFile, relative)) {
    QLOG_WAR("updater", L"DeleteFile Error : {0} : {1}") << errno << target.string();
    return false;
  }
  return true;
}

bool UpdateTransaction::Commit() {
  if (!journal_) return false;
  // The journal is dropped whatever Commit returned, so a second Commit returns false.
  bool ok = journal_->Commit();
  journal_.reset();
  return ok;
}

bool UpdateTransaction::Rollback() {
  if (!journal_) return true;
  // Only kRestored counts as success; the journal object is released either way.
  bool restored = journal_->RollBack(install_, work_) == RollbackResult::kRestored;
  journal_.reset();
  return restored;
}

}  // namespace updater
