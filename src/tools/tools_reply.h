#pragma once
// What the goods, order and agent replies share before and after the JSON
// reader: carriage returns dropped, and members read as texts or numbers
// without ever throwing.

#include <cstdint>
#include <string>

namespace Json {
class Value;
}

// "\r\n" becomes "\n", then every other "\r" goes.
std::wstring DropCarriageReturns(std::wstring text);
std::string DropCarriageReturns(std::string text);

// The reply's JSON (from its first "{"), carriage returns dropped first
// when asked. False with a log line naming `what` when there is none.
bool ParseToolsReply(const std::wstring& reply, bool drop_carriage_returns, const char* what, Json::Value* root);

// A member as text, "" when it is absent or not a text or number. A
// fractional number gives its shortest decimal form.
std::string MemberText(const Json::Value& object, const char* key);
// A required member as text: false when it is absent or not a text or
// number.
bool ReadMemberText(const Json::Value& object, const char* key, std::string* out);
// A required 32-bit integer, given as a number or as decimal text.
bool ReadMemberInt32(const Json::Value& object, const char* key, int32_t* out);
// "code" equals 1, as a number or as text.
bool ReplyCodeIsOne(const Json::Value& root);
