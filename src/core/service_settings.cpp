/*
 * Reads the Service section of an INI file over the defaults of ServiceSettings. Load hands each
 * key to a SectionReader, whose Raw fetches the text and converts it from UTF-16 to UTF-8. Text,
 * Port and Bytes then check the value and either store it or keep the default and log through
 * Reject. Each key is judged alone, so one bad value never stops the rest, and an absent or empty
 * key is skipped without a log line.
 */
#include "core/service_settings.h"

#include <system_error>
#include <vector>

#include "framework/base/logger.h"
#include "framework/base/string_util.h"
#include "platform/ini_file.h"

namespace ui {

namespace {

constexpr wchar_t kSection[] = L"Service";

// A value the file does not give keeps its default; a value given but
// unusable keeps it too, with one log line naming the key (never the value:
// some of these are secrets).
class SectionReader {
 public:
  explicit SectionReader(const std::filesystem::path& file) : file_(file) {}

  // Nothing when the key is missing or empty.
  bool Raw(const wchar_t* key, std::string& out) const {
    // An empty default makes an absent key and an empty value look the same.
    std::wstring value = platform::GetPrivateProfileString(kSection, key, L"", file_);
    if (value.empty()) return false;
    out = nbase::UTF16ToUTF8(value);
    return true;
  }

  void Text(const wchar_t* key, std::string& field, bool (*valid)(const std::string&)) const {
    std::string value;
    if (!Raw(key, value)) return;
    if (valid(value)) {
      field = value;
    } else {
      Reject(key);
    }
  }

  void Port(const wchar_t* key, int& field, int lowest) const {
    std::string value;
    if (!Raw(key, value)) return;
    int port = 0;
    // Five characters at most keep port below 100000, so the sum cannot overflow. After the first
    // non-digit, digits stays false and port stops growing. For example, "8080" is taken, "70000"
    // fails the range, and "0" passes only where lowest is 0.
    bool digits = !value.empty() && value.size() <= 5;
    for (char c : value) {
      digits = digits && c >= '0' && c <= '9';
      if (digits) port = port * 10 + (c - '0');
    }
    if (digits && port >= lowest && port <= 65535) {
      field = port;
    } else {
      Reject(key);
    }
  }

  // A positive count of bytes; a cap of 0 would mean none, which no
  // download may have.
  void Bytes(const wchar_t* key, std::uint64_t& field) const {
    std::string value;
    if (!Raw(key, value)) return;
    constexpr std::uint64_t kMostBytes = std::uint64_t{1} << 50;
    std::uint64_t bytes = 0;
    // Sixteen digits keep the sum below 10^16, far inside 64 bits, so it cannot wrap before the
    // 2^50 cap is checked. For example, "10485760" is taken and "0" is rejected.
    bool digits = value.size() <= 16;
    for (char c : value) {
      digits = digits && c >= '0' && c <= '9';
      if (digits) bytes = bytes * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (digits && bytes > 0 && bytes <= kMostBytes) {
      field = bytes;
    } else {
      Reject(key);
    }
  }

  void Reject(const wchar_t* key) const {
    QLOG_WAR("service_settings", L"[Service] {0} in {1} is not usable; keeping the default")
        << key << file_.string();
  }

 private:
  std::filesystem::path file_;
};

// Host names and addresses (IPv6 in brackets): these go into URLs and the
// Host header.
bool IsHost(const std::string& text) {
  for (char c : text) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
              c == '-' || c == '_' || c == ':' || c == '[' || c == ']';
    if (!ok) return false;
  }
  return !text.empty();
}

bool IsPrintableAscii(const std::string& text) {
  for (char c : text) {
    // Space, control characters and anything above '~' fail. Bytes of 0x80 and up fail too, as
    // negative values under the first test when char is signed, or as large ones under the second.
    if (c <= ' ' || c > '~') return false;
  }
  return !text.empty();
}

// Ten printable characters, one for each digit 0 to 9.
bool IsDigitTable(const std::string& text) { return text.size() == 10 && IsPrintableAscii(text); }

bool IsMarker(const std::string& text) { return text.size() == 1 && IsPrintableAscii(text); }

// Raw has already dropped empty values, so any text given is taken as it stands.
bool IsAnyText(const std::string& text) { return true; }

// "a0,s1,...": ten entries of one or two characters, for the digits 0 to 9.
bool SplitPairTable(const std::string& text, std::vector<std::string>& entries) {
  entries.clear();
  std::size_t start = 0;
  while (true) {
    std::size_t comma = text.find(',', start);
    // When no comma is left, npos as the length takes the rest of the text.
    std::string entry = nbase::StringTrim(text.substr(start, comma == std::string::npos ? comma : comma - start));
    // One bad entry fails the whole table.
    if (entry.empty() || entry.size() > 2 || !IsPrintableAscii(entry)) return false;
    entries.push_back(entry);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  // For example, "a0,s1" fails here, and so would eleven entries.
  return entries.size() == 10;
}

}  // namespace

bool ServiceSettings::Load(const std::filesystem::path& ini_file) {
  std::error_code error;
  // A path whose existence cannot be checked also returns false, and then every default stays.
  if (!std::filesystem::exists(ini_file, error)) return false;
  SectionReader read(ini_file);

  read.Text(L"service_host", service_host, IsHost);
  read.Port(L"rest_port", rest_port, 1);
  read.Port(L"ws_port", ws_port, 1);
  // A lowest of 0 lets the file set media_port back to the https default.
  read.Port(L"media_port", media_port, 0);
  read.Text(L"agreement_host", agreement_host, IsHost);
  read.Text(L"update_host", update_host, IsHost);
  read.Port(L"update_port", update_port, 1);

  read.Text(L"sign_text", sign_text, IsPrintableAscii);
  read.Text(L"mobile_single", mobile_single, IsDigitTable);
  std::string pairs;
  // mobile_pair changes only as a whole, after all ten entries have passed.
  if (read.Raw(L"mobile_pair", pairs)) {
    std::vector<std::string> entries;
    if (SplitPairTable(pairs, entries)) {
      for (int d = 0; d < 10; ++d) mobile_pair[d] = entries[d];
    } else {
      read.Reject(L"mobile_pair");
    }
  }
  read.Text(L"mobile_run", mobile_run, IsDigitTable);
  read.Text(L"mobile_run_marker", mobile_run_marker, IsMarker);

  // Keys must be printable ASCII with no blanks.
  read.Text(L"login_db_key", login_db_key, IsPrintableAscii);
  read.Text(L"user_db_key", user_db_key, IsPrintableAscii);

  read.Text(L"ca_file", ca_file, IsAnyText);
  read.Text(L"trace_file", trace_file, IsAnyText);
  read.Bytes(L"picture_download_limit", picture_download_limit);
  read.Bytes(L"file_download_limit", file_download_limit);
  read.Bytes(L"envelope_limit", envelope_limit);
  return true;
}

}  // namespace ui
