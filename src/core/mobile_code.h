#pragma once
// The client's coding of a mobile number or account id, shared with the
// service: the reconnect address's mobile parameter and LastLoginId.

#include <cstddef>
#include <string>

namespace ui {
struct ServiceSettings;
}

// The longest code the service accepts.
constexpr std::size_t kMaxMobileCode = 14;

// An 11-character text loses its first character (a mobile number's
// leading 1). Runs of three equal digits, pairs and single digits are
// coded with the tables of the settings; coding ends at the first
// character that is not a decimal digit, and before a piece that would
// make the code longer than kMaxMobileCode. Then the first and last
// characters of the code swap places.
std::string EncodeMobile(const std::wstring& text);
std::string EncodeMobile(const std::wstring& text, const ui::ServiceSettings& tables);
