#include "platform/single_instance.h"

#include <fcntl.h>
#include <glib-unix.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "framework/base/logger.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

constexpr const char* kLogSource = "single_instance";
constexpr int kShowSignal = SIGUSR1;
// A holder that ends between a failed take and the question who holds the
// lock leaves it free: it is taken again, a few times.
constexpr int kTakeAttempts = 3;

std::string ErrorText(int code) { return std::generic_category().message(code); }

// The lock file, open for locking; -1 when it cannot be used, or may not
// be (logged). The folder is the user's own (mode 0700): a link in its
// place is followed only when the user owns it, the folder must be the
// user's, and the lock file is never a link and is the user's: the lock,
// and so the process a later start signals, stay the user's own.
int OpenLockFile(const fs::path& folder) {
  const uid_t user = geteuid();
  struct stat link {};
  if (lstat(folder.c_str(), &link) != 0) {
    QLOG_ERR(kLogSource, L"no lock in {0}: {1}") << folder.string() << ErrorText(errno);
    return -1;
  }
  if (S_ISLNK(link.st_mode) && link.st_uid != user) {
    QLOG_ERR(kLogSource, L"no lock in {0}: a link of another user") << folder.string();
    return -1;
  }
  const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) {
    QLOG_ERR(kLogSource, L"no lock in {0}: {1}") << folder.string() << ErrorText(errno);
    return -1;
  }
  struct stat dir_stat {};
  if (fstat(dir, &dir_stat) != 0 || dir_stat.st_uid != user) {
    close(dir);
    QLOG_ERR(kLogSource, L"no lock in {0}: not the user's own folder") << folder.string();
    return -1;
  }
  const int fd = openat(dir, SingleInstance::kLockFileName, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
  const int open_error = errno;
  close(dir);
  if (fd < 0) {
    QLOG_ERR(kLogSource, L"no lock in {0}: {1}") << folder.string() << ErrorText(open_error);
    return -1;
  }
  struct stat file {};
  if (fstat(fd, &file) != 0 || !S_ISREG(file.st_mode) || file.st_uid != user) {
    close(fd);
    QLOG_ERR(kLogSource, L"no lock in {0}: its lock file is not the user's own file") << folder.string();
    return -1;
  }
  return fd;
}

struct flock WholeFile() {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  return lock;
}

}  // namespace

SingleInstance::SingleInstance(const fs::path& folder, std::function<void()> on_show_request)
    : on_show_request_(std::move(on_show_request)) {
  // Watched before the lock is taken: from the moment a later start can
  // find this process holding it, its request is handled. The signal is
  // ignored first, so that it never ends the process (its default action)
  // should the watch fail.
  signal(kShowSignal, SIG_IGN);
  watch_source_ = g_unix_signal_add(kShowSignal, &OnShowRequest, this);
  if (watch_source_ == 0) QLOG_ERR(kLogSource, L"signal {0} cannot be watched") << kShowSignal;

  lock_fd_ = OpenLockFile(folder);
  for (int attempt = 0; lock_fd_ >= 0 && attempt < kTakeAttempts; ++attempt) {
    struct flock take = WholeFile();
    if (fcntl(lock_fd_, F_SETLK, &take) == 0) {
      state_ = State::kFirst;
      return;
    }
    if (errno != EACCES && errno != EAGAIN) {
      QLOG_ERR(kLogSource, L"no lock in {0}: {1}") << folder.string() << ErrorText(errno);
      break;
    }
    struct flock held = WholeFile();
    if (fcntl(lock_fd_, F_GETLK, &held) != 0) {
      QLOG_ERR(kLogSource, L"the lock in {0} cannot be asked about: {1}") << folder.string() << ErrorText(errno);
      break;
    }
    if (held.l_type == F_UNLCK) continue;
    state_ = State::kRunningElsewhere;
    holder_ = held.l_pid;
    break;
  }
  if (lock_fd_ >= 0) close(lock_fd_);
  lock_fd_ = -1;
  StopWatching();
}

SingleInstance::~SingleInstance() {
  // The lock goes before the watch: no later start finds this process
  // holding it and unwatched.
  if (lock_fd_ >= 0) close(lock_fd_);
  StopWatching();
}

bool SingleInstance::AskHolderToShow() const {
  if (state_ != State::kRunningElsewhere) return false;
  // Through a descriptor of the process itself, never by a bare number: a
  // number the system did not name (0) then reaches no process at all,
  // where kill() would take it for this process's whole group.
  // The system calls are made directly: the C library we build with
  // declares their wrappers without C linkage.
  const int process = static_cast<int>(syscall(SYS_pidfd_open, holder_, 0));
  if (process < 0) {
    QLOG_WAR(kLogSource, L"process {0} holding the lock cannot be asked: {1}") << holder_ << ErrorText(errno);
    return false;
  }
  const bool sent = syscall(SYS_pidfd_send_signal, process, kShowSignal, nullptr, 0) == 0;
  if (!sent) {
    QLOG_WAR(kLogSource, L"process {0} holding the lock cannot be asked: {1}") << holder_ << ErrorText(errno);
  }
  close(process);
  return sent;
}

int SingleInstance::OnShowRequest(void* self) {
  auto* instance = static_cast<SingleInstance*>(self);
  if (instance->on_show_request_) instance->on_show_request_();
  return G_SOURCE_CONTINUE;
}

void SingleInstance::StopWatching() {
  if (watch_source_ != 0) g_source_remove(watch_source_);
  watch_source_ = 0;
  signal(kShowSignal, SIG_IGN);
}

}  // namespace platform
