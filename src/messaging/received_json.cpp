#include "messaging/received_json.h"

#include <locale.h>
#include <stdlib.h>

#include <cerrno>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "framework/base/logger.h"
#include "framework/base/string_util.h"

namespace {

constexpr char kLogSource[] = "received_json";
// Quiet readings under way on this thread.
thread_local int quiet_readings = 0;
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

// The grammar's own checks, without building anything: comments, numbers
// read loosely ("01", "1.", "+1", "-"), control characters and broken UTF-8
// inside strings, surrogates escaped without their pair. What follows a NUL
// that ends a text is still held to it.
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

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Whether a number's text stands for a value past the largest double (the
// reader has always refused those). Only a long text or one with an
// exponent can; those few are read in the C locale.
bool OverflowsDouble(const char* s, std::size_t n) {
  bool exponent = false;
  for (std::size_t i = 0; i < n && !exponent; ++i) exponent = s[i] == 'e' || s[i] == 'E';
  if (!exponent && n < 300) return false;
  static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", nullptr);
  const std::string text(s, n);
  return std::isinf(strtod_l(text.c_str(), nullptr, c_locale));
}

// One pass over the text into the tree, scalars kept as their text. Takes
// and refuses what the strict grammar above and the library reader held to
// it took and refused: blanks are space, tab, LF and CR; a NUL byte where a
// token would start ends the text (what follows it must still pass the
// grammar); a value nested in kDepthLimit containers is refused; a number
// past the largest double is refused.
class StrictReader {
 public:
  StrictReader(const char* begin, const char* end) : p_(begin), end_(end) {}

  bool Read(Json::Value& root) {
    if (!Value(root, 0)) return false;
    SkipBlanks();
    if (p_ == end_) return true;
    if (*p_ != '\0') return false;
    ++p_;
    return PassesStrictGrammar(p_, static_cast<std::size_t>(end_ - p_));
  }

 private:
  void SkipBlanks() {
    while (p_ != end_ && IsBlank(*p_)) ++p_;
  }

  bool Value(Json::Value& out, int depth) {
    if (depth >= kDepthLimit) return false;
    SkipBlanks();
    if (p_ == end_) return false;
    switch (*p_) {
      case '{': return Object(out, depth);
      case '[': return Array(out, depth);
      case '"': {
        std::string text;
        if (!String(text)) return false;
        out = Json::Value(std::move(text));
        return true;
      }
      case 't': return Keyword("true", out);
      case 'f': return Keyword("false", out);
      case 'n': return Keyword("null", out);
      default: return Number(out);
    }
  }

  bool Keyword(const char* word, Json::Value& out) {
    const std::size_t n = std::strlen(word);
    if (static_cast<std::size_t>(end_ - p_) < n || std::memcmp(p_, word, n) != 0) return false;
    p_ += n;
    out = Json::Value(word);
    return true;
  }

  bool Number(Json::Value& out) {
    const char* begin = p_;
    while (p_ != end_ && IsNumberChar(*p_)) ++p_;
    const auto n = static_cast<std::size_t>(p_ - begin);
    if (!IsJsonNumber(begin, n) || OverflowsDouble(begin, n)) return false;
    out = Json::Value(begin, p_);
    return true;
  }

  bool Hex4(unsigned* code) {
    if (end_ - p_ < 4) return false;
    unsigned value = 0;
    for (int k = 0; k < 4; ++k) {
      const int digit = HexValue(p_[k]);
      if (digit < 0) return false;
      value = value * 16 + static_cast<unsigned>(digit);
    }
    p_ += 4;
    *code = value;
    return true;
  }

  // At the opening quote; decodes into out.
  bool String(std::string& out) {
    ++p_;
    const char* run = p_;
    while (true) {
      if (p_ == end_) return false;
      const auto c = static_cast<unsigned char>(*p_);
      if (c == '"') {
        out.append(run, p_);
        ++p_;
        return true;
      }
      if (c < 0x20) return false;
      if (c < 0x80 && c != '\\') {
        ++p_;
        continue;
      }
      if (c >= 0x80) {
        const int trail = TrailBytes(c);
        if (trail < 0 || end_ - p_ <= trail) return false;
        for (int k = 1; k <= trail; ++k) {
          if ((static_cast<unsigned char>(p_[k]) & 0xC0) != 0x80) return false;
        }
        p_ += 1 + trail;
        continue;
      }
      out.append(run, p_);
      if (++p_ == end_) return false;
      const char escaped = *p_++;
      switch (escaped) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          unsigned code = 0;
          if (!Hex4(&code)) return false;
          if ((code & 0xFC00) == 0xDC00) return false;
          if ((code & 0xFC00) == 0xD800) {
            unsigned low = 0;
            if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') return false;
            p_ += 2;
            if (!Hex4(&low) || (low & 0xFC00) != 0xDC00) return false;
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
          }
          nbase::AppendUtf8(out, code);
          break;
        }
        default: return false;
      }
      run = p_;
    }
  }

  bool Object(Json::Value& out, int depth) {
    ++p_;
    out = Json::Value(Json::objectValue);
    SkipBlanks();
    if (p_ != end_ && *p_ == '}') {
      ++p_;
      return true;
    }
    std::string name;
    while (true) {
      SkipBlanks();
      if (p_ == end_ || *p_ != '"') return false;
      name.clear();
      if (!String(name)) return false;
      SkipBlanks();
      if (p_ == end_ || *p_ != ':') return false;
      ++p_;
      // Of a name given twice the last value is kept.
      Json::Value& member = out[name];
      if (!Value(member, depth + 1)) return false;
      SkipBlanks();
      if (p_ == end_) return false;
      if (*p_ == '}') {
        ++p_;
        return true;
      }
      if (*p_++ != ',') return false;
    }
  }

  bool Array(Json::Value& out, int depth) {
    ++p_;
    out = Json::Value(Json::arrayValue);
    SkipBlanks();
    if (p_ != end_ && *p_ == ']') {
      ++p_;
      return true;
    }
    while (true) {
      if (!Value(out.append(Json::Value()), depth + 1)) return false;
      SkipBlanks();
      if (p_ == end_) return false;
      if (*p_ == ']') {
        ++p_;
        return true;
      }
      if (*p_++ != ',') return false;
    }
  }

  const char* p_;
  const char* end_;
};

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
  if (!StrictReader(begin, end).Read(*root)) {
    *root = Json::Value();
    if (!QuietReading::Active()) QLOG_WAR(kLogSource, L"not valid JSON ({0} bytes)") << text.size();
    return false;
  }
  return true;
}

QuietReading::QuietReading() { ++quiet_readings; }
QuietReading::~QuietReading() { --quiet_readings; }
bool QuietReading::Active() { return quiet_readings > 0; }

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
