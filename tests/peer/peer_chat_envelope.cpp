/*
 * Builds the one-line JSON frames pushed to a chat client. Each kind's helper lists its content
 * members as strings, ContentJson writes them as a compact object, and MakeEnvelope stores that
 * text in the string member "content" beside the head's ids, type and times. An empty message id
 * or a zero time in the head is replaced by a fresh id or the current time. Every text goes
 * through one compact UTF-8 writer per thread.
 */
#include "peer/peer_chat_envelope.h"

#include <json/json.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <sstream>

namespace peer {

namespace {

// One writer per thread: making one costs more than the envelopes a busy
// benchmark writes with it.
std::string Write(const Json::Value& value) {
  thread_local const std::unique_ptr<Json::StreamWriter> writer = [] {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["emitUTF8"] = true;
    return std::unique_ptr<Json::StreamWriter>(builder.newStreamWriter());
  }();
  // A fresh stream on each call, so only the writer's settings carry over between calls.
  std::ostringstream out;
  writer->write(value, &out);
  return out.str();
}

// Wall-clock milliseconds since the Unix epoch, the default send and receive time.
std::int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

// Formats a 36-character id shaped like a UUID, in 8-4-4-4-12 hex digits, with a fixed 4 opening
// the third group and a fixed a opening the fourth. The first four groups come from the thread's
// random generator. The last group comes from a counter shared by all threads, so ids made in one
// process differ there until 2^48 ids have been made.
std::string NewMessageId() {
  static std::atomic<std::uint64_t> counter{0};
  thread_local std::mt19937_64 random(std::random_device{}());
  // 36 characters plus the terminator fit in 40.
  char text[40];
  std::uint64_t a = random(), b = counter.fetch_add(1);
  std::snprintf(text, sizeof(text), "%08x-%04x-4%03x-a%03x-%012llx", static_cast<unsigned>(a >> 32),
                static_cast<unsigned>((a >> 16) & 0xffff), static_cast<unsigned>(a & 0xfff),
                static_cast<unsigned>((a >> 12) & 0xfff), static_cast<unsigned long long>(b & 0xffffffffffffULL));
  return text;
}

// Json::Value keeps an object's members sorted by key, so they are written in key order, not the
// vector's; a key given twice keeps its later value.
std::string ContentJson(const ContentFields& content) {
  Json::Value object(Json::objectValue);
  for (const auto& [key, value] : content) object[key] = value;
  return Write(object);
}

std::string MakeEnvelope(int message_type, const EnvelopeHead& head, const std::string& content_text) {
  // Read once, so a head with neither time set gets equal send and receive times.
  const std::int64_t now = NowMs();
  Json::Value line(Json::objectValue);
  line["msgId"] = head.msg_id.empty() ? NewMessageId() : head.msg_id;
  line["fromId"] = head.from_id;
  line["fromType"] = head.from_type;
  line["destId"] = head.dest_id;
  // The content text is stored as a JSON string, so its quotes and backslashes are escaped inside
  // the line.
  line["content"] = content_text;
  line["messageType"] = message_type;
  // Zero means now, so an explicit time of 0 cannot be sent; the cast makes the value jsoncpp's
  // 64-bit integer.
  line["sendTime"] = static_cast<Json::Int64>(head.send_time ? head.send_time : now);
  line["receiveTime"] = static_cast<Json::Int64>(head.receive_time ? head.receive_time : now);
  return Write(line);
}

std::string MakeEnvelope(int message_type, const EnvelopeHead& head, const ContentFields& content) {
  return MakeEnvelope(message_type, head, ContentJson(content));
}

std::string TextEnvelope(const EnvelopeHead& head, const std::string& text, const std::string& from_name,
                         const std::string& avatar) {
  return MakeEnvelope(kKindText, head, ContentFields{{"msgString", text}, {"fromName", from_name},
                                                    {"imageIconUrl", avatar}});
}

std::string PictureEnvelope(const EnvelopeHead& head, const std::string& file_url, const std::string& from_name,
                            const std::string& avatar) {
  // Picture, video and order-card content carry a fixed summary under "msgString", where text
  // content carries the message itself.
  return MakeEnvelope(kKindPicture, head, ContentFields{{"fileUrl", file_url}, {"msgString", "[图片]"},
                                                       {"fromName", from_name}, {"imageIconUrl", avatar}});
}

std::string FileEnvelope(const EnvelopeHead& head, const std::string& file_name, const std::string& file_size,
                         const std::string& file_url, const std::string& from_name, const std::string& avatar) {
  return MakeEnvelope(kKindFile, head, ContentFields{{"fileName", file_name}, {"fileSize", file_size},
                                                    {"fileUrl", file_url}, {"fromName", from_name},
                                                    {"imageIconUrl", avatar}});
}

std::string VoiceEnvelope(const EnvelopeHead& head, const std::string& url, int seconds,
                          const std::string& from_name, const std::string& avatar) {
  // The duration goes as a decimal string, like every content member.
  return MakeEnvelope(kKindVoice, head, ContentFields{{"url", url}, {"userVoiceTime", std::to_string(seconds)},
                                                     {"fromName", from_name}, {"imageIconUrl", avatar}});
}

std::string VideoEnvelope(const EnvelopeHead& head, const std::string& video_url, std::int64_t length_ms,
                          const std::string& thumbnail_url, const std::string& from_name, const std::string& avatar) {
  // The keys are written as spelled here; the length in milliseconds goes under "vedioSize" as a
  // decimal string.
  return MakeEnvelope(kKindVideo, head, ContentFields{{"vedioUrl", video_url},
                                                     {"vedioSize", std::to_string(length_ms)},
                                                     {"getVedioBitmapUrl", thumbnail_url},
                                                     {"msgString", "[视频]"},
                                                     {"fromName", from_name},
                                                     {"imageIconUrl", avatar}});
}

std::string OrderCardEnvelope(const EnvelopeHead& head, const OrderCard& card, const std::string& from_name,
                              const std::string& avatar) {
  // Status and amount are already strings and go in as they are.
  return MakeEnvelope(kKindOrderCard, head, ContentFields{{"goodTitle", card.title},
                                                         {"orderNo", card.order_no},
                                                         {"goodImg", card.image},
                                                         {"orderStatus", card.status},
                                                         {"orderAmount", card.amount},
                                                         {"msgString", "[订单]"},
                                                         {"fromName", from_name},
                                                         {"imageIconUrl", avatar}});
}

std::string ReadReceiptEnvelope(const EnvelopeHead& head, const std::string& read_msg_id) {
  return ReadReceiptEnvelope(head, std::vector<std::string>{read_msg_id});
}

// The content is the text of a JSON array of {"id": ...} objects rather than an object, so it is
// written here instead of through ContentFields; an empty list gives "[]".
std::string ReadReceiptEnvelope(const EnvelopeHead& head, const std::vector<std::string>& read_msg_ids) {
  Json::Value list(Json::arrayValue);
  for (const std::string& id : read_msg_ids) {
    Json::Value item(Json::objectValue);
    item["id"] = id;
    list.append(item);
  }
  return MakeEnvelope(kKindReadReceipt, head, Write(list));
}

std::string WithdrawEnvelope(const EnvelopeHead& head, const std::string& withdrawn_msg_id, bool lower_case_key) {
  // Only the key's spelling follows the flag; the value is always the withdrawn message's id.
  return MakeEnvelope(kKindWithdraw, head, ContentFields{{lower_case_key ? "msgid" : "msgId", withdrawn_msg_id}});
}

std::string CustomerAssignedEnvelope(const EnvelopeHead& head, const std::string& customer_id,
                                     const std::string& agent_id) {
  return MakeEnvelope(kKindCustomerAssigned, head,
                      ContentFields{{"mallUserId", customer_id}, {"kfUserId", agent_id}});
}

// The acknowledgement gets its own fresh msgId and current times; the id it acknowledges goes in
// content under "msgId".
std::string AckEnvelope(const std::string& acked_msg_id) {
  EnvelopeHead head;
  head.from_id = "0";
  head.dest_id = "0";
  head.from_type = 3;
  return MakeEnvelope(kKindAck, head, ContentFields{{"msgId", acked_msg_id}});
}

}  // namespace peer
