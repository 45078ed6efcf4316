#include "messaging/notice_content.h"

#include <utility>

#include "messaging/incoming_envelope.h"
#include "messaging/message_type.h"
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
  return id.empty() ? ReadText(content, "msgid") : id;
}

std::string AcknowledgedMessageId(const std::string& content_text) {
  Json::Value content;
  if (!ParseReceivedJson(content_text, &content)) return std::string();
  return ReadText(content, "msgId");
}

std::vector<std::string> DeliveredMessageIds(int message_type, const std::string& dest_id,
                                             const std::string& content_text, const std::string& agent_id) {
  std::vector<std::string> ids;
  if (message_type == MessageType::kServerAck) {
    std::string id = AcknowledgedMessageId(content_text);
    if (!id.empty()) ids.push_back(std::move(id));
  } else if (message_type == MessageType::kReadReceipt && dest_id == agent_id) {
    // A receipt to another agent says nothing of this agent's messages.
    ids = ReadReceiptIds(content_text);
  }
  return ids;
}

bool ReadDeliveredMessageIds(const std::wstring& received_text, const std::string& agent_id,
                             std::vector<std::string>* msg_ids) {
  msg_ids->clear();
  QuietReading quiet;
  const IncomingEnvelope in = ReadIncomingEnvelope(received_text);
  switch (in.verdict) {
    case IncomingVerdict::kNotJson:
    case IncomingVerdict::kTooLarge:
      return false;
    case IncomingVerdict::kDispatch:
      *msg_ids = DeliveredMessageIds(in.messageType, in.destId, ReadText(in.tree, "content"), agent_id);
      return true;
    default:
      return true;
  }
}
