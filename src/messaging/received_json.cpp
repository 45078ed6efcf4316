#include "messaging/received_json.h"

#include <json/reader.h>

#include <cerrno>
#include <algorithm>
#include <cstdlib>
#include <memory>

#include "framework/base/logger.h"

namespace {

constexpr char kLogSource[] = "received_json";
// Far deeper than any envelope, and far from the stack's end: the reader
// recurses once per level.
constexpr int kDepthLimit = 1000;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// -? (0 | [1-9][0-9]*) (.[0-9]+)? ([eE][+-]?[0-9]+)?
bool IsJsonNumber(const char* s, std::size_t n) {
  std::size_t i = 0;
  if (i < n && s[i] == '-') ++i;
  if (i >= n || !IsDigit(s[i])) return false;
  if (s[i++] != '0') {
    while (i < n && IsDigit(s[i])) ++i;
  }
  if (i < n && s[i] == '.') {
    if (++i >= n || !IsDigit(s[i])) return false;
    while (i < n && IsDigit(s[i])) ++i;
  }
  if (i < n && (s[i] == 'e' || s[i] == 'E')) {
    if (++i < n && (s[i] == '+' || s[i] == '-')) ++i;
    if (i >= n || !IsDigit(s[i])) return false;
    while (i < n && IsDigit(s[i])) ++i;
  }
  return i == n;
}

bool IsNumberChar(char c) { return IsDigit(c) || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E'; }

int HexValue(char c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Trailing bytes of a UTF-8 lead byte; -1 for a byte that leads nothing.
int TrailBytes(unsigned char lead) {
  if (lead < 0xC0) return -1;
  if (lead < 0xE0) return 1;
  if (lead < 0xF0) return 2;
  if (lead < 0xF8) return 3;
  return -1;
}

// What jsoncpp lets through and the strict grammar does not: comments,
// numbers it reads loosely ("01", "1.", "+1", "-"), control characters and
// broken UTF-8 inside strings, surrogates escaped without their pair. The
// rest (structure, escapes, keywords) the reader itself refuses.
bool PassesStrictGrammar(const char* s, std::size_t n) {
  bool in_string = false;
  // The escape just read was a high surrogate: a low one must follow.
  bool want_low = false;
  for (std::size_t i = 0; i < n;) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (!in_string) {
      if (c == '"') {
        in_string = true;
        ++i;
      } else if (c == '/') {
        return false;
      } else if (IsDigit(static_cast<char>(c)) || c == '-' || c == '+' || c == '.') {
        std::size_t end = i;
        while (end < n && IsNumberChar(s[end])) ++end;
        if (!IsJsonNumber(s + i, end - i)) return false;
        i = end;
      } else {
        ++i;
      }
      continue;
    }
    if (c == '\\' && i + 1 < n && s[i + 1] == 'u') {
      if (i + 6 > n) return false;
      unsigned code = 0;
      for (std::size_t k = i + 2; k < i + 6; ++k) {
        const int digit = HexValue(s[k]);
        if (digit < 0) return false;
        code = code * 16 + static_cast<unsigned>(digit);
      }
      const bool low = (code & 0xFC00) == 0xDC00;
      if (want_low != low) return false;
      want_low = (code & 0xFC00) == 0xD800;
      i += 6;
      continue;
    }
    if (want_low || c < 0x20) return false;
    if (c == '\\') {
      i += 2;
    } else if (c == '"') {
      in_string = false;
      ++i;
    } else if (c < 0x80) {
      ++i;
    } else {
      const int trail = TrailBytes(c);
      if (trail < 0 || i + static_cast<std::size_t>(trail) >= n) return false;
      for (int k = 1; k <= trail; ++k) {
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
      }
      i += 1 + static_cast<std::size_t>(trail);
    }
  }
  return true;
}

// Every scalar as its text, the way it stood in the document.
void ScalarsAsText(Json::Value& value, const char* document) {
  switch (value.type()) {
    case Json::intValue:
    case Json::uintValue:
    case Json::realValue: {
      const std::string literal(document + value.getOffsetStart(), document + value.getOffsetLimit());
      value = Json::Value(literal);
      return;
    }
    case Json::booleanValue:
      value = Json::Value(value.asBool() ? "true" : "false");
      return;
    case Json::nullValue:
      value = Json::Value("null");
      return;
    case Json::arrayValue:
    case Json::objectValue:
      for (Json::Value& member : value) ScalarsAsText(member, document);
      return;
    case Json::stringValue:
      return;
  }
}

Json::CharReader& Reader() {
  // A reader per thread: the chat's texts are read on the UI thread, and
  // the roads and tests may read at the same time.
  thread_local std::unique_ptr<Json::CharReader> reader = [] {
    Json::CharReaderBuilder builder;
    builder["collectComments"] = false;
    builder["allowComments"] = false;
    builder["allowTrailingCommas"] = false;
    builder["allowDroppedNullPlaceholders"] = false;
    builder["allowNumericKeys"] = false;
    builder["allowSingleQuotes"] = false;
    builder["allowSpecialFloats"] = false;
    builder["strictRoot"] = false;
    builder["failIfExtra"] = true;
    builder["rejectDupKeys"] = false;
    builder["skipBom"] = false;
    builder["stackLimit"] = kDepthLimit;
    return std::unique_ptr<Json::CharReader>(builder.newCharReader());
  }();
  return *reader;
}

const Json::Value* Member(const Json::Value& tree, const std::string& key) {
  if (!tree.isObject()) return nullptr;
  return tree.find(key.data(), key.data() + key.size());
}

}  // namespace

bool ParseReceivedJson(const std::string& text, Json::Value* root) {
  *root = Json::Value();
  const char* begin = text.data();
  const char* end = begin + text.size();
  // A byte-order mark's first byte: the three bytes are skipped unread.
  if (begin != end && static_cast<unsigned char>(*begin) == 0xEF) begin += std::min<std::size_t>(3, text.size());
  if (!PassesStrictGrammar(begin, static_cast<std::size_t>(end - begin))) {
    QLOG_WAR(kLogSource, L"not valid JSON ({0} bytes)") << text.size();
    return false;
  }
  std::string errors;
  bool ok = false;
  try {
    ok = Reader().parse(begin, end, root, &errors);
  } catch (const std::exception& error) {
    // Too deep for the reader.
    errors = error.what();
  }
  if (!ok) {
    *root = Json::Value();
    QLOG_WAR(kLogSource, L"not valid JSON ({0} bytes): {1}") << text.size() << errors.substr(0, errors.find('\n'));
    return false;
  }
  ScalarsAsText(*root, begin);
  return true;
}

bool IsJsonObject(const Json::Value& tree) {
  if (!tree.isObject() || tree.empty()) return false;
  for (auto it = tree.begin(); it != tree.end(); ++it) {
    if (it.name().empty()) return false;
  }
  return true;
}

const Json::Value* ReadLeaf(const Json::Value& tree, const std::string& key) {
  const Json::Value* member = Member(tree, key);
  if (!member) return nullptr;
  if ((member->isObject() || member->isArray()) && !member->empty()) return nullptr;
  return member;
}

std::string ReadText(const Json::Value& tree, const std::string& key) {
  const Json::Value* member = Member(tree, key);
  return member && member->isString() ? member->asString() : std::string();
}

long long ReadWholeNumber(const Json::Value& tree, const std::string& key, long long fallback) {
  const Json::Value* member = Member(tree, key);
  if (!member || !member->isString()) return fallback;
  const std::string text = member->asString();
  const char* begin = text.c_str();
  char* end = nullptr;
  errno = 0;
  const long long value = std::strtoll(begin, &end, 10);
  if (end == begin || errno == ERANGE) return fallback;
  while (*end == ' ' || *end == '\t' || *end == '\n') ++end;
  if (end != begin + text.size()) return fallback;
  return value;
}
