/*
 * Prepares and reads service replies. Carriage returns are stripped, and the text goes to the
 * shared JSON reader with a warning when that fails. Members are read leniently: a number is
 * accepted where text is wanted, and decimal text where an integer is wanted. Bad input gives
 * false or "" rather than an exception.
 */
#include "tools/tools_reply.h"

#include <json/json.h>

#include <charconv>
#include <cmath>
#include <limits>

#include "connection/reply_json.h"
#include "framework/base/logger.h"

namespace {

constexpr const char* kLogSource = "tools_reply";

template <typename Text>
Text DropReturns(Text text) {
  Text out;
  // The result can only shrink, so one reserve avoids any regrowth.
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r') out.push_back(text[i]);
  }
  return out;
}

}  // namespace

// A "\r\n" pair and a lone "\r" both lose the "\r", so one pass does both
// steps of the rule.
std::wstring DropCarriageReturns(std::wstring text) { return DropReturns(std::move(text)); }
std::string DropCarriageReturns(std::string text) { return DropReturns(std::move(text)); }

bool ParseToolsReply(const std::wstring& reply, bool drop_carriage_returns, const char* what, Json::Value* root) {
  bool ok = net::ParseReplyJson(drop_carriage_returns ? DropCarriageReturns(reply) : reply, root);
  if (!ok) QLOG_WAR(kLogSource, L"{0}: the reply holds no readable JSON") << what;
  return ok;
}

bool ReadMemberText(const Json::Value& object, const char* key, std::string* out) {
  if (net::ReadText(object, key, out)) return true;
  // Once ReadText has declined, only a double member is turned into text here.
  if (!object.isObject() || !object.isMember(key) || !object[key].isDouble()) return false;
  double value = object[key].asDouble();
  // NaN and infinities have no JSON form, so they are refused.
  if (!std::isfinite(value)) return false;
  char text[64];
  // Without a format, to_chars gives the shortest form that reads back exactly: 2.5 gives "2.5".
  auto result = std::to_chars(text, text + sizeof text, value);
  if (result.ec != std::errc()) return false;
  out->assign(text, result.ptr);
  return true;
}

std::string MemberText(const Json::Value& object, const char* key) {
  std::string text;
  return ReadMemberText(object, key, &text) ? text : std::string();
}

bool ReadMemberInt32(const Json::Value& object, const char* key, int32_t* out) {
  if (!object.isObject() || !object.isMember(key)) return false;
  const Json::Value& value = object[key];
  if (value.isInt64()) {
    Json::Int64 number = value.asInt64();
    // Example: 3000000000 fits Int64 but not int32, so it is refused.
    if (number < std::numeric_limits<int32_t>::min() || number > std::numeric_limits<int32_t>::max()) return false;
    *out = static_cast<int32_t>(number);
    return true;
  }
  if (!value.isString()) return false;
  std::string text = value.asString();
  int32_t number = 0;
  auto result = std::from_chars(text.data(), text.data() + text.size(), number);
  // The whole text must be consumed. "12a" and " 12" are refused, and so is "+5", since from_chars
  // takes no plus sign.
  if (result.ec != std::errc() || result.ptr != text.data() + text.size() || text.empty()) return false;
  *out = number;
  return true;
}

bool ReplyCodeIsOne(const Json::Value& root) {
  std::string code;
  // The code is compared as text against "1".
  return net::ReadText(root, "code", &code) && code == "1";
}
