#include "messaging/message_envelope.h"

#include <boost/property_tree/json_parser.hpp>
#include <chrono>
#include <sstream>

#include "framework/base/logger.h"
#include "messaging/message_id.h"
#include "messaging/message_type.h"

namespace pt = boost::property_tree;

namespace {

std::string CrAsLf(std::string text) {
  for (char& c : text) {
    if (c == '\r') c = '\n';
  }
  return text;
}

// Keys are constant inside a tree, so the copy is rebuilt member by member,
// keeping order and repeated keys.
pt::ptree WithLineFeeds(const pt::ptree& tree) {
  pt::ptree out(CrAsLf(tree.data()));
  for (const auto& member : tree) {
    out.push_back(pt::ptree::value_type(CrAsLf(member.first), WithLineFeeds(member.second)));
  }
  return out;
}

// Escapes the JSON text for its place inside the line's JSON string.
std::string EscapeForLine(const std::string& json) {
  std::string out;
  out.reserve(json.size() + json.size() / 4);
  for (char c : json) {
    if (c == '\\' || c == '"') out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

std::string IndentedJsonOneLine(const pt::ptree& tree) {
  std::ostringstream stream;
  try {
    pt::write_json(stream, tree, true);
  } catch (const std::exception& error) {
    // A tree holding a value beside members has no JSON form.
    QLOG_ERR("message_envelope", L"content cannot be written as JSON: {0}") << error.what();
    return std::string();
  }
  std::string text = stream.str();
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c != '\n' && c != '\r') out.push_back(c);
  }
  return out;
}

// The receipt's array is written member by member instead of editing the
// object's text, so ids holding blanks or "}}" travel unchanged; for UUID
// ids the bytes are those of the edited text.
std::string CompactArray(const pt::ptree& tree) {
  std::ostringstream stream;
  stream << '[';
  bool first = true;
  for (const auto& member : tree) {
    if (!first) stream << ',';
    first = false;
    pt::json_parser::write_json_helper(stream, member.second, 1, false);
  }
  stream << ']';
  return stream.str();
}

void PutString(std::string& line, const char* key, const std::string& value) {
  line += '"';
  line += key;
  line += "\":\"";
  line += value;
  line += '"';
}

void PutNumber(std::string& line, const char* key, std::int64_t value) {
  line += '"';
  line += key;
  line += "\":";
  line += std::to_string(value);
}

}  // namespace

std::string EnvelopeContentText(const pt::ptree& content, int message_type) {
  if (content.empty()) return std::string();
  pt::ptree tree = WithLineFeeds(content);
  std::string json =
      message_type == MessageType::kReadReceipt ? CompactArray(tree) : IndentedJsonOneLine(tree);
  return EscapeForLine(json);
}

std::string EnvelopeLine(const MessageEnvelope& e) {
  std::string line;
  line.reserve(320);
  line += '{';
  PutString(line, "msgId", e.msgId);
  line += ',';
  PutNumber(line, "fromId", e.fromId);
  line += ',';
  PutNumber(line, "fromType", e.fromType);
  line += ',';
  PutNumber(line, "destId", e.destId);
  line += ',';
  PutString(line, "content", EnvelopeContentText(e.content, e.messageType));
  line += ',';
  PutNumber(line, "messageType", e.messageType);
  line += ',';
  PutNumber(line, "sendTime", e.sendTime);
  line += ',';
  PutNumber(line, "receiveTime", e.receiveTime);
  line += ',';
  PutNumber(line, "version", e.version);
  line += ',';
  PutNumber(line, "sync", e.sync);
  line += ',';
  PutNumber(line, "mapId", e.mapId);
  line += ',';
  PutString(line, "mobile", e.mobile);
  line += ',';
  PutNumber(line, "bizType", 1);
  line += ',';
  PutNumber(line, "label", e.label);
  line += '}';
  return line;
}

pt::ptree ReadReceiptContent(const std::string& read_msg_id) {
  pt::ptree item;
  item.put("id", read_msg_id);
  pt::ptree content;
  content.push_back(pt::ptree::value_type("", item));
  return content;
}

EnvelopeSend TakeEnvelopeLine(MessageEnvelope& envelope, std::int64_t agent_id, std::int64_t now_ms) {
  envelope.sendTime = now_ms;
  envelope.fromId = agent_id;
  EnvelopeSend send;
  send.line = EnvelopeLine(envelope);
  send.hand_over = IsHandedOver(envelope.messageType);
  envelope.content.clear();
  return send;
}

std::string TakeReceiptLine(MessageEnvelope& envelope, const std::string& received_msg_id,
                            std::int64_t agent_id, std::int64_t now_ms) {
  envelope.content.clear();
  envelope.sendTime = now_ms;
  envelope.content.put("msgId", received_msg_id);
  envelope.fromId = agent_id;
  MessageEnvelope receipt = envelope;
  receipt.msgId = NewMessageId();
  receipt.fromType = 4;
  receipt.destId = 0;
  receipt.messageType = MessageType::kClientReceipt;
  receipt.receiveTime = 0;
  std::string line = EnvelopeLine(receipt);
  envelope.content.clear();
  return line;
}

std::int64_t NowMilliseconds() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}
