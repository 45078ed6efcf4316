/*
 * Formats the current wall-clock time in local time, with milliseconds taken from the same clock
 * reading so seconds and fraction agree.
 */
#include "framework/base/time_stamp.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace nbase {

std::string LocalTimeStamp() {
  using namespace std::chrono;
  auto now = system_clock::now();
  std::time_t t = system_clock::to_time_t(now);
  std::tm tm{};
  localtime_r(&t, &tm);
  // Example: 1234 ms since the epoch gives 234.
  int ms = static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, ms);
  return buf;
}

}  // namespace nbase
