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

// The line's fields that a receipt takes from itself rather than from the
// envelope.
struct LineHead {
  const std::string& msg_id;
  std::int32_t from_type;
  std::int64_t dest_id;
  std::int32_t message_type;
  std::int64_t receive_time;
};

std::string WriteLine(const MessageEnvelope& e, const LineHead& head, const std::string& content) {
  std::string line;
  line.reserve(320 + content.size());
  line += '{';
  PutString(line, "msgId", head.msg_id);
  line += ',';
  PutNumber(line, "fromId", e.fromId);
  line += ',';
  PutNumber(line, "fromType", head.from_type);
  line += ',';
  PutNumber(line, "destId", head.dest_id);
  line += ',';
  PutString(line, "content", content);
  line += ',';
  PutNumber(line, "messageType", head.message_type);
  line += ',';
  PutNumber(line, "sendTime", e.sendTime);
  line += ',';
  PutNumber(line, "receiveTime", head.receive_time);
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

// One text of the content as the tree writer escapes it (CR taken as LF
// first), then escaped again for its place inside the line's JSON string.
void AppendEscapedForLine(std::string& out, const std::string& text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch == '\r' ? '\n' : ch);
    if (c == 0x20 || c == 0x21 || (c >= 0x23 && c <= 0x2E) || (c >= 0x30 && c <= 0x5B) || c >= 0x5D) {
      out.push_back(static_cast<char>(c));
      continue;
    }
    // The JSON escape's backslash, itself escaped for the line.
    out += "\\\\";
    switch (c) {
      case '\b': out += 'b'; break;
      case '\f': out += 'f'; break;
      case '\n': out += 'n'; break;
      case '\t': out += 't'; break;
      case '/': out += '/'; break;
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      default:
        out += "u00";
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 0x0F]);
        break;
    }
  }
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
  return WriteLine(e, LineHead{e.msgId, e.fromType, e.destId, e.messageType, e.receiveTime},
                   EnvelopeContentText(e.content, e.messageType));
}

std::string ReceiptContentText(const std::string& received_msg_id) {
  // A receipt goes out for every received message: its one member is
  // written here in the tree writer's indented layout, without a tree.
  std::string out = "{    \\\"msgId\\\": \\\"";
  out.reserve(out.size() + received_msg_id.size() + 8);
  AppendEscapedForLine(out, received_msg_id);
  out += "\\\"}";
  return out;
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
  envelope.fromId = agent_id;
  const std::string receipt_id = NewMessageId();
  return WriteLine(envelope, LineHead{receipt_id, 4, 0, MessageType::kClientReceipt, 0},
                   ReceiptContentText(received_msg_id));
}

std::int64_t NowMilliseconds() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}
