#pragma once
// Reading the JSON the service sends back. Malformed text is a false
// return, never an exception.

#include <string>

namespace Json {
class Value;
}

namespace net {

// A whole UTF-8 JSON text, with the reader's default leniency (comments
// allowed, text after the value ignored).
bool ParseJsonText(const std::string& text, Json::Value* root);

// The JSON of a reply: everything from its first "{". False when there is
// no "{" or what follows is not JSON.
bool ParseReplyJson(const std::wstring& reply, Json::Value* root);

// A member as text: a string as it is, an integer as its decimal text (ids
// come both ways). False when the member is missing or of another kind.
bool ReadText(const Json::Value& object, const char* key, std::string* out);

}  // namespace net
