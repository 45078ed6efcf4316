#include "platform/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>
#include <vector>

#include "platform/held_program_test_util.h"
#include "platform/temp_folder_test_util.h"

namespace {

using namespace std::chrono_literals;
using platform::RunProcess;
using platform_test::TempFolder;

TEST(Process, RunsWithArgumentsAndCapturesOutput) {
  const struct {
    const char* name;
    std::vector<std::string> argv;
    bool started;
    int exit_code;
    std::string output;
  } cases[] = {
      {"output and exit code", {"sh", "-c", "echo out; echo err >&2; exit 3"}, true, 3, "out\nerr\n"},
      // Each argument stays one argument: no shell sees it.
      {"no shell expansion", {"echo", "$HOME", "a b", ";", "`id`"}, true, 0, "$HOME a b ; `id`\n"},
      {"stdin is empty", {"cat"}, true, 0, ""},
      {"missing program", {"orv-no-such-program"}, false, -1, ""},
      {"empty argv", {}, false, -1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform::ProcessResult r = RunProcess(c.argv, 10s);
    EXPECT_EQ(r.started, c.started);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, c.exit_code);
    EXPECT_EQ(r.output, c.output);
  }
}

TEST(Process, TimeLimitKillsTheProgramAndWhatItStarted) {
  // The program prints the id of a background child and waits; both must
  // be gone after the limit.
  auto start = std::chrono::steady_clock::now();
  platform::ProcessResult r = RunProcess({"sh", "-c", "sleep 30 & echo $!; sleep 30"}, 1000ms);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
  EXPECT_TRUE(r.started);
  EXPECT_TRUE(r.timed_out);
  EXPECT_EQ(r.exit_code, -1);
  ASSERT_FALSE(r.output.empty());
  int child = std::stoi(r.output);
  ASSERT_GT(child, 0);
  // The orphan is killed with the group; wait for its new parent to reap it.
  bool gone = false;
  for (int i = 0; i < 300 && !gone; ++i) {
    std::string state;
    std::ifstream stat_file("/proc/" + std::to_string(child) + "/stat");
    std::getline(stat_file, state);
    gone = state.empty() || state.find(") Z") != std::string::npos;
    if (!gone) std::this_thread::sleep_for(10ms);
  }
  EXPECT_TRUE(gone);
}

TEST(Process, ReturnsWhenTheProgramEndsEvenIfItsChildHoldsThePipe) {
  auto start = std::chrono::steady_clock::now();
  platform::ProcessResult r = RunProcess({"sh", "-c", "sleep 5 & echo done"}, 20s);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 4s);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.output, "done\n");
}

TEST(Process, OutputIsCappedWithoutBlockingTheProgram) {
  platform::ProcessResult r = RunProcess({"head", "-c", "300000", "/dev/zero"}, 10s, 1000);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.output.size(), 1000u);
}

TEST(Process, StartDetachedRunsAndLeavesNoChild) {
  TempFolder temp;
  auto marker = temp.path() / "ran";
  ASSERT_TRUE(platform::StartDetached({"touch", marker.string()}));
  for (int i = 0; i < 200 && !std::filesystem::exists(marker); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(std::filesystem::exists(marker));
  // Nothing is left for us to reap: the program belongs to init.
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_FALSE(platform::StartDetached({"orv-no-such-program"}));
  EXPECT_FALSE(platform::StartDetached({}));
}

// A detached program watched for a while: how it ended when it ended by
// then, else that it still runs; it is never waited for beyond the watch
// and never left for us to reap.
TEST(Process, ADetachedProgramIsWatchedForAWhile) {
  TempFolder temp;
  const platform_test::HeldProgram held(temp.path());
  struct Case {
    const char* name;
    std::vector<std::string> argv;
    bool started;
    bool ended;
    int exit_code;
    // A program that ends is not waited for beyond its end; the held one
    // takes the whole watch.
    std::chrono::milliseconds watch;
  } cases[] = {
      {"ends well", {"sh", "-c", "exit 0"}, true, true, 0, 30s},
      {"ends with a failure", {"sh", "-c", "exit 3"}, true, true, 3, 30s},
      {"killed by a signal", {"sh", "-c", "kill -9 $$"}, true, true, -1, 30s},
      {"still running", {"sh", "-c", held.Script()}, true, false, -1, 300ms},
      {"not found", {"orv-no-such-program"}, false, false, -1, 30s},
      {"no program", {}, false, false, -1, 30s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::DetachedStart start = platform::StartDetachedAndWatch(c.argv, c.watch);
    EXPECT_EQ(start.started, c.started);
    EXPECT_EQ(start.ended, c.ended);
    EXPECT_EQ(start.exit_code, c.exit_code);
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
  }
  EXPECT_TRUE(held.Release(1));
}

// A descriptor of ours without close-on-exec, as sockets and files that
// libraries open are; a program we start must not get it.
class StrayDescriptor {
 public:
  StrayDescriptor() : fd_(open("/dev/null", O_RDONLY)) {}
  ~StrayDescriptor() {
    if (fd_ >= 0) close(fd_);
  }
  // A shell command that prints whether the descriptor reached it.
  std::string Probe() const {
    return "if [ -e /proc/self/fd/" + std::to_string(fd_) + " ]; then echo inherited; else echo closed; fi";
  }
  int fd() const { return fd_; }

 private:
  int fd_;
};

TEST(Process, StartedProgramsGetOnlyTheStandardDescriptors) {
  StrayDescriptor stray;
  ASSERT_GE(stray.fd(), 3);
  platform::ProcessResult r = RunProcess({"sh", "-c", stray.Probe()}, 10s);
  EXPECT_EQ(r.output, "closed\n");

  TempFolder temp;
  auto marker = temp.path() / "probe";
  ASSERT_TRUE(platform::StartDetached({"sh", "-c", stray.Probe() + " > '" + marker.string() + ".tmp' && mv '" +
                                                 marker.string() + ".tmp' '" + marker.string() + "'"}));
  for (int i = 0; i < 500 && !std::filesystem::exists(marker); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(platform_test::ReadBytes(marker), "closed\n");
}

TEST(Process, AnExitCodeNobodyCouldReadIsNotSuccess) {
  // With SIGCHLD ignored the kernel reaps the program itself and its exit
  // status is lost; that must not pass for a clean exit.
  struct sigaction ignore {}, old {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGCHLD, &ignore, &old);
  platform::ProcessResult r = RunProcess({"sh", "-c", "exit 3"}, 10s);
  sigaction(SIGCHLD, &old, nullptr);
  EXPECT_TRUE(r.started);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, -1);
}

// A copy of sleep under a name of our own, so only our processes match.
class SleeperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    exe_ = temp_.path() / "orv_sleeper";
    std::filesystem::copy_file("/bin/sleep", exe_);
  }
  pid_t Start(const char* trap) {
    pid_t pid = fork();
    if (pid == 0) {
      if (trap) signal(SIGTERM, SIG_IGN);
      execl(exe_.c_str(), "orv_sleeper", "30", static_cast<char*>(nullptr));
      _exit(127);
    }
    // Wait until the exec has happened, so /proc shows the new program.
    for (int i = 0; i < 200; ++i) {
      std::vector<int> found = platform::FindProcessesByExecutable(exe_);
      if (std::find(found.begin(), found.end(), pid) != found.end()) break;
      std::this_thread::sleep_for(10ms);
    }
    return pid;
  }
  TempFolder temp_;
  std::filesystem::path exe_;
};

TEST_F(SleeperTest, FindsAndEndsOwnProcessesByExecutable) {
  pid_t a = Start(nullptr);
  pid_t b = Start(nullptr);
  std::vector<int> found = platform::FindProcessesByExecutable(exe_);
  EXPECT_EQ(found, (std::vector<int>{std::min(a, b), std::max(a, b)}));
  EXPECT_TRUE(platform::EndProcess(a, 2s));
  EXPECT_TRUE(platform::EndProcess(b, 2s));
  EXPECT_TRUE(platform::FindProcessesByExecutable(exe_).empty());
}

TEST_F(SleeperTest, FindsAProgramWhoseFileWasReplaced) {
  pid_t pid = Start(nullptr);
  // An update replaces the file under the running program.
  std::filesystem::remove(exe_);
  std::filesystem::copy_file("/bin/sleep", exe_);
  EXPECT_EQ(platform::FindProcessesByExecutable(exe_), std::vector<int>{pid});
  EXPECT_TRUE(platform::EndProcess(pid, 2s));
}

TEST_F(SleeperTest, KillsAProgramThatIgnoresTerm) {
  pid_t pid = Start("ignore TERM");
  EXPECT_TRUE(platform::EndProcess(pid, 200ms));
  EXPECT_TRUE(platform::FindProcessesByExecutable(exe_).empty());
}

TEST(Process, EndProcessRefusesDangerousIds) {
  EXPECT_FALSE(platform::EndProcess(0, 10ms));
  EXPECT_FALSE(platform::EndProcess(-1, 10ms));
  EXPECT_FALSE(platform::EndProcess(getpid(), 10ms));
  std::vector<int> same_program =
      platform::FindProcessesByExecutable(std::filesystem::read_symlink("/proc/self/exe"));
  EXPECT_EQ(std::count(same_program.begin(), same_program.end(), getpid()), 0);
}

}  // namespace
