/*
 * Turns the service's JSON answers into chat records. ReadCustomerAssignment takes the customer
 * and agent ids from a message envelope. ReadHistoryReply parses a history reply into elements,
 * and HistoryRecord turns one element into a display row. MarkAwaitingLiveCopies then flags
 * customer rows newer than the agent's latest sent row. Assignments and elements without a decimal
 * customer id are dropped, and a reply whose code is not 1 comes back refused with no elements.
 */
#include "messaging/history_reply.h"

#include <boost/property_tree/json_parser.hpp>

#include <algorithm>
#include <limits>
#include <sstream>

#include "core/json_util.h"
#include "core/time_util.h"
#include "framework/base/logger.h"
#include "messaging/incoming_envelope.h"
#include "messaging/message_id.h"
#include "messaging/message_type.h"
#include "messaging/received_json.h"

namespace pt = boost::property_tree;

namespace {

constexpr char kLogSource[] = "history_reply";

// A property tree holds JSON arrays as children with empty keys, so a tree counts as an object
// only when it has members and every key is non-empty; an empty {} also fails.
bool IsObject(const pt::ptree& tree) {
  if (tree.empty()) return false;
  for (const auto& member : tree) {
    if (member.first.empty()) return false;
  }
  return true;
}

// Reads one element; false when it cannot be stored.
bool ReadElement(const pt::ptree& item, std::int64_t now_ms, HistoryElement* element) {
  // Fields are written before validation, so a rejected element may hold partial data; the caller
  // discards it.
  element->msgId = ReadText(item, "msgId");
  element->content = ReadText(item, "content");
  pt::ptree content;
  element->mallUserId = ReadText(item, "mallUserId");
  // The customer's id names the record's sender or addressee.
  if (element->msgId.empty() || !IsDecimalId(element->mallUserId)) return false;
  // content must itself be the text of a JSON object; the name, icon, text and file URL are read
  // from inside it.
  if (!ParseJson(element->content, &content) || !IsObject(content)) return false;
  element->direction = static_cast<int>(ReadWholeNumber(item, "direction", 0));
  element->msgType = static_cast<int>(ReadWholeNumber(item, "msgType", 0));
  // A missing createTime falls back to the caller's current time in milliseconds.
  element->createTime = ReadWholeNumber(item, "createTime", now_ms);
  element->fromName = ReadText(content, "fromName");
  element->imageIconUrl = ReadText(content, "imageIconUrl");
  element->msgString = ReadText(content, "msgString");
  element->fileUrl = ReadText(content, "fileUrl");
  return true;
}

}  // namespace

CustomerAssignment ReadCustomerAssignment(const Json::Value& envelope) {
  CustomerAssignment assignment;
  Json::Value content;
  const std::string content_text = ReadText(envelope, "content");
  // An empty content is no JSON to the reader, and was an empty tree.
  if (!content_text.empty() && !ParseReceivedJson(content_text, &content)) return assignment;
  const std::string customer = ReadText(content, "mallUserId");
  const std::string agent = ReadText(content, "kfUserId");
  // Both go into the fetch's address.
  if (!IsDecimalId(customer) || !IsDecimalId(agent)) {
    // An empty content stays silent; only content that has members but bad ids is logged.
    if (content.size() > 0) QLOG_WAR(kLogSource, L"customer assignment without decimal ids");
    return assignment;
  }
  assignment.mallUserId = customer;
  assignment.kfUserId = agent;
  return assignment;
}

HistoryReply ReadHistoryReply(const std::wstring& reply, std::int64_t now_ms) {
  HistoryReply history;
  const std::string json = ReplyJsonText(reply);
  pt::ptree tree;
  // An empty reply is dropped silently; a non-empty one that is not an object is logged by its
  // length only.
  if (json.empty() || !ParseJson(json, &tree) || !IsObject(tree)) {
    if (!reply.empty()) QLOG_WAR(kLogSource, L"history reply is not JSON ({0} characters)") << reply.size();
    return history;
  }
  // Any code other than 1, including a missing code read as 0, means refused.
  if (ReadWholeNumber(tree, "code", 0) != 1) {
    history.verdict = HistoryVerdict::kRefused;
    return history;
  }
  history.verdict = HistoryVerdict::kOk;
  auto data = tree.find("data");
  // Without data the reply is still OK, just with no elements.
  if (data == tree.not_found()) return history;
  int skipped = 0;
  for (const auto& item : data->second) {
    HistoryElement element;
    if (ReadElement(item.second, now_ms, &element)) {
      history.elements.push_back(std::move(element));
    } else {
      ++skipped;
    }
  }
  if (skipped > 0) QLOG_WAR(kLogSource, L"history: {0} elements without msgId, customer id or content left out") << skipped;
  return history;
}

ui::RecordRow HistoryRecord(const HistoryElement& element, const std::string& agent_id,
                            const std::filesystem::path& picture_path) {
  ui::RecordRow row;
  // Direction 1 is a customer's message to the agent; any other value counts as the agent's own
  // message to the customer.
  const bool customer_wrote = element.direction == 1;
  row.fromId = customer_wrote ? element.mallUserId : agent_id;
  row.destId = customer_wrote ? agent_id : element.mallUserId;
  row.isSend = !customer_wrote;
  row.MsgId = element.msgId;
  row.fromName = element.fromName;
  switch (element.msgType) {
    case MessageType::kText:
      row.content = element.msgString;
      row.msgType = MsgType::kText;
      break;
    // Picture rows carry a one-line JSON with the local picture path in place of the service's
    // content, e.g. {"filePath":"..."}.
    case MessageType::kPicture: {
      pt::ptree path;
      path.put("filePath", picture_path.u8string());
      std::ostringstream out;
      pt::write_json(out, path, false);
      row.content = out.str();
      row.msgType = MsgType::kPicture;
      break;
    }
    case MessageType::kVideo:
      row.content = element.content;
      row.msgType = MsgType::kVideo;
      break;
    case MessageType::kOrderCard:
      row.content = element.content;
      row.msgType = MsgType::kOrderCard;
      break;
    // Unknown types keep an empty content and are marked kNone.
    default:
      row.msgType = MsgType::kNone;
      break;
  }
  FormatDateTime(element.createTime, row.Date, row.Time);
  row.timeStamp = element.createTime;
  // History rows are always stored as read.
  row.isRead = true;
  return row;
}

void MarkAwaitingLiveCopies(std::vector<ui::RecordRow>& rows) {
  // By time, not by place: the service's order is the order to store in.
  std::int64_t answered = std::numeric_limits<std::int64_t>::min();
  for (const ui::RecordRow& row : rows) {
    if (row.isSend) answered = std::max(answered, row.timeStamp);
  }
  for (ui::RecordRow& row : rows) row.awaitsLiveCopy = !row.isSend && row.timeStamp > answered;
}
