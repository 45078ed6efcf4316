#pragma once
// Puts a recording program in place of the desktop's opener for one test:
// every call appends its arguments to a log, which the test reads back.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "framework/base/sanitizer_slowdown.h"
#include "platform/shell.h"
#include "platform/temp_folder_test_util.h"

namespace platform_test {

class OpenerRecorder {
 public:
  OpenerRecorder() : old_(platform::GetShellOpener()) {
    program_ = folder_.path() / "opener";
    log_ = folder_.path() / "calls";
    // One line per call, its arguments apart by a unit separator; written
    // in one go, so a line is never seen half-written.
    WriteBytes(program_,
               "#!/bin/sh\n"
               "line=\"\"\n"
               "for a in \"$@\"; do line=\"$line$(printf '\\037')$a\"; done\n"
               "printf '%s\\n' \"$line\" >> '" + log_.string() + "'\n");
    std::filesystem::permissions(program_, std::filesystem::perms::owner_all);
    platform::SetShellOpener({program_.string()});
  }
  ~OpenerRecorder() { platform::SetShellOpener(old_); }

  // The calls so far, each the arguments after the program.
  std::vector<std::vector<std::string>> Calls() const {
    std::vector<std::vector<std::string>> calls;
    std::istringstream lines(ReadBytes(log_));
    std::string line;
    while (std::getline(lines, line)) {
      std::vector<std::string> args;
      std::size_t at = 0;
      while ((at = line.find('\037', at)) != std::string::npos) {
        std::size_t next = line.find('\037', at + 1);
        args.push_back(line.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1));
        at += 1;
      }
      calls.push_back(args);
    }
    return calls;
  }

  // The opener runs detached: waits until it has been called count times.
  bool WaitForCalls(std::size_t count,
                    std::chrono::seconds limit = std::chrono::seconds(10 * nbase::kSanitizerSlowdown)) const {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (Calls().size() < count) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }

 private:
  TempFolder folder_;
  std::filesystem::path program_, log_;
  std::vector<std::string> old_;
};

}  // namespace platform_test
