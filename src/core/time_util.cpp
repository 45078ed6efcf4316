/*
 * Builds chat time labels and record date texts from millisecond time stamps in local time. The
 * yesterday word lives in a function-local static behind its own mutex. The two-argument
 * FormatTimeLabel copies it under that lock and then formats against the current clock through the
 * four-argument form, which takes no lock.
 */
#include "core/time_util.h"

#include <cstdio>
#include <mutex>

namespace {

std::mutex& YesterdayLock() {
  static std::mutex lock;
  return lock;
}

std::wstring& YesterdayWord() {
  static std::wstring word = L"昨天";
  return word;
}

bool LocalTime(std::time_t seconds, std::tm& out) { return localtime_r(&seconds, &out) != nullptr; }

bool SameDay(const std::tm& a, const std::tm& b) {
  return a.tm_year == b.tm_year && a.tm_mon == b.tm_mon && a.tm_mday == b.tm_mday;
}

// Formats into 32 wide characters; for the two-field patterns the extra c argument is ignored.
std::wstring Format(const wchar_t* pattern, int a, int b, int c = 0) {
  wchar_t text[32];
  std::swprintf(text, 32, pattern, a, b, c);
  return text;
}

}  // namespace

void SetYesterdayText(const std::wstring& text) {
  std::lock_guard<std::mutex> guard(YesterdayLock());
  YesterdayWord() = text;
}

std::wstring FormatTimeLabel(int64_t time_ms, bool short_form) {
  std::wstring yesterday;
  {
    std::lock_guard<std::mutex> guard(YesterdayLock());
    yesterday = YesterdayWord();
  }
  return FormatTimeLabel(time_ms, short_form, std::time(nullptr), yesterday);
}

std::wstring FormatTimeLabel(int64_t time_ms, bool short_form, std::time_t now,
                             const std::wstring& yesterday) {
  if (time_ms <= 0) return {};
  std::tm message{}, today{}, before{};
  if (!LocalTime(static_cast<std::time_t>(time_ms / 1000), message) || !LocalTime(now, today) ||
      !LocalTime(now - 86400, before)) {
    return {};
  }
  std::wstring date;
  bool is_today = SameDay(message, today);
  if (is_today) {
    // No date part.
  } else if (SameDay(message, before)) {
    date = yesterday;
  } else if (message.tm_year == today.tm_year) {
    // tm_mon counts from 0 and tm_year from 1900, hence the offsets.
    date = Format(L"%02d-%02d", message.tm_mon + 1, message.tm_mday);
  } else {
    date = Format(L"%04d-%02d-%02d", message.tm_year + 1900, message.tm_mon + 1, message.tm_mday);
  }
  std::wstring time = Format(L"%02d:%02d", message.tm_hour, message.tm_min);
  if (!short_form) return date + L" " + time;
  // A short label for yesterday is the yesterday word alone.
  return is_today ? time : date;
}

void FormatDateTime(int64_t time_ms, std::string& date, std::string& time) {
  date.clear();
  time.clear();
  std::tm local{};
  if (!LocalTime(static_cast<std::time_t>(time_ms / 1000), local)) return;
  char buffer[32];
  // "%y", the calendar year: the week-based "%g" puts the last days of
  // December into the next year and the first days of January into the
  // last, so two different days could share one text.
  if (std::strftime(buffer, sizeof buffer, "%y-%m-%d", &local) > 0) date = buffer;
  // strftime returns 0 when the text does not fit, which leaves that field empty.
  if (std::strftime(buffer, sizeof buffer, "%H:%M", &local) > 0) time = buffer;
}
