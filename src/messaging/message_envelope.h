#pragma once
// The one outgoing chat envelope the main window keeps, and how it is
// written as the line the chat websocket carries.

#include <boost/property_tree/ptree.hpp>
#include <cstdint>
#include <string>

// Fields keep their values between messages: a sender sets what its kind
// needs and leaves the rest as the last envelope left them.
struct MessageEnvelope {
  std::string msgId;
  std::int64_t fromId = -1;
  std::int32_t fromType = 1;
  std::int64_t destId = -1;
  boost::property_tree::ptree content;
  std::int32_t messageType = -1;
  std::int64_t sendTime = 0;
  std::int64_t receiveTime = 0;
  std::int32_t version = 2;
  std::int32_t sync = 0;
  std::int32_t mapId = 0;
  std::string mobile;
  std::int32_t label = 0;
};

// The text written for `content`, already escaped for its place inside the
// line's JSON string: empty for an empty tree; otherwise the tree's indented
// JSON with carriage returns in keys and values taken as line feeds and the
// layout's line breaks removed. A read receipt (33) is the array of its
// members written without blanks.
std::string EnvelopeContentText(const boost::property_tree::ptree& content, int message_type);

// A client receipt's content text, already escaped for its place inside the
// line: the bytes EnvelopeContentText writes for a tree holding the one
// member "msgId" with this value.
std::string ReceiptContentText(const std::string& received_msg_id);

// The envelope as one line: fixed key order, no blanks outside the
// content, no line end.
std::string EnvelopeLine(const MessageEnvelope& envelope);

// A read receipt's content: one unnamed member holding `id`.
boost::property_tree::ptree ReadReceiptContent(const std::string& read_msg_id);

struct EnvelopeSend {
  std::string line;
  // False for kinds that are written and dropped (1, 32, 999...).
  bool hand_over = false;
};

// The sending step: stamps the send time and the agent's id, writes the
// line and empties the content.
EnvelopeSend TakeEnvelopeLine(MessageEnvelope& envelope, std::int64_t agent_id, std::int64_t now_ms);

// A client receipt (999) for a received message id, always handed over.
// Stamps the envelope's send time and agent id and leaves its content
// empty; its msgId, kind, fromType and destId stay as they were, so the
// line carries the mapId the last sender left.
std::string TakeReceiptLine(MessageEnvelope& envelope, const std::string& received_msg_id,
                            std::int64_t agent_id, std::int64_t now_ms);

// Milliseconds since 1970-01-01 UTC.
std::int64_t NowMilliseconds();
