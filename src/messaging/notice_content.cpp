/*
 * Reads the content texts of notices about earlier messages with the chat's JSON reader and
 * returns the message ids they name. Each function parses its own text and shares no state.
 */
#include "messaging/notice_content.h"

#include "messaging/received_json.h"

std::vector<std::string> ReadReceiptIds(const std::string& content_text) {
  std::vector<std::string> ids;
  std::string text = content_text;
  for (char& c : text) {
    if (c == '\\') c = '"';
  }
  // The text must be the array itself: nothing around it can add ids.
  Json::Value array;
  if (text.empty() || !ParseReceivedJson(text, &array) || !array.isArray()) return ids;
  for (const Json::Value& element : array) {
    std::string id = ReadText(element, "id");
    if (!id.empty()) ids.push_back(std::move(id));
  }
  return ids;
}

std::string WithdrawnMessageId(const std::string& content_text) {
  Json::Value content;
  if (!ParseReceivedJson(content_text, &content)) return std::string();
  std::string id = ReadText(content, "msgId");
  // The lower-case msgid is tried only when msgId is missing or empty, so a content holding both
  // gives msgId.
  return id.empty() ? ReadText(content, "msgid") : id;
}

std::string AcknowledgedMessageId(const std::string& content_text) {
  Json::Value content;
  if (!ParseReceivedJson(content_text, &content)) return std::string();
  return ReadText(content, "msgId");
}
