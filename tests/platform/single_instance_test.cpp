// One client per data folder: the lock file in the folder, held against
// other processes until its holder ends (by kill -9 too), the holder found
// and asked for its window, and no lock where the folder or the file is
// not the user's own.

#include "platform/single_instance.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/pipe_read_test_util.h"
#include "platform/temp_folder_test_util.h"

namespace {

namespace fs = std::filesystem;
using platform::SingleInstance;

constexpr uid_t kOtherUser = 65534;

// Another process trying to take the lock on file: true when it got it.
bool AnotherProcessTakes(const fs::path& file) {
  const pid_t child = fork();
  if (child == 0) {
    const int fd = open(file.c_str(), O_RDWR);
    struct flock take {};
    take.l_type = F_WRLCK;
    take.l_whence = SEEK_SET;
    _exit(fd >= 0 && fcntl(fd, F_SETLK, &take) == 0 ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A process holding the lock on file until it is killed or let go, a
// minute at most. It says 'L' once it holds the lock and 'S' each time it
// is signalled (SIGUSR1). It takes the signal from a signalfd and waits in
// poll(), with no handler: ThreadSanitizer runs no handler in a child
// forked from a process with threads (as the test program is, once GLib
// watches a signal), since its runtime stands aside there.
class LockHolder {
 public:
  explicit LockHolder(const fs::path& file) {
    int told[2];
    int release[2];
    if (pipe(told) != 0) return;
    if (pipe(release) != 0) {
      close(told[0]);
      close(told[1]);
      return;
    }
    pid_ = fork();
    if (pid_ == 0) {
      close(told[0]);
      close(release[1]);
      Hold(file, told[1], release[0]);
    }
    // Only the holder writes to the one and reads from the other: should
    // either side end, the other's wait ends too.
    close(told[1]);
    close(release[0]);
    told_ = told[0];
    release_ = release[1];
  }
  ~LockHolder() {
    Kill();
    if (told_ >= 0) close(told_);
    if (release_ >= 0) close(release_);
  }
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;

  pid_t pid() const { return pid_; }
  // What it says next; 0 when it says nothing within a minute (or ended).
  char Next() const {
    char word = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    return told_ >= 0 && platform_test::ReadByteBefore(told_, deadline, word) ? word : 0;
  }
  // Ends it at once, as kill -9 does.
  void Kill() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  [[noreturn]] static void Hold(const fs::path& file, int told, int release) {
    sigset_t show;
    sigemptyset(&show);
    sigaddset(&show, SIGUSR1);
    // The test program ignores the signal once its own watch has ended.
    signal(SIGUSR1, SIG_DFL);
    if (sigprocmask(SIG_BLOCK, &show, nullptr) != 0) _exit(2);
    const int signals = signalfd(-1, &show, SFD_CLOEXEC);
    const int fd = open(file.c_str(), O_RDWR | O_CREAT, 0600);
    struct flock take {};
    take.l_type = F_WRLCK;
    take.l_whence = SEEK_SET;
    if (signals < 0 || fd < 0 || fcntl(fd, F_SETLK, &take) != 0) _exit(2);
    if (!Say(told, 'L')) _exit(3);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    for (;;) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd waits[2] = {{signals, POLLIN, 0}, {release, POLLIN, 0}};
      const int ready = left.count() > 0 ? poll(waits, 2, static_cast<int>(left.count())) : 0;
      if (ready < 0 && errno == EINTR) continue;
      // Time is up, or the test let go (closed its end).
      if (ready <= 0 || waits[1].revents != 0) _exit(0);
      signalfd_siginfo received{};
      if (read(signals, &received, sizeof received) != sizeof received || !Say(told, 'S')) _exit(3);
    }
  }
  static bool Say(int told, char word) { return write(told, &word, 1) == 1; }

  pid_t pid_ = -1;
  int told_ = -1;
  int release_ = -1;
};

TEST(SingleInstanceTest, TheFirstStartHoldsAPrivateLockUntilItEnds) {
  platform_test::TempFolder folder;
  const fs::path file = folder.path() / SingleInstance::kLockFileName;
  const mode_t old_mask = umask(022);
  {
    SingleInstance instance(folder.path(), [] {});
    umask(old_mask);
    EXPECT_EQ(instance.state(), SingleInstance::State::kFirst);
    struct stat st {};
    ASSERT_EQ(lstat(file.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_FALSE(AnotherProcessTakes(file)) << "held against other processes";
  }
  EXPECT_TRUE(AnotherProcessTakes(file)) << "let go when the run ends";
}

TEST(SingleInstanceTest, ALaterStartFindsTheHolderAndAsksItForItsWindow) {
  platform_test::TempFolder folder;
  const fs::path file = folder.path() / SingleInstance::kLockFileName;
  LockHolder holder(file);
  ASSERT_GT(holder.pid(), 0);
  ASSERT_EQ(holder.Next(), 'L');

  {
    bool shown = false;
    SingleInstance later(folder.path(), [&shown] { shown = true; });
    EXPECT_EQ(later.state(), SingleInstance::State::kRunningElsewhere);
    EXPECT_EQ(later.holder(), holder.pid());
    const bool asked = later.AskHolderToShow();
    EXPECT_TRUE(asked);
    if (asked) {
      EXPECT_EQ(holder.Next(), 'S') << "the holder was asked";
    }
    EXPECT_FALSE(shown) << "only the holder is asked";
  }

  // Ended at once, with no chance to let anything go: the system does.
  holder.Kill();
  SingleInstance next(folder.path(), [] {});
  EXPECT_EQ(next.state(), SingleInstance::State::kFirst);
  EXPECT_FALSE(next.AskHolderToShow());
}

// A later start may find the holder just as its run ends: the request then
// finds no watch, and must not end the process (the signal's default
// action) while it shuts down.
TEST(SingleInstanceTest, ARequestAfterTheRunHasEndedIsIgnored) {
  platform_test::TempFolder folder;
  bool shown = false;
  { SingleInstance ended(folder.path(), [&shown] { shown = true; }); }
  ASSERT_EQ(raise(SIGUSR1), 0);
  EXPECT_FALSE(shown);
}

// What another user could have put in the way leads nowhere: no lock is
// taken or asked about there, and the client runs unchecked.
TEST(SingleInstanceTest, NoLockWhereTheFolderOrTheFileIsNotTheUsersOwn) {
  const bool root = geteuid() == 0;
  struct Case {
    const char* name;
    bool needs_root;  // to give a file to another user
    // Makes the place under base; answers the folder to lock in.
    std::function<fs::path(const fs::path& base)> make;
  } cases[] = {
      {"the lock file is a link", false,
       [](const fs::path& base) {
         fs::create_directory(base / "data");
         platform_test::WriteBytes(base / "elsewhere", "");
         fs::create_symlink(base / "elsewhere", base / "data" / SingleInstance::kLockFileName);
         return base / "data";
       }},
      {"the folder is another user's link", true,
       [](const fs::path& base) {
         fs::create_directory(base / "real");
         fs::create_directory_symlink(base / "real", base / "data");
         EXPECT_EQ(lchown((base / "data").c_str(), kOtherUser, kOtherUser), 0);
         return base / "data";
       }},
      {"the folder is another user's", true,
       [](const fs::path& base) {
         fs::create_directory(base / "data");
         EXPECT_EQ(chown((base / "data").c_str(), kOtherUser, kOtherUser), 0);
         return base / "data";
       }},
      {"the lock file is another user's", true,
       [](const fs::path& base) {
         fs::create_directory(base / "data");
         platform_test::WriteBytes(base / "data" / SingleInstance::kLockFileName, "");
         EXPECT_EQ(chown((base / "data" / SingleInstance::kLockFileName).c_str(), kOtherUser, kOtherUser), 0);
         return base / "data";
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needs_root && !root) continue;  // only root can hand a file to another user
    platform_test::TempFolder base;
    const fs::path folder = c.make(base.path());
    SingleInstance instance(folder, [] {});
    EXPECT_EQ(instance.state(), SingleInstance::State::kUnchecked);
    EXPECT_FALSE(instance.AskHolderToShow());
    for (const fs::path& lock : {base.path() / "elsewhere", base.path() / "real" / SingleInstance::kLockFileName,
                                 folder / SingleInstance::kLockFileName}) {
      if (fs::is_regular_file(lock)) {
        EXPECT_TRUE(AnotherProcessTakes(lock)) << lock << " is held";
      }
    }
  }
}

}  // namespace
