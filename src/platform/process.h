#pragma once
// Running other programs. Always with an argument vector, never through a
// shell, so no name or path is ever read as a command.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace platform {

struct ProcessResult {
  bool started = false;    // the program could be found and started
  bool timed_out = false;  // the limit passed and the program was killed
  int exit_code = -1;      // -1 unless it ended by itself with an exit code we could read
  std::string output;      // standard output and standard error, interleaved
};

// Runs argv (argv[0] searched in PATH when it has no '/') with standard
// input from /dev/null and no other descriptor of ours, and waits at most
// limit. The program and anything it started in its process group are
// killed when the limit passes. Output beyond max_output bytes is read and
// dropped so the program never blocks on a full pipe.
ProcessResult RunProcess(const std::vector<std::string>& argv, std::chrono::milliseconds limit,
                         std::size_t max_output = 1 << 20);

// Starts argv in its own session, with none of our descriptors beyond the
// standard three, and returns at once; the program outlives us and leaves
// no zombie behind. False when it could not be started.
bool StartDetached(const std::vector<std::string>& argv);

// How a detached program did while it was watched.
struct DetachedStart {
  bool started = false;  // found and started
  bool ended = false;    // it ended within the watch
  int exit_code = -1;    // when it ended by itself with an exit code
};

// Starts argv as StartDetached does and watches it for up to watch,
// returning as soon as it ends; a program still running then is left to
// run. Blocks for the watch: call it from a worker.
DetachedStart StartDetachedAndWatch(const std::vector<std::string>& argv, std::chrono::milliseconds watch);

// Processes of our own user whose executable is exe (also when the file
// has since been replaced or deleted). Our own process is never listed.
std::vector<int> FindProcessesByExecutable(const std::filesystem::path& exe);

// Asks pid to end (SIGTERM), waits up to grace, then kills it (SIGKILL).
// True once the process is gone. Refuses pid <= 0 and our own pid.
bool EndProcess(int pid, std::chrono::milliseconds grace);

}  // namespace platform
