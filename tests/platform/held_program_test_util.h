#pragma once
// A shell program that runs until the test lets it go (a minute at most),
// for tests of programs that are started and left running. Its output goes
// nowhere, so no pipe of the test's waits on it; each run leaves a mark
// when it ends, so the test can wait until all have ended.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>

#include "platform/temp_folder_test_util.h"

namespace platform_test {

class HeldProgram {
 public:
  explicit HeldProgram(const std::filesystem::path& folder) : folder_(folder / "held") {
    std::filesystem::create_directories(folder_);
  }

  // The program as a shell text.
  std::string Script() const {
    const std::string release = (folder_ / "release").string();
    return "exec >/dev/null 2>&1; i=0; while [ ! -e '" + release +
           "' ] && [ $i -lt 1200 ]; do sleep 0.05; i=$((i+1)); done; : > '" + (folder_ / "ended.").string() + "'$$";
  }

  // Lets every run go and waits until count of them have ended.
  bool Release(std::size_t count) const {
    WriteBytes(folder_ / "release", "");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (Ended() < count) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }

 private:
  std::size_t Ended() const {
    std::size_t n = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder_, error)) {
      if (entry.path().filename().string().rfind("ended.", 0) == 0) ++n;
    }
    return n;
  }

  std::filesystem::path folder_;
};

}  // namespace platform_test
