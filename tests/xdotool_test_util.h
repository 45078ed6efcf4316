#pragma once
// xdotool for the tests on a real display (under xvfb-run), its arguments
// read by the shell as a command line would be.

#include <chrono>
#include <string>
#include <thread>

#include "platform/process.h"

namespace test_util {

// The tool's exit status (0 when it did what it was told). A loaded X
// server can turn a connection away; the tool then fails before it sends
// anything, so that run is made again.
inline int Xdotool(const std::string& args) {
  constexpr std::chrono::minutes kLimit{1};
  const auto until = std::chrono::steady_clock::now() + kLimit;
  for (;;) {
    const platform::ProcessResult run = platform::RunProcess({"/bin/sh", "-c", "xdotool " + args}, kLimit);
    const bool turned_away = run.output.find("Can't open display") != std::string::npos;
    if (!turned_away || std::chrono::steady_clock::now() >= until) return run.exit_code;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

}  // namespace test_util
