/*
 * Codes a digit string piece by piece from the settings tables, preferring runs of three, then
 * pairs, then single digits.
 */
#include "core/mobile_code.h"

#include <utility>

#include "core/service_settings.h"

namespace {

// Tables loaded from config.ini are checked; these guard tables set in code.
std::string CharOf(const std::string& table, int digit) {
  // The cast to size_t makes a negative digit huge, so it fails the bound just like one past the
  // end; a digit outside the table codes as nothing.
  return static_cast<std::size_t>(digit) < table.size() ? std::string(1, table[digit]) : std::string();
}

}  // namespace

std::string EncodeMobile(const std::wstring& text, const ui::ServiceSettings& tables) {
  std::wstring digits = text.size() == 11 ? text.substr(1) : text;
  std::string code;
  std::size_t i = 0;
  while (i < digits.size()) {
    wchar_t c = digits[i];
    if (c < L'0' || c > L'9') break;
    int d = c - L'0';
    std::string piece;
    std::size_t step = 1;
    // Greedy: 555 becomes one run piece, 55 a pair, 5 a single, and 5555 a run followed by a
    // single.
    if (i + 2 < digits.size() && digits[i + 1] == c && digits[i + 2] == c) {
      piece = CharOf(tables.mobile_run, d) + tables.mobile_run_marker;
      step = 3;
    } else if (i + 1 < digits.size() && digits[i + 1] == c) {
      piece = tables.mobile_pair[d];
      step = 2;
    } else {
      piece = CharOf(tables.mobile_single, d);
    }
    if (code.size() + piece.size() > kMaxMobileCode) break;
    code += piece;
    i += step;
  }
  // Example: "abc" becomes "cba"; a code of one character stays as it is.
  if (code.size() >= 2) std::swap(code.front(), code.back());
  return code;
}

std::string EncodeMobile(const std::wstring& text) {
  return EncodeMobile(text, ui::ServiceSettings::Instance());
}
