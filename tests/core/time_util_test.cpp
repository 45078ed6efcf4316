/*
 * Checks the chat date and time texts against fixed local times in UTC+8. FormatTimeLabel picks a
 * today, yesterday, this-year or older form by comparing calendar dates with a given now.
 * FormatDateTime splits a time into a date with a two-digit year and a clock text. The LocalZone
 * fixture swaps TZ in for each test and restores it, and its helpers build the inputs.
 */
#include "core/time_util.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>

namespace {

// Chat dates are local; the tests run in a fixed zone without daylight
// saving (UTC+8) whatever the machine's zone is.
class LocalZone : public ::testing::Test {
 protected:
  // tzset must follow setenv so the C time functions reread TZ; the old value is kept so TearDown
  // can put it back.
  void SetUp() override {
    if (const char* tz = getenv("TZ")) old_ = tz;
    setenv("TZ", "CST-8", 1);
    tzset();
  }
  void TearDown() override {
    if (old_) {
      setenv("TZ", old_->c_str(), 1);
    } else {
      // TZ was unset before the test, so it is unset again rather than left at the test zone.
      unsetenv("TZ");
    }
    tzset();
  }
  // Seconds since 1970 of a local (UTC+8) date and time.
  static std::time_t Local(int year, int month, int day, int hour, int minute) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_isdst = 0;
    return mktime(&t);
  }
  // Adds 999 ms so that a label rounding to the nearest minute instead of cutting would show the
  // next minute: 09:05:00.999 must still read 09:05.
  static int64_t Ms(std::time_t seconds) { return static_cast<int64_t>(seconds) * 1000 + 999; }

 private:
  std::optional<std::string> old_;
};

TEST_F(LocalZone, TimeLabels) {
  const struct {
    const char* name;
    std::time_t now;
    int64_t message_ms;
    std::wstring long_form;
    std::wstring short_form;
  } cases[] = {
      {"today", Local(2025, 6, 15, 10, 0), Ms(Local(2025, 6, 15, 9, 5)), L" 09:05", L"09:05"},
      {"today, one minute after midnight", Local(2025, 6, 15, 0, 1), Ms(Local(2025, 6, 15, 0, 0)), L" 00:00",
       L"00:00"},
      {"yesterday across midnight", Local(2025, 6, 15, 0, 1), Ms(Local(2025, 6, 14, 23, 59)), L"昨天 23:59",
       L"昨天"},
      {"yesterday morning", Local(2025, 6, 15, 23, 59), Ms(Local(2025, 6, 14, 0, 0)), L"昨天 00:00", L"昨天"},
      {"two days ago", Local(2025, 6, 15, 0, 1), Ms(Local(2025, 6, 13, 23, 59)), L"06-13 23:59", L"06-13"},
      {"New Year: last night is yesterday", Local(2025, 1, 1, 0, 5), Ms(Local(2024, 12, 31, 23, 50)),
       L"昨天 23:50", L"昨天"},
      {"New Year: two days ago is last year", Local(2025, 1, 1, 0, 5), Ms(Local(2024, 12, 30, 8, 0)),
       L"2024-12-30 08:00", L"2024-12-30"},
      {"New Year's Day is this year", Local(2025, 1, 3, 12, 0), Ms(Local(2025, 1, 1, 7, 30)), L"01-01 07:30",
       L"01-01"},
      {"same date last year", Local(2025, 6, 15, 10, 0), Ms(Local(2024, 6, 15, 9, 5)), L"2024-06-15 09:05",
       L"2024-06-15"},
      {"the day before, last year", Local(2025, 6, 15, 10, 0), Ms(Local(2024, 6, 14, 9, 5)), L"2024-06-14 09:05",
       L"2024-06-14"},
      {"last year", Local(2025, 6, 15, 10, 0), Ms(Local(2023, 2, 1, 18, 45)), L"2023-02-01 18:45",
       L"2023-02-01"},
      {"zero", Local(2025, 6, 15, 10, 0), 0, L"", L""},
      {"negative", Local(2025, 6, 15, 10, 0), -5000, L"", L""},
  };
  // The long form is a space and the time for today, the given word and the time for yesterday,
  // MM-DD and the time within this year, and the full date and time otherwise. The short form
  // keeps only the first part, except that today keeps the time. At 00:05 on 1 January the 31st
  // before is still yesterday, while the 30th already carries its year. Zero or negative times
  // give empty text.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FormatTimeLabel(c.message_ms, false, c.now, L"昨天"), c.long_form);
    EXPECT_EQ(FormatTimeLabel(c.message_ms, true, c.now, L"昨天"), c.short_form);
  }
}

TEST_F(LocalZone, TimeLabelUsesTheYesterdayWordGiven) {
  std::time_t now = Local(2025, 6, 15, 10, 0);
  EXPECT_EQ(FormatTimeLabel(Ms(Local(2025, 6, 14, 10, 0)), true, now, L"Yesterday"), L"Yesterday");
  SetYesterdayText(L"Gestern");
  // The clock-less form reads the real clock: a day before now is yesterday.
  EXPECT_EQ(FormatTimeLabel(Ms(std::time(nullptr) - 86400), true), L"Gestern");
  // The word set by SetYesterdayText outlives this test, so it is set back.
  SetYesterdayText(L"昨天");
}

TEST_F(LocalZone, DateTimeTextsUseTheCalendarYear) {
  const struct {
    const char* name;
    std::time_t when;
    std::string date, time;
  } cases[] = {
      // The week-based year would say 25-12-30 and 20-01-01 here.
      {"30 December 2024", Local(2024, 12, 30, 9, 5), "24-12-30", "09:05"},
      {"1 January 2021", Local(2021, 1, 1, 23, 59), "21-01-01", "23:59"},
      {"31 December 2019", Local(2019, 12, 31, 0, 0), "19-12-31", "00:00"},
      {"local midnight is not UTC midnight", Local(2025, 3, 2, 0, 30), "25-03-02", "00:30"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Both are seeded with x to show that each output is overwritten.
    std::string date = "x", time = "x";
    FormatDateTime(Ms(c.when), date, time);
    EXPECT_EQ(date, c.date);
    EXPECT_EQ(time, c.time);
  }
  // Two Decembers a year apart no longer share a text.
  std::string a, b, t;
  FormatDateTime(Ms(Local(2019, 12, 30, 12, 0)), a, t);
  FormatDateTime(Ms(Local(2020, 12, 30, 12, 0)), b, t);
  // The year digits alone tell these apart: 19-12-30 against 20-12-30.
  EXPECT_NE(a, b);
}

}  // namespace
