// One client per data folder: the lock file in the folder, held against
// other processes until its holder ends (by kill -9 too), the holder found
// and asked for its window, and no lock where the folder or the file is
// not the user's own.

#include "platform/single_instance.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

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

// A process holding the lock on file: it says 'L' on ready_out once it
// holds it and 'S' each time it is signalled (SIGUSR1), until it is killed.
int g_told = -1;
pid_t StartHolder(const fs::path& file, int ready_out) {
  const pid_t child = fork();
  if (child != 0) return child;
  g_told = ready_out;
  struct sigaction told {};
  told.sa_handler = [](int) {
    const char s = 'S';
    if (write(g_told, &s, 1) != 1) _exit(3);
  };
  sigaction(SIGUSR1, &told, nullptr);
  const int fd = open(file.c_str(), O_RDWR | O_CREAT, 0600);
  struct flock take {};
  take.l_type = F_WRLCK;
  take.l_whence = SEEK_SET;
  if (fd < 0 || fcntl(fd, F_SETLK, &take) != 0) _exit(2);
  const char l = 'L';
  if (write(ready_out, &l, 1) != 1) _exit(3);
  for (;;) pause();
}

char ReadOne(int fd) {
  char c = 0;
  return read(fd, &c, 1) == 1 ? c : 0;
}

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
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  const pid_t holder = StartHolder(file, pipe_fds[1]);
  // Only the holder writes: should it end, the reads below end too.
  close(pipe_fds[1]);
  ASSERT_GT(holder, 0);
  ASSERT_EQ(ReadOne(pipe_fds[0]), 'L');

  {
    bool shown = false;
    SingleInstance later(folder.path(), [&shown] { shown = true; });
    EXPECT_EQ(later.state(), SingleInstance::State::kRunningElsewhere);
    EXPECT_EQ(later.holder(), holder);
    const bool asked = later.AskHolderToShow();
    EXPECT_TRUE(asked);
    if (asked) {
      EXPECT_EQ(ReadOne(pipe_fds[0]), 'S') << "the holder was asked";
    }
    EXPECT_FALSE(shown) << "only the holder is asked";
  }

  // Ended at once, with no chance to let anything go: the system does.
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
  SingleInstance next(folder.path(), [] {});
  EXPECT_EQ(next.state(), SingleInstance::State::kFirst);
  EXPECT_FALSE(next.AskHolderToShow());
  close(pipe_fds[0]);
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
