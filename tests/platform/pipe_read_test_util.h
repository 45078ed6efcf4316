#pragma once
// Reads from a pipe another process writes, with a time limit: a process
// that never writes fails the test instead of hanging it.

#include <errno.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>

namespace platform_test {

// The next byte from fd, waiting until deadline at most. False when the
// deadline passed, or the writers closed the pipe, or reading failed.
inline bool ReadByteBefore(int fd, std::chrono::steady_clock::time_point deadline, char& byte) {
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd readable{fd, POLLIN, 0};
    const int ready = poll(&readable, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    const ssize_t got = read(fd, &byte, 1);
    if (got < 0 && errno == EINTR) continue;
    return got == 1;
  }
}

}  // namespace platform_test
