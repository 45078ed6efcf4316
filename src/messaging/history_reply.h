#pragma once
// The customer-assigned envelope (801) and the conversation the service
// hands out for it (getMsgs), read into the records the client stores.

#include <json/value.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/records.h"

// The 801 content's two ids; both empty unless the content is a JSON
// object whose `mallUserId` and `kfUserId` are decimal ids. An empty one
// is handled like an empty content: nothing is fetched, no receipt. The
// envelope as the chat's JSON reader gives it (received_json.h).
struct CustomerAssignment {
  std::string mallUserId;
  std::string kfUserId;
  bool valid() const { return !mallUserId.empty(); }
};
CustomerAssignment ReadCustomerAssignment(const Json::Value& envelope);

// One message of a fetched conversation.
struct HistoryElement {
  int direction = 0;  // 1: the customer wrote it
  std::string mallUserId;
  std::string msgId;
  std::string content;  // the message's own JSON text
  int msgType = 0;      // MessageType
  std::int64_t createTime = 0;
  // Read from content.
  std::string fromName, imageIconUrl, msgString, fileUrl;
};

enum class HistoryVerdict {
  kEmpty,    // no reply, no "{", or not JSON: no receipt
  kRefused,  // code other than 1: the receipt alone
  kOk,
};

struct HistoryReply {
  HistoryVerdict verdict = HistoryVerdict::kEmpty;
  // Elements lacking `msgId`, a decimal `mallUserId` or a JSON object
  // `content` are left out (and logged); createTime is now when missing.
  std::vector<HistoryElement> elements;
};
HistoryReply ReadHistoryReply(const std::wstring& reply, std::int64_t now_ms);

// The record an element is stored as. A picture (3) names the file it was
// fetched to (picture_path); texts keep msgString, videos and order cards
// their content, every other kind is stored empty with kind -1.
ui::RecordRow HistoryRecord(const HistoryElement& element, const std::string& agent_id,
                            const std::filesystem::path& picture_path = {});

// Marks the records of the customer's messages written after the agent's
// last one in the conversation (all of the customer's when the agent wrote
// none) as awaiting their live copies: unanswered, they may still be
// waiting to be delivered through the chat link. The older ones stay read.
void MarkAwaitingLiveCopies(std::vector<ui::RecordRow>& rows);
