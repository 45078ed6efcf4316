#include "updater/update_journal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <iterator>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "framework/base/logger.h"
#include "updater/update_paths.h"
#include "updater/update_transaction.h"

namespace updater {

namespace fs = std::filesystem;

namespace {

// Each record is a kind byte, two NUL-terminated paths and a line feed; a
// file name cannot hold a NUL, so no name can be read as another record.
// The first record names the installation.
constexpr char kMagic[] = "orvanta apply journal 1\n";
constexpr char kInstallRecord = 'I';
// Far more than a list of three hundred entries ever writes.
constexpr std::size_t kMaxJournalBytes = 16 * 1024 * 1024;

struct JournalRecord {
  char kind = 0;
  std::string first;
  std::string second;
};

bool WriteAll(int fd, const std::string& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

std::string Encode(char kind, const std::string& first, const std::string& second) {
  std::string line(1, kind);
  line += first;
  line.push_back('\0');
  line += second;
  line.push_back('\0');
  line.push_back('\n');
  return line;
}

fs::path Resolved(const fs::path& folder) {
  std::error_code ec;
  fs::path resolved = fs::weakly_canonical(folder, ec);
  return ec ? folder : resolved;
}

bool ReadWhole(int fd, std::string* text) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<std::size_t>(st.st_size) > kMaxJournalBytes)
    return false;
  std::vector<char> buffer(64 * 1024);
  for (;;) {
    ssize_t n = ::pread(fd, buffer.data(), buffer.size(), static_cast<off_t>(text->size()));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 || text->size() + static_cast<std::size_t>(n) > kMaxJournalBytes) return false;
    if (n == 0) return true;
    text->append(buffer.data(), static_cast<std::size_t>(n));
  }
}

// The records after the magic. A last record cut short is a write the kill
// interrupted: its move never happened, so it is dropped. False when the
// text is damaged anywhere else.
bool Parse(const std::string& text, std::vector<JournalRecord>* records) {
  const std::size_t magic = sizeof(kMagic) - 1;
  if (text.compare(0, magic, kMagic) != 0) return text.size() < magic && text == std::string(kMagic, text.size());
  std::size_t pos = magic;
  while (pos < text.size()) {
    JournalRecord r;
    r.kind = text[pos];
    std::size_t end1 = text.find('\0', pos + 1);
    std::size_t end2 = end1 == std::string::npos ? end1 : text.find('\0', end1 + 1);
    if (end2 == std::string::npos || end2 + 1 >= text.size()) return true;  // cut short
    if (text[end2 + 1] != '\n') return false;
    r.first = text.substr(pos + 1, end1 - pos - 1);
    r.second = text.substr(end1 + 1, end2 - end1 - 1);
    records->push_back(std::move(r));
    pos = end2 + 2;
  }
  return true;
}

// Undoing one step. `install` and `backup` are resolved folders.
class StepUndo {
 public:
  StepUndo(fs::path install, fs::path backup) : install_(std::move(install)), backup_(std::move(backup)) {}

  bool Undo(const JournalRecord& r) {
    fs::path relative(r.first);
    // A parent, an absolute name or a link on the way all resolve elsewhere.
    if (relative.empty() || !IsInsideFolder(install_, (install_ / relative).parent_path())) {
      QLOG_ERR("updater", L"journal step refused, outside the installation: {0}") << r.first;
      return false;
    }
    fs::path target = install_ / relative;
    struct stat st {};
    bool present = ::lstat(target.c_str(), &st) == 0;
    switch (static_cast<JournalStep>(r.kind)) {
      case JournalStep::kCreatedFolder:
        if (!present) return true;
        touched_.insert(target.parent_path());
        return S_ISDIR(st.st_mode) && ::rmdir(target.c_str()) == 0;
      case JournalStep::kAddedFile:
        if (!present) return true;
        touched_.insert(target.parent_path());
        return !S_ISDIR(st.st_mode) && ::unlink(target.c_str()) == 0;
      case JournalStep::kReplacedFile:
      case JournalStep::kRemovedFile:
        return Restore(r.second, target, present && S_ISDIR(st.st_mode));
    }
    QLOG_ERR("updater", L"journal step of unknown kind {0}") << static_cast<int>(r.kind);
    return false;
  }

  // Folders whose entries changed, to sync at the end.
  const std::set<fs::path>& touched() const { return touched_; }

 private:
  bool Restore(const std::string& saved, const fs::path& target, bool folder_in_the_way) {
    fs::path relative(saved);
    if (relative.empty() || !IsInsideFolder(backup_, (backup_ / relative).parent_path())) {
      QLOG_ERR("updater", L"journal step refused, outside the backup: {0}") << saved;
      return false;
    }
    fs::path backup = backup_ / relative;
    struct stat st {};
    // No copy: the move to the backup never happened, or was already undone.
    if (::lstat(backup.c_str(), &st) != 0) return true;
    if (S_ISDIR(st.st_mode) || folder_in_the_way) return false;
    touched_.insert(target.parent_path());
    touched_.insert(backup.parent_path());
    return MoveReplacing(backup, target);
  }

  fs::path install_;
  fs::path backup_;
  std::set<fs::path> touched_;
};

}  // namespace

bool SyncFolder(const fs::path& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

UpdateJournal::UpdateJournal(int fd, fs::path file, fs::path backup)
    : fd_(fd), file_(std::move(file)), backup_(std::move(backup)) {}

UpdateJournal::~UpdateJournal() { Close(); }

std::unique_ptr<UpdateJournal> UpdateJournal::Begin(const fs::path& install_folder, const fs::path& work_folder) {
  fs::path file = work_folder / kJournalFileName;
  struct stat st {};
  if (::lstat(file.c_str(), &st) == 0) {
    QLOG_ERR("updater", L"an earlier update was not taken back, its journal stays: {0}") << file.string();
    return nullptr;
  }
  // Backups of an update that stood.
  fs::path backup = work_folder / kBackupFolderName;
  if (!DeleteFolderTree(backup)) return nullptr;
  // The journal appears under its name whole and locked, so a client
  // starting meanwhile never takes an empty one for a finished rollback.
  fs::path temp = file;
  temp += ".new";
  ::unlink(temp.c_str());
  int fd = ::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    QLOG_ERR("updater", L"cannot write the journal {0}") << file.string();
    return nullptr;
  }
  std::string head = kMagic + Encode(kInstallRecord, Resolved(install_folder).string(), {});
  bool ok = ::flock(fd, LOCK_EX | LOCK_NB) == 0 && WriteAll(fd, head) && ::fsync(fd) == 0 &&
            ::link(temp.c_str(), file.c_str()) == 0;
  ::unlink(temp.c_str());
  if (!ok || !SyncFolder(work_folder)) {
    QLOG_ERR("updater", L"cannot write the journal {0}") << file.string();
    if (ok) ::unlink(file.c_str());
    ::close(fd);
    return nullptr;
  }
  return std::unique_ptr<UpdateJournal>(new UpdateJournal(fd, file, backup));
}

bool UpdateJournal::Record(JournalStep step, const fs::path& target, const fs::path& backup) {
  if (fd_ < 0) return false;
  if (WriteAll(fd_, Encode(static_cast<char>(step), target.string(), backup.string())) && ::fsync(fd_) == 0)
    return true;
  QLOG_ERR("updater", L"cannot write the journal {0}") << file_.string();
  return false;
}

void UpdateJournal::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool UpdateJournal::Commit() {
  // Deleted while still locked: a start waiting for the lock must find no
  // journal rather than take back an update that stood.
  bool ok = ::unlink(file_.c_str()) == 0;
  if (!ok) QLOG_ERR("updater", L"cannot delete the journal {0}") << file_.string();
  ok = SyncFolder(file_.parent_path()) && ok;
  Close();
  return ok;
}

RollbackResult UpdateJournal::RollBack(const fs::path& install_folder, const fs::path& work_folder) {
  if (fd_ < 0) return RollbackResult::kFailed;
  RollbackResult result = RollBackLocked(fd_, file_, install_folder, work_folder);
  Close();
  return result;
}

RollbackResult UpdateJournal::RollBackLocked(int fd, const fs::path& file, const fs::path& install_folder,
                                             const fs::path& work_folder) {
  QLOG_APP("updater", L"an update was ended half way; taking it back: {0}") << file.string();
  std::string text;
  std::vector<JournalRecord> records;
  bool whole = ReadWhole(fd, &text) && Parse(text, &records);
  if (!whole) QLOG_ERR("updater", L"the journal is damaged; taking back what it names clearly");
  fs::path install = Resolved(install_folder);
  if (records.empty() && whole) {
    // Ended before the first step was written: nothing was moved.
  } else if (records.empty() || records.front().kind != kInstallRecord) {
    QLOG_ERR("updater", L"the journal names no installation; it is left alone");
    return RollbackResult::kFailed;
  } else if (fs::path(records.front().first) != install) {
    QLOG_WAR("updater", L"the journal belongs to {0}; it is left alone") << records.front().first;
    return RollbackResult::kForeign;
  }

  fs::path backup = Resolved(work_folder / kBackupFolderName);
  StepUndo undo(install, backup);
  bool all = whole;
  for (auto it = records.rbegin(); it != records.rend(); ++it) {
    if (it == std::prev(records.rend())) break;  // the installation record
    if (!undo.Undo(*it)) {
      QLOG_ERR("updater", L"cannot take back {0}") << it->first;
      all = false;
    }
  }
  for (const fs::path& folder : undo.touched()) SyncFolder(folder);
  if (!all) {
    QLOG_ERR("updater", L"the update was not all taken back; the journal and the backups stay in {0}")
        << work_folder.string();
    return RollbackResult::kFailed;
  }
  // Still under the lock, so no other start reads a journal half undone.
  if (::unlink(file.c_str()) != 0) return RollbackResult::kFailed;
  SyncFolder(work_folder);
  DeleteFolderTree(work_folder / kBackupFolderName);
  QLOG_APP("updater", L"the installation is as it was before the update");
  return RollbackResult::kRestored;
}

RollbackResult RollBackUnfinishedUpdate(const fs::path& install_folder, const fs::path& work_folder) {
  if (install_folder.empty() || work_folder.empty()) return RollbackResult::kNothing;
  fs::path file = work_folder / kJournalFileName;
  int fd = ::open(file.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return RollbackResult::kNothing;
    QLOG_ERR("updater", L"cannot open the journal {0}") << file.string();
    return RollbackResult::kFailed;
  }
  // The applying Update holds the lock until it ends, however it ends.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    QLOG_APP("updater", L"an update is being applied; its journal is left alone");
    ::close(fd);
    return RollbackResult::kBusy;
  }
  struct stat st {};
  RollbackResult result = RollbackResult::kNothing;
  // Another start may have finished the rollback between our open and lock.
  if (::fstat(fd, &st) == 0 && st.st_nlink > 0) result = UpdateJournal::RollBackLocked(fd, file, install_folder, work_folder);
  ::close(fd);
  return result;
}

}  // namespace updater
