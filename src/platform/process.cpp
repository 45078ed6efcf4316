#include "platform/process.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <system_error>
#include <thread>

#include "framework/base/logger.h"

extern char** environ;

namespace platform {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

std::string ErrorText(int code) { return std::generic_category().message(code); }

bool IsExecutableFile(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

// The program's path as execvp would find it; resolved before any fork so
// the child only has to call execve.
std::string ResolveProgram(const std::string& name) {
  if (name.empty()) return {};
  if (name.find('/') != std::string::npos) return IsExecutableFile(name) ? name : std::string();
  const char* env = std::getenv("PATH");
  std::string search = env && *env ? env : "/usr/local/bin:/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= search.size()) {
    std::size_t end = search.find(':', start);
    if (end == std::string::npos) end = search.size();
    std::string folder = search.substr(start, end - start);
    std::string candidate = (folder.empty() ? std::string(".") : folder) + "/" + name;
    if (IsExecutableFile(candidate)) return candidate;
    start = end + 1;
  }
  return {};
}

std::vector<char*> ArgvPointers(const std::vector<std::string>& argv) {
  std::vector<char*> pointers;
  pointers.reserve(argv.size() + 1);
  for (const std::string& arg : argv) pointers.push_back(const_cast<char*>(arg.c_str()));
  pointers.push_back(nullptr);
  return pointers;
}

// A child must not inherit our blocked signals or ignored SIGPIPE.
void ResetSignals(posix_spawnattr_t* attr) {
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(attr, &none);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int sig : {SIGPIPE, SIGCHLD, SIGINT, SIGTERM, SIGQUIT, SIGHUP}) sigaddset(&defaults, sig);
  posix_spawnattr_setsigdefault(attr, &defaults);
}

// True once the program has ended; known tells whether status holds its
// exit status (not when somebody else reaped it, or SIGCHLD is ignored).
bool ReapIfDone(pid_t pid, int* status, bool* known) {
  while (true) {
    pid_t done = waitpid(pid, status, WNOHANG);
    if (done == pid) {
      *known = true;
      return true;
    }
    if (done < 0 && errno == EINTR) continue;
    return done < 0;  // ECHILD: ended, status lost
  }
}

// Marks every descriptor above standard error close-on-exec, so a program
// we start gets none of our sockets or files (libraries do not always set
// the flag). Async-signal-safe: runs between fork and exec.
void CloseOnExecAboveStderr() {
  if (close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) == 0) return;
  rlimit limit{};
  rlim_t last = getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY ? limit.rlim_cur : 65536;
  if (last > 65536) last = 65536;
  for (rlim_t fd = 3; fd < last; ++fd) {
    int flags = fcntl(static_cast<int>(fd), F_GETFD);
    if (flags >= 0 && !(flags & FD_CLOEXEC)) fcntl(static_cast<int>(fd), F_SETFD, flags | FD_CLOEXEC);
  }
}

void ReapBlocking(pid_t pid, int* status) {
  while (waitpid(pid, status, 0) < 0 && errno == EINTR) {
  }
}

// Our own child is gone once reaped; another process once it no longer
// exists or is a zombie waiting for its parent.
bool IsGone(pid_t pid) {
  int status = 0;
  pid_t done = waitpid(pid, &status, WNOHANG);
  if (done == pid) return true;
  if (kill(pid, 0) != 0 && errno == ESRCH) return true;
  std::ifstream stat_file("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  std::getline(stat_file, text);
  std::size_t close = text.rfind(')');
  return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z';
}

bool WaitGone(pid_t pid, std::chrono::milliseconds limit) {
  Clock::time_point deadline = Clock::now() + limit;
  while (true) {
    if (IsGone(pid)) return true;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace

ProcessResult RunProcess(const std::vector<std::string>& argv, std::chrono::milliseconds limit,
                         std::size_t max_output) {
  ProcessResult result;
  if (argv.empty()) return result;
  std::string program = ResolveProgram(argv[0]);
  if (program.empty()) {
    QLOG_ERR("process", L"program not found: {0}") << argv[0];
    return result;
  }
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    QLOG_ERR("process", L"pipe failed: {0}") << ErrorText(errno);
    return result;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
  // Only the three standard descriptors reach the program.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // Its own process group, so a time-out ends whatever it started too.
  posix_spawnattr_setpgroup(&attr, 0);
  ResetSignals(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  std::vector<char*> args = ArgvPointers(argv);
  pid_t pid = -1;
  int error = posix_spawn(&pid, program.c_str(), &actions, &attr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  close(fds[1]);
  if (error != 0) {
    close(fds[0]);
    QLOG_ERR("process", L"cannot start {0}: {1}") << program << ErrorText(error);
    return result;
  }
  result.started = true;
  fcntl(fds[0], F_SETFL, fcntl(fds[0], F_GETFL) | O_NONBLOCK);

  Clock::time_point deadline = Clock::now() + limit;
  bool eof = false;
  bool reaped = false;
  bool status_known = false;
  int status = 0;
  char buffer[4096];
  auto drain = [&] {
    while (true) {
      ssize_t n = read(fds[0], buffer, sizeof buffer);
      if (n > 0) {
        std::size_t room = max_output > result.output.size() ? max_output - result.output.size() : 0;
        result.output.append(buffer, std::min(room, static_cast<std::size_t>(n)));
        continue;
      }
      if (n == 0) eof = true;
      if (n < 0 && errno == EINTR) continue;
      return;
    }
  };
  while (true) {
    auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (remaining.count() <= 0) break;
    // Short waits: the program may end while something it started still
    // holds the pipe open.
    int wait_ms = static_cast<int>(std::min<long long>(remaining.count(), 20));
    if (!eof) {
      pollfd entry{fds[0], POLLIN, 0};
      if (poll(&entry, 1, wait_ms) > 0) drain();
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(wait_ms));
    }
    if (!reaped) reaped = ReapIfDone(pid, &status, &status_known);
    if (reaped) {
      drain();
      break;
    }
  }
  if (!reaped) {
    result.timed_out = true;
    kill(-pid, SIGKILL);
    kill(pid, SIGKILL);
    ReapBlocking(pid, &status);
    QLOG_WAR("process", L"{0} killed after {1} ms") << program << limit.count();
  }
  close(fds[0]);
  if (!result.timed_out && status_known && WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  return result;
}

namespace {

// What the watching child reports: how the program did while watched.
struct WatchReport {
  enum Kind : int { kRunning = 1, kExited = 2, kSignalled = 3, kNotStarted = 4 };
  int kind = kNotStarted;
  int value = 0;  // the exit code, or the error that kept it from starting
};

// Async-signal-safe: used between fork and exit.
long long MonotonicMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void WriteReport(int fd, const WatchReport& report) {
  // Smaller than a pipe's atomic size: one write is all or nothing.
  while (write(fd, &report, sizeof report) < 0 && errno == EINTR) {
  }
}

}  // namespace

bool StartDetached(const std::vector<std::string>& argv) {
  return StartDetachedAndWatch(argv, std::chrono::milliseconds(0)).started;
}

DetachedStart StartDetachedAndWatch(const std::vector<std::string>& argv, std::chrono::milliseconds watch) {
  DetachedStart start;
  if (argv.empty()) return start;
  std::string program = ResolveProgram(argv[0]);
  if (program.empty()) {
    QLOG_ERR("process", L"program not found: {0}") << argv[0];
    return start;
  }
  std::vector<char*> args = ArgvPointers(argv);
  const long long watch_ms = std::max<long long>(0, watch.count());
  // The program reports a failed exec to the child that started it through
  // exec_fds (a successful exec closes it with nothing written); that child
  // watches it and reports to us through report_fds, then leaves it to run.
  int exec_fds[2];
  int report_fds[2];
  if (pipe2(exec_fds, O_CLOEXEC) != 0) return start;
  if (pipe2(report_fds, O_CLOEXEC) != 0) {
    close(exec_fds[0]);
    close(exec_fds[1]);
    return start;
  }
  pid_t child = fork();
  if (child < 0) {
    for (int fd : {exec_fds[0], exec_fds[1], report_fds[0], report_fds[1]}) close(fd);
    return start;
  }
  if (child == 0) {
    // Only async-signal-safe calls from here: we may have other threads.
    setsid();
    pid_t grandchild = fork();
    if (grandchild == 0) {
      sigset_t none;
      sigemptyset(&none);
      sigprocmask(SIG_SETMASK, &none, nullptr);
      struct sigaction dfl {};
      dfl.sa_handler = SIG_DFL;
      sigaction(SIGPIPE, &dfl, nullptr);
      int null_fd = open("/dev/null", O_RDONLY);
      if (null_fd >= 0) dup2(null_fd, 0);
      CloseOnExecAboveStderr();
      execve(program.c_str(), args.data(), environ);
      int code = errno;
      (void)!write(exec_fds[1], &code, sizeof code);
      _exit(127);
    }
    close(exec_fds[1]);
    WatchReport report;
    if (grandchild < 0) {
      report.value = errno;
      WriteReport(report_fds[1], report);
      _exit(0);
    }
    int code = 0;
    ssize_t n;
    while ((n = read(exec_fds[0], &code, sizeof code)) < 0 && errno == EINTR) {
    }
    if (n > 0) {
      int status = 0;
      while (waitpid(grandchild, &status, 0) < 0 && errno == EINTR) {
      }
      report.value = code;
    } else {
      report.kind = WatchReport::kRunning;
      const long long end = MonotonicMs() + watch_ms;
      for (;;) {
        int status = 0;
        pid_t done = waitpid(grandchild, &status, WNOHANG);
        if (done == grandchild) {
          report.kind = WIFEXITED(status) ? WatchReport::kExited : WatchReport::kSignalled;
          report.value = WIFEXITED(status) ? WEXITSTATUS(status) : 0;
          break;
        }
        // Gone without a status we can read (SIGCHLD ignored): its end is
        // unknown, as if it still ran.
        if (done < 0 && errno != EINTR) break;
        if (MonotonicMs() >= end) break;
        timespec pause{0, 10 * 1000 * 1000};
        nanosleep(&pause, nullptr);
      }
    }
    WriteReport(report_fds[1], report);
    _exit(0);
  }
  close(exec_fds[0]);
  close(exec_fds[1]);
  close(report_fds[1]);
  WatchReport report;
  ssize_t n;
  while ((n = read(report_fds[0], &report, sizeof report)) < 0 && errno == EINTR) {
  }
  close(report_fds[0]);
  int status = 0;
  ReapBlocking(child, &status);
  if (n != static_cast<ssize_t>(sizeof report) || report.kind == WatchReport::kNotStarted) {
    QLOG_ERR("process", L"cannot start {0}: {1}") << program << ErrorText(n == static_cast<ssize_t>(sizeof report) ? report.value : EIO);
    return start;
  }
  start.started = true;
  start.ended = report.kind == WatchReport::kExited || report.kind == WatchReport::kSignalled;
  if (report.kind == WatchReport::kExited) start.exit_code = report.value;
  return start;
}

std::vector<int> FindProcessesByExecutable(const fs::path& exe) {
  std::vector<int> found;
  std::error_code error;
  fs::path target = fs::weakly_canonical(exe, error);
  if (error) target = exe;
  DIR* proc = opendir("/proc");
  if (!proc) return found;
  const std::string deleted = " (deleted)";
  uid_t me = getuid();
  pid_t self = getpid();
  while (dirent* entry = readdir(proc)) {
    char* end = nullptr;
    long pid = std::strtol(entry->d_name, &end, 10);
    if (pid <= 0 || *end != '\0' || pid == self) continue;
    std::string folder = std::string("/proc/") + entry->d_name;
    struct stat info {};
    if (stat(folder.c_str(), &info) != 0 || info.st_uid != me) continue;
    char link[4096];
    ssize_t n = readlink((folder + "/exe").c_str(), link, sizeof link - 1);
    if (n <= 0) continue;
    std::string path(link, static_cast<std::size_t>(n));
    // A program whose file was replaced (as an update does) still counts.
    if (path.size() > deleted.size() &&
        path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0) {
      path.resize(path.size() - deleted.size());
    }
    if (fs::path(path) == target) found.push_back(static_cast<int>(pid));
  }
  closedir(proc);
  std::sort(found.begin(), found.end());
  return found;
}

bool EndProcess(int pid, std::chrono::milliseconds grace) {
  if (pid <= 0 || pid == getpid()) return false;
  if (kill(pid, SIGTERM) != 0) {
    if (errno == ESRCH) return true;
    QLOG_ERR("process", L"cannot end {0}: {1}") << pid << ErrorText(errno);
    return false;
  }
  if (WaitGone(pid, grace)) return true;
  QLOG_WAR("process", L"{0} ignored SIGTERM; killing it") << pid;
  if (kill(pid, SIGKILL) != 0 && errno != ESRCH) return false;
  // SIGKILL cannot be ignored; the wait only covers the kernel tearing the
  // process down.
  return WaitGone(pid, std::chrono::seconds(5));
}

}  // namespace platform
