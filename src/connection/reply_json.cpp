/*
 * Wraps JsonCpp so that parsing a service reply gives a bool instead of throwing. It also reads
 * id-like members that may arrive either as strings or as integers.
 */
#include "connection/reply_json.h"

#include <json/json.h>

#include <memory>

#include "framework/base/string_util.h"

namespace net {

bool ParseJsonText(const std::string& text, Json::Value* root) {
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  try {
    // The reader's error messages are collected but not used; only the success flag is returned,
    // and any exception is turned into false.
    return reader->parse(text.data(), text.data() + text.size(), root, &errors);
  } catch (const std::exception&) {
    return false;
  }
}

bool ParseReplyJson(const std::wstring& reply, Json::Value* root) {
  // Everything before the first brace is dropped. Example: L"ok {\"a\":1}" parses as {"a":1}.
  std::size_t brace = reply.find(L'{');
  if (brace == std::wstring::npos) return false;
  return ParseJsonText(nbase::UTF16ToUTF8(reply.substr(brace)), root);
}

bool ReadText(const Json::Value& object, const char* key, std::string* out) {
  if (!object.isObject() || !object.isMember(key)) return false;
  const Json::Value& value = object[key];
  // Example: {"id":42} and {"id":"42"} both give "42"; a double, bool, null or array returns false
  // and leaves *out untouched.
  if (value.isString()) {
    *out = value.asString();
  } else if (value.isInt64()) {
    *out = std::to_string(value.asInt64());
  } else if (value.isUInt64()) {
    *out = std::to_string(value.asUInt64());
  } else {
    return false;
  }
  return true;
}

}  // namespace net
