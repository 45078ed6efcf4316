#pragma once
// xdotool for the tests on a real display (under xvfb-run), its arguments
// read by the shell as a command line would be, and the X server's order of
// the windows on the screen.

#include <chrono>
#include <cstdio>
#include <sstream>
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

// True when window a lies above window b (X window ids): the server lists
// the root's children from the top down, and without a window manager the
// programs' windows are the root's own children.
inline bool Above(unsigned long a, unsigned long b) {
  constexpr std::chrono::minutes kLimit{1};
  const platform::ProcessResult run = platform::RunProcess({"xwininfo", "-root", "-children"}, kLimit);
  if (run.exit_code != 0) return false;
  auto hex = [](unsigned long id) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%lx ", id);
    return std::string(text);
  };
  std::istringstream lines(run.output);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t start = line.find_first_not_of(' ');
    if (start == std::string::npos) continue;
    if (line.compare(start, hex(a).size(), hex(a)) == 0) return true;
    if (line.compare(start, hex(b).size(), hex(b)) == 0) return false;
  }
  return false;
}

}  // namespace test_util
