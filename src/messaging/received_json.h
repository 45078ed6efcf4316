#pragma once
// The one JSON reader of what the chat socket brings: the envelope and the
// JSON texts it carries (contents, read receipts, notices). One pass reads
// them into jsoncpp's trees, held to the strict grammar the client has
// always taken: no comments, no trailing commas, no control characters or
// broken UTF-8 in strings, no lone surrogates, numbers as JSON writes them
// (none past the largest double), nothing after the value but blanks (a
// NUL byte ends the text); a leading 0xEF byte starts a byte-order mark
// whose three bytes are skipped. Every scalar is kept as its text (a number
// as its digits, true, false, null as those words), so a number and the
// same number sent as a string read alike. Of a key given twice the last
// is kept.

#include <json/value.h>

#include <string>

// The tree of a UTF-8 JSON text; false (and an empty tree) for anything
// but one well-formed JSON value. Never throws.
bool ParseReceivedJson(const std::string& text, Json::Value* root);

// A non-empty object none of whose members has an empty name.
bool IsJsonObject(const Json::Value& tree);

// A member read as text, "" when missing; an object or array reads as "".
std::string ReadText(const Json::Value& tree, const std::string& key);

// A member read as a whole number: the member's whole text must be one
// (blanks around it allowed); otherwise fallback.
long long ReadWholeNumber(const Json::Value& tree, const std::string& key, long long fallback);

// A member that holds one value: a scalar, or an object or array without
// members (which reads as ""). Null when missing or holding members.
const Json::Value* ReadLeaf(const Json::Value& tree, const std::string& key);

// While one lives, the readers of received texts write no log lines on its
// thread: for a second reading of texts that the main window reads, and
// reports, itself.
class QuietReading {
 public:
  QuietReading();
  ~QuietReading();
  QuietReading(const QuietReading&) = delete;
  QuietReading& operator=(const QuietReading&) = delete;

  [[nodiscard]] static bool Active();
};
