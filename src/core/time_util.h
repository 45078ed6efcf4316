#pragma once
// The time labels of chat lists and session rows, and the date and time
// texts stored with chat records. Local time zone throughout.

#include <cstdint>
#include <ctime>
#include <string>

// Long form (chat list, history): date part + " " + "HH:MM", where the
// date part is empty for today, the yesterday word for yesterday, "MM-DD"
// in this year and "YYYY-MM-DD" before. Short form (session rows):
// "HH:MM" for today, else the date part alone. Empty for time_ms <= 0.
std::wstring FormatTimeLabel(int64_t time_ms, bool short_form);
// The same against a given clock and yesterday word, for tests.
std::wstring FormatTimeLabel(int64_t time_ms, bool short_form, std::time_t now,
                             const std::wstring& yesterday);

// The word for yesterday comes from the language file
// ("STRID_SESSION_ITEM_DAY_YESTERDAY"); start-up sets it once the
// language strings are loaded. Until then it is "昨天".
void SetYesterdayText(const std::wstring& text);

// The local date as "YY-MM-DD" with the calendar year and the local time as
// "HH:MM". Chat records store these texts and the user database compares
// them with today's in the same form. Both empty for a time the C library
// cannot convert.
void FormatDateTime(int64_t time_ms, std::string& date, std::string& time);
