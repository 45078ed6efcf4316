#include "framework/base/trace.h"

#include <fstream>
#include <string>

#include "framework/base/string_util.h"
#include "framework/base/time_stamp.h"

namespace nbase {
namespace {

constexpr const char* kSecretKeys[] = {"token", "mcode", "password", "passwd", "pass_ward", "pwd"};
constexpr const char* kMask = "***";
constexpr std::size_t kDigestLength = 32;

bool IsWordChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Where an unquoted query, form or free-text value ends.
bool EndsBareValue(char c) {
  switch (c) {
    case '&': case ' ': case '\t': case '\r': case '\n': case ',': case ';':
    case '}': case ']': case ')': case '"': case '\'': case '#': case '<': case '>':
      return true;
    default:
      return false;
  }
}

// The length of the secret key starting at `at`, 0 when none does.
std::size_t KeyAt(const std::string& text, std::size_t at) {
  if (at > 0 && IsWordChar(text[at - 1])) return 0;
  for (const char* key : kSecretKeys) {
    std::size_t len = std::char_traits<char>::length(key);
    if (at + len > text.size()) continue;
    bool same = true;
    for (std::size_t k = 0; k < len && same; ++k) {
      char c = text[at + k];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      same = c == key[k];
    }
    if (!same) continue;
    if (at + len < text.size() && IsWordChar(text[at + len])) continue;
    return len;
  }
  return 0;
}

struct Span {
  std::size_t begin = 0;
  std::size_t end = 0;  // begin == end: nothing to hide
};

// Finds the value that belongs to the key ending at `p`.
Span ValueAfterKey(const std::string& text, std::size_t p) {
  const std::size_t n = text.size();
  bool quoted_key = false;
  if (p < n && (text[p] == '"' || text[p] == '\'')) {
    quoted_key = true;
    ++p;
  } else if (text.compare(p, 2, "\\\"") == 0) {
    quoted_key = true;
    p += 2;
  }
  while (p < n && IsBlank(text[p])) ++p;
  char separator = 0;
  if (p < n && (text[p] == ':' || text[p] == '=')) {
    separator = text[p++];
    while (p < n && IsBlank(text[p])) ++p;
  }
  if (p >= n) return {};

  // A string value, also inside JSON that is itself carried as a string.
  if (separator && text.compare(p, 2, "\\\"") == 0) {
    std::size_t close = text.find("\\\"", p + 2);
    return {p + 2, close == std::string::npos ? n : close};
  }
  if (separator && (text[p] == '"' || text[p] == '\'')) {
    const char quote = text[p];
    std::size_t q = p + 1;
    while (q < n && text[q] != quote) q += (text[q] == '\\' && q + 1 < n) ? 2 : 1;
    return {p + 1, std::min(q, n)};
  }
  if (separator == ':' && !quoted_key) {
    // A header line: the value runs to the end of the line.
    std::size_t end = text.find_first_of("\r\n", p);
    return {p, end == std::string::npos ? n : end};
  }
  if (separator) {
    std::size_t q = p;
    while (q < n && !EndsBareValue(text[q])) ++q;
    return {p, q};
  }
  // "password 0123...": a digest written after the key without a separator.
  std::size_t q = p;
  while (q < n && IsHex(text[q])) ++q;
  if (q - p == kDigestLength && (q == n || !IsWordChar(text[q]))) return {p, q};
  return {};
}

}  // namespace

TraceSink& TraceSink::Instance() {
  static TraceSink* sink = new TraceSink();  // Workers may trace during exit.
  return *sink;
}

void TraceSink::SetFile(const std::filesystem::path& file) {
  std::lock_guard<std::mutex> guard(lock_);
  file_ = file;
  enabled_.store(!file.empty(), std::memory_order_relaxed);
}

std::filesystem::path TraceSink::GetFile() const {
  std::lock_guard<std::mutex> guard(lock_);
  return file_;
}

void TraceSink::Write(const std::string& text) {
  if (!IsEnabled()) return;
  std::string line = LocalTimeStamp() + " " + Redact(text);
  if (line.empty() || line.back() != '\n') line.push_back('\n');
  std::lock_guard<std::mutex> guard(lock_);
  if (file_.empty()) return;
  std::ofstream out(file_, std::ios::app | std::ios::binary);
  out << line;  // A trace that cannot be written is lost; nothing else depends on it.
}

std::string TraceSink::Redact(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t key = KeyAt(text, i);
    if (key == 0) {
      out.push_back(text[i++]);
      continue;
    }
    Span value = ValueAfterKey(text, i + key);
    if (value.begin == value.end) {
      out.append(text, i, key);
      i += key;
      continue;
    }
    out.append(text, i, value.begin - i);
    out += kMask;
    i = value.end;
  }
  return out;
}

void Trace(const std::string& text) { TraceSink::Instance().Write(text); }

void Trace(const std::wstring& text) {
  if (TraceSink::Instance().IsEnabled()) TraceSink::Instance().Write(UTF16ToUTF8(text));
}

}  // namespace nbase
